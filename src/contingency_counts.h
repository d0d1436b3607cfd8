// Pair counts from the contingency of two labellings: how many items carry
// each combination of labels.
#ifndef KELTO_CONTINGENCY_COUNTS_H
#define KELTO_CONTINGENCY_COUNTS_H

#include <cstdint>

#include "label_span.h"
#include "pair_counts.h"

namespace kelto {

// The counts of count_pairs(), from the sizes of the labels and of the
// combinations of labels alone: one pass to number the labels of each
// labelling, one to count the combinations. The labellings must have equal
// length.
PairCounts count_pairs_by_contingency(LabelSpan labels_a, LabelSpan labels_b);

// Memory count_pairs_by_contingency() needs at its peak for `items` labels.
std::uint64_t contingency_bytes(std::uint64_t items);

}  // namespace kelto

#endif
