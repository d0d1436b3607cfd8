// Information measures of two labellings, computed from their contingency
// table: the entropies, the mutual information and the mutual information
// expected by chance when the labels are permuted.
#ifndef KELTO_INFORMATION_H
#define KELTO_INFORMATION_H

#include <cstddef>

namespace kelto {

// A read-only run of counts (cluster sizes or cell counts), whole numbers
// held in doubles so that they may pass 2^31.
struct CountSpan {
  const double* data;
  std::size_t size;
};

// Natural logarithms. `joint_entropy` is the entropy of the cells, and
// `mutual_info` = entropy_a + entropy_b - joint_entropy, never below 0.
struct InformationSums {
  double entropy_a;
  double entropy_b;
  double joint_entropy;
  double mutual_info;
};

// `cells` holds the items of each non-empty cell, `sizes_a` and `sizes_b`
// those of each cluster of a and of b; all three add up to the same total,
// at most 2^53. On up to `threads` threads, with the same result on any
// number of them.
InformationSums information_sums(CountSpan cells, CountSpan sizes_a, CountSpan sizes_b,
                                 std::size_t threads);

// The expected mutual information of two partitions of the same items
// whose clusters have `sizes_a` and `sizes_b` items, under the model of
// random labellings with those cluster sizes (Vinh, Epps and Bailey, 2010).
// Its work grows with the distinct sizes of a times the distinct sizes of b
// times the spread of each hypergeometric term; it runs on up to `threads`
// threads, with the same result on any number of them, and polls for an
// interrupt on the calling thread.
double expected_mutual_information(CountSpan sizes_a, CountSpan sizes_b, std::size_t threads);

}  // namespace kelto

#endif
