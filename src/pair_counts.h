// The four counts of pairs of items by what two labellings say of them.
#ifndef KELTO_PAIR_COUNTS_H
#define KELTO_PAIR_COUNTS_H

#include <cstddef>
#include <cstdint>

#include "label_span.h"

namespace kelto {

struct PairCounts {
  // Together in both labellings.
  std::uint64_t both;
  // "gs": together in labels_b (the reference, a gold standard) and split
  // in labels_a (the system's output): missed links.
  std::uint64_t gs;
  // "sg": together in labels_a (the system) and split in labels_b (the
  // gold standard): false merges.
  std::uint64_t sg;
  // Split in both.
  std::uint64_t neither;
};

// Pairs among `items` items, exact while the count fits 64 bits (to about
// 6.07 * 10^9 items, well past the 2^32 where n (n - 1) overflows): the even
// factor is halved before the product, with no branch on its parity.
inline std::uint64_t pairs_among(std::uint64_t items) {
  return (items >> 1) * (items - 1 + (items & 1));
}

// Throws std::invalid_argument when the labellings differ in length.
void require_equal_lengths(LabelSpan labels_a, LabelSpan labels_b);

// Counts every pair of items once, from one sort of the items by both labels
// and one by labels_b, on up to `threads` threads; the labellings must have
// equal length.
PairCounts count_pairs(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads = 1);

}  // namespace kelto

#endif
