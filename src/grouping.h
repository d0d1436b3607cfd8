// Positions of the items grouped by label.
#ifndef KELTO_GROUPING_H
#define KELTO_GROUPING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "label_span.h"
#include "large_vector.h"

namespace kelto {

enum class GroupOrder {
  // Groups in the iteration order of libstdc++'s unordered map of labels;
  // this fixes the row order of listed pairs.
  hash_map,
  // Groups in order of first appearance; enough for counting.
  first_appearance,
  // Groups in the order of their labels' values, as one sort leaves them:
  // the cheapest, for results that do not depend on the group order.
  by_label
};

struct GroupedPositions {
  // Every position once: group after group, ascending within a group.
  LargeVector<std::int32_t> positions;
  // End of each group's positions, in group order.
  LargeVector<std::int32_t> group_ends;
};

// Groups the positions of `labels` by label, groups in `order`, on up to
// `threads` threads; the result is the same for every thread count.
GroupedPositions group_positions(LabelSpan labels, GroupOrder order, std::size_t threads = 1);

// group_positions() by label, and beside each grouped position the label of
// `compared` there (NA at or past its end): the sort moves the compared
// labels with the positions, so none is looked up at random afterwards.
struct GroupedWithLabels {
  GroupedPositions grouped;
  LargeVector<std::int32_t> compared;
};
GroupedWithLabels group_by_label_with(LabelSpan labels, LabelSpan compared,
                                      std::size_t threads = 1);

// Memory group_positions() needs at its peak for `items` labels.
std::uint64_t grouping_bytes(std::uint64_t items);

}  // namespace kelto

#endif
