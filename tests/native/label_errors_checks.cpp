// Checks of the rows of label_errors() without R: against the totals of
// label_cells() (checked on their own in cells_checks), sorted by split with
// ties in order of first appearance, on codes close together and far apart,
// splits spanning few and many values, and the same rows from any number of
// threads. The digest holds the rows checked.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "expect.h"
#include "label_cells.h"
#include "label_errors.h"
#include "random.h"

namespace {

using Labels = std::vector<std::int32_t>;

using kelto_checks::digest;
using kelto_checks::expect;
using kelto_checks::Random;

// The columns of one side, as label_errors() writes them; the labels of the
// rows too when asked for.
struct Rows {
  bool with_label = false;
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> items;
  std::vector<double> pairs;
  std::vector<double> split;
  std::vector<std::int32_t> parts;
  std::vector<std::int32_t> label;

  kelto::ErrorColumnsFor columns_for() {
    return [this](std::size_t rows) {
      first.resize(rows);
      items.resize(rows);
      pairs.resize(rows);
      split.resize(rows);
      parts.resize(rows);
      kelto::ErrorColumns columns{first.data(), items.data(), pairs.data(), split.data(),
                                  parts.data()};
      if (with_label) {
        label.assign(rows, 0);
        columns.label = label.data();
      }
      return columns;
    };
  }

  // Each row's label is the label of its first item.
  bool labels_are_at_first(const Labels& labels) const {
    if (!with_label) return true;
    if (label.size() != first.size()) return false;
    for (std::size_t row = 0; row < first.size(); ++row) {
      if (label[row] != labels[static_cast<std::size_t>(first[row])]) return false;
    }
    return true;
  }

  // The counts alone: the labels are checked against the items.
  bool operator==(const Rows& other) const {
    return first == other.first && items == other.items && pairs == other.pairs &&
           split == other.split && parts == other.parts;
  }
};

// The rows from the totals of the cells, by a stable sort of the labels in
// order of first appearance.
Rows expected_rows(const kelto::LabelTotals& totals) {
  std::vector<std::size_t> order(totals.first.size());
  std::vector<double> split(order.size());
  for (std::size_t g = 0; g < order.size(); ++g) {
    order[g] = g;
    const double items = totals.items[g];
    split[g] = items * (items - 1) / 2 - static_cast<double>(totals.together[g]);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return split[x] > split[y]; });
  Rows rows;
  for (const std::size_t g : order) {
    const double items = totals.items[g];
    rows.first.push_back(totals.first[g]);
    rows.items.push_back(totals.items[g]);
    rows.pairs.push_back(items * (items - 1) / 2);
    rows.split.push_back(split[g]);
    rows.parts.push_back(totals.parts[g]);
  }
  return rows;
}

// Codes of `distinct` values, `spacing` apart from `smallest`; one in a
// while a label of thousands of items, so that splits span many values.
Labels spread_labels(Random& random, std::size_t size, std::uint64_t distinct,
                     std::int32_t smallest, std::int32_t spacing) {
  Labels labels(size);
  const bool with_large = random.one_in(3);
  for (std::int32_t& value : labels) {
    const auto code =
        static_cast<std::int32_t>(with_large && random.one_in(2) ? 0 : random.below(distinct));
    value = static_cast<std::int32_t>(std::int64_t{smallest} + std::int64_t{code} * spacing);
  }
  return labels;
}

Labels random_labels(Random& random, std::size_t size) {
  const std::uint64_t distinct = 1 + random.below(random.one_in(2) ? size + 1 : 50);
  if (random.one_in(4)) {
    // Far apart: past the table by offset.
    return spread_labels(random, size, std::min<std::uint64_t>(distinct, 4000), INT_MIN, 1 << 20);
  }
  return spread_labels(random, size, distinct, static_cast<std::int32_t>(random.below(1000)) - 500,
                       1);
}

void check_case(const Labels& a, const Labels& b, const std::string& what) {
  const kelto::LabelSpan span_a{a.data(), a.size()};
  const kelto::LabelSpan span_b{b.data(), b.size()};
  const kelto::LabelCells cells = kelto::label_cells(span_a, span_b);
  const Rows expected_a = expected_rows(cells.totals_a);
  const Rows expected_b = expected_rows(cells.totals_b);
  for (const std::size_t threads : {1, 2, 4}) {
    // The labels written along, on one side or both, or not at all.
    Rows rows_a;
    Rows rows_b;
    rows_a.with_label = threads > 1;
    rows_b.with_label = threads > 2;
    kelto::label_errors(span_a, span_b, threads, rows_a.columns_for(), rows_b.columns_for());
    const std::string label = what + " on " + std::to_string(threads) + " threads";
    expect(rows_a == expected_a, label + ": rows of a");
    expect(rows_b == expected_b, label + ": rows of b");
    expect(rows_a.labels_are_at_first(a), label + ": labels of a");
    expect(rows_b.labels_are_at_first(b), label + ": labels of b");
  }
  for (const Rows* rows : {&expected_a, &expected_b}) {
    digest().add_all(rows->first);
    digest().add_all(rows->items);
    digest().add_all(rows->split);
    digest().add_all(rows->parts);
  }
}

void check_random_rows(Random& random, int cases) {
  for (int c = 0; c < cases; ++c) {
    // Now and then enough items, and labels, for the threads to split them.
    const std::size_t size = random.one_in(20) ? 70000 + random.below(100000) : random.below(400);
    const Labels a = random_labels(random, size);
    const Labels b = random_labels(random, size);
    check_case(a, b, "case " + std::to_string(c));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::stoi(argv[1]) : 400;
  Random random(20270101);
  check_case({}, {}, "no items");
  check_case({INT_MAX, INT_MIN, INT_MAX}, {0, 0, 1}, "the extremes");
  check_random_rows(random, cases);
  return kelto_checks::report("label_errors");
}
