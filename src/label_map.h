// Grouping of positions by label in a standard unordered map.
#ifndef KELTO_LABEL_MAP_H
#define KELTO_LABEL_MAP_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kelto {

// Label -> ascending positions at which it occurs.
using LabelMap = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;

// Inserts the labels `label_at(0)`, `label_at(1)`, ... in order of first
// appearance into a default-constructed map; the map's own iteration order
// is left as the library makes it.
template <typename LabelAt>
LabelMap map_positions_by_label(LabelAt label_at, std::size_t size) {
  LabelMap map;
  for (std::size_t i = 0; i < size; ++i) {
    map[label_at(i)].push_back(static_cast<std::int32_t>(i));
  }
  return map;
}

}  // namespace kelto

#endif
