// The non-empty cells of the contingency table of two labellings, and the
// totals of each label that the cells give.
#ifndef KELTO_LABEL_CELLS_H
#define KELTO_LABEL_CELLS_H

#include <cstddef>
#include <cstdint>

#include "label_span.h"
#include "large_vector.h"
#include "pair_counts.h"

namespace kelto {

// The distinct labels of one labelling, numbered 0, 1, ... in order of first
// appearance, so that the numbering does not depend on the codes the labels
// were given.
struct LabelTotals {
  // Position of the first item of each label; empty in CellOrder::codes.
  LargeVector<std::int32_t> first;
  LargeVector<std::int32_t> items;  // items that carry it
  LargeVector<std::int32_t> parts;  // cells it has: labels of the other side it meets
  // Pairs of its items that the other labelling keeps together too.
  LargeVector<std::uint64_t> together;
};

struct LabelCells {
  // Cell k holds `items[k]` items that carry label `a[k]` of labels_a and
  // label `b[k]` of labels_b (numbers of LabelTotals). Cells are sorted by
  // `a`; those of one label of a by the code of their label of b.
  LargeVector<std::int32_t> a;
  LargeVector<std::int32_t> b;
  LargeVector<std::int32_t> items;
  LabelTotals totals_a;
  LabelTotals totals_b;
};

// How the labels of each side are numbered, and so the cells ordered.
enum class CellOrder {
  // By first appearance, as LabelCells says: the order users see.
  first_appearance,
  // By the order of their codes, with no first positions: for sums over the
  // cells, which need no order. No pass reads the items by position, so it
  // costs about what count_pairs() costs.
  codes,
};

// The cells and totals of two labellings of equal length, from radix sorts
// on up to `threads` threads; the same for any thread count. Polls for an
// interrupt between its passes.
LabelCells label_cells(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads = 1,
                       CellOrder order = CellOrder::first_appearance);

// Item counts, each a whole number held in a double, as tables of cells
// from elsewhere give them.
struct ItemCounts {
  const double* data;
  std::size_t size;
};

// Rows of a table of cells with equal labels on both sides, added up: the
// first row of each distinct pair of labels (0-based, ascending) and the sum
// of the rows' counts, exact while the counts are whole numbers that total
// at most 2^53.
struct AddedCells {
  LargeVector<std::int32_t> first;
  LargeVector<double> counts;
};
AddedCells add_up_cells(LabelSpan labels_a, LabelSpan labels_b, ItemCounts counts,
                        std::size_t threads = 1);

// The largest number of items whose pairs count_pairs_of_cells() counts:
// n (n - 1) / 2 stays below 2^63.
constexpr double kMaxCellItems = 4294967296.0;

// The four counts of count_pairs() from the items of each cell and of each
// label of either side, by the same arithmetic in 64-bit integers, so that
// they are exact for any number of pairs. Throws std::invalid_argument when
// a count is not a whole number from 0 to kMaxCellItems, or when the items
// of the cells total more than kMaxCellItems or differ from those of a side.
PairCounts count_pairs_of_cells(ItemCounts cells, ItemCounts labels_a, ItemCounts labels_b);

// The sum over cells of items^2 / size, where size is the items of the
// cell's label on one side (`sizes` holds it for each cell): the numerator
// of B-cubed precision or recall. Summed exactly and rounded once, so that
// the cells in any order give the same double. Throws std::invalid_argument
// when the lengths differ or a cell has more items than its label.
double sum_of_squared_shares(ItemCounts cells, ItemCounts sizes);

// What B-cubed and cluster-level measures ask of the cells: the sums of
// sum_of_squared_shares() over the sizes of either side, and the cells
// that are a whole label of a and a whole label of b at once.
struct ClusterSums {
  double squared_shares_a;
  double squared_shares_b;
  std::uint64_t exact_cells;
};
ClusterSums cluster_sums(const LabelCells& cells, std::size_t threads = 1);

}  // namespace kelto

#endif
