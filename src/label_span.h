// Plain views of label vectors shared by the enumeration core.
#ifndef KELTO_LABEL_SPAN_H
#define KELTO_LABEL_SPAN_H

#include <cstddef>
#include <cstdint>
#include <limits>

namespace kelto {

// R's integer NA; an ordinary label here, equal only to itself.
constexpr std::int32_t kNaLabel = std::numeric_limits<std::int32_t>::min();

// Positions are stored as 32-bit integers, so longer vectors are refused.
constexpr std::size_t kMaxItems =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

struct LabelSpan {
  const std::int32_t* data;
  std::size_t size;
};

// Throws std::length_error when `items` positions cannot all be numbered.
void check_item_count(std::size_t items, const char* what);

}  // namespace kelto

#endif
