// Per label of each of two labellings, how many pairs of its items the other
// labelling splits: the totals label_errors() shows, sorted as it shows them.
#ifndef KELTO_LABEL_ERRORS_H
#define KELTO_LABEL_ERRORS_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "label_span.h"

namespace kelto {

// Where the rows of one side go, one element per label in each column.
struct ErrorColumns {
  std::int32_t* first;  // 0-based position of the label's first item
  std::int32_t* items;  // items that carry it
  double* pairs;        // pairs among them, items (items - 1) / 2 in doubles
  double* split;        // pairs minus those the other labelling keeps together
  std::int32_t* parts;  // labels of the other side its items carry
  // When not null, the label itself: its value at its first item. Written
  // with the other columns, on the threads, where a gather afterwards would
  // read the labels again on one thread.
  std::int32_t* label = nullptr;
};

// Gives the columns for `rows` rows; called on the calling thread, once per
// side, so that it may allocate where only that thread may.
using ErrorColumnsFor = std::function<ErrorColumns(std::size_t rows)>;

// Writes the rows of each side, largest split first, ties in order of first
// appearance, with `split` and `pairs` computed in doubles as R computes them
// from the counts. The same rows for any thread count; polls for an
// interrupt between its passes.
void label_errors(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads,
                  const ErrorColumnsFor& columns_a, const ErrorColumnsFor& columns_b);

}  // namespace kelto

#endif
