// Numbering of distinct labels.
#ifndef KELTO_LABEL_INDEX_H
#define KELTO_LABEL_INDEX_H

#include <cstdint>
#include <utility>
#include <vector>

#include "label_span.h"

namespace kelto {

// Gives every distinct label a dense id 0, 1, 2, ... in order of first
// appearance. Small label ranges are indexed directly; others go through an
// open-addressing table, so no allocation happens per label.
class LabelIndex {
 public:
  explicit LabelIndex(LabelSpan labels);

  // Id of the label at each position.
  const std::vector<std::int32_t>& ids() const { return ids_; }
  // Label of each id, in order of first appearance.
  const std::vector<std::int32_t>& keys() const { return keys_; }

  // Hands the per-position ids over to the caller.
  std::vector<std::int32_t> release_ids() { return std::move(ids_); }

 private:
  void index_directly(LabelSpan labels, std::int64_t min_label, std::int64_t max_label);
  void index_by_hashing(LabelSpan labels);

  std::vector<std::int32_t> ids_;
  std::vector<std::int32_t> keys_;
};

}  // namespace kelto

#endif
