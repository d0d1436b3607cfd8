// Checks of the contingency cells without R: cells (in their order), first
// positions and per-label totals against a count over a std::map, on labels of every
// spread, and the same cells from any number of threads. The digest holds
// the cells and totals checked.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "expect.h"
#include "label_cells.h"
#include "random.h"

namespace {

using Labels = std::vector<std::int32_t>;

using kelto_checks::digest;
using kelto_checks::expect;
using kelto_checks::Random;

// Labels from few values to nearly all distinct, with the extremes of the
// integer range among them now and then.
Labels random_labels(Random& random, std::size_t size) {
  // The 1 + keeps `distinct` above zero, so that the draws below have a value to choose from, and
  // size + 1 does the same for an empty labelling. Two cases in three stay within eight values,
  // which makes large cells.
  const std::uint64_t distinct = 1 + random.below(random.one_in(3) ? size + 1 : 8);
  // Starting at INT_MIN, R's NA for integers, puts the lowest values into play. The sum below
  // cannot overflow: the offset is INT_MIN or under 1000, and the draws stay near the number of
  // items, 130,000 at the most here.
  const std::int32_t offset =
      random.one_in(4) ? INT_MIN : static_cast<std::int32_t>(random.below(1000));
  Labels labels(size);
  for (std::int32_t& value : labels) {
    value = static_cast<std::int32_t>(offset + static_cast<std::int32_t>(random.below(distinct)));
    // One INT_MAX beside small labels stretches the range of values over billions while the number
    // of distinct labels stays small.
    if (random.one_in(50)) value = INT_MAX;
  }
  return labels;
}

// Each distinct label's number in order of first appearance.
std::map<std::int32_t, std::int32_t> first_appearance_ids(const Labels& labels,
                                                          std::vector<std::int32_t>& first) {
  std::map<std::int32_t, std::int32_t> ids;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // The size is read before the insertion, so a new label gets the count of labels seen so far,
    // and a repeated one changes nothing. Labels 7, 3, 7 give 7 -> 0 and 3 -> 1, with first
    // positions 0 and 1.
    if (ids.emplace(labels[i], static_cast<std::int32_t>(ids.size())).second) {
      first.push_back(static_cast<std::int32_t>(i));
    }
  }
  return ids;
}

// Widens to 64 bits, so that containers of different types and element widths can be compared with
// ==.
template <typename Values>
std::vector<std::int64_t> as_vector(const Values& values) {
  return std::vector<std::int64_t>(values.begin(), values.end());
}

// Adds up the expected totals of one side from the reference cells, whose keys are (number of the
// label of a, number of the label of b); `side_a` picks the half of the key to add up by. `first`
// must hold one position for each label of that side, as its length sizes the totals.
void check_totals(const kelto::LabelTotals& got, const std::vector<std::int32_t>& first,
                  const std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t>& cells,
                  bool side_a, const std::string& what) {
  std::vector<std::int64_t> items(first.size(), 0);
  std::vector<std::int64_t> parts(first.size(), 0);
  std::vector<std::int64_t> together(first.size(), 0);
  for (const auto& [key, count] : cells) {
    const auto label = static_cast<std::size_t>(side_a ? key.first : key.second);
    items[label] += count;
    // A key occurs once in the map, so a label gains one part for each label of the other side
    // that it meets.
    ++parts[label];
    // A cell of 4 items holds 4 * 3 / 2 = 6 pairs. The count is widened before the product,
    // because a cell of 130,000 items gives about 1.7e10, past 32 bits.
    together[label] += std::int64_t{count} * (count - 1) / 2;
  }
  expect(as_vector(got.first) == as_vector(first), what + ": first positions");
  expect(as_vector(got.items) == items, what + ": items");
  expect(as_vector(got.parts) == parts, what + ": parts");
  expect(as_vector(got.together) == together, what + ": pairs together");
  digest().add_all(got.first);
  digest().add_all(got.items);
  digest().add_all(got.parts);
  digest().add_all(got.together);
}

// Each cell as (its items, those of its label of a, of its label of b), sorted:
// the same whatever the order of the cells and the numbers of the labels.
std::vector<std::vector<std::int64_t>> sorted_cell_sizes(const kelto::LabelCells& cells) {
  std::vector<std::vector<std::int64_t>> sizes;
  for (std::size_t c = 0; c < cells.items.size(); ++c) {
    const auto a = static_cast<std::size_t>(cells.a[c]);
    const auto b = static_cast<std::size_t>(cells.b[c]);
    // The label numbers are replaced by the totals they lead to: items, parts and pairs together
    // on both sides. A cell that points at the wrong label's totals therefore shows up as soon as
    // those totals differ.
    sizes.push_back({cells.items[c], cells.totals_a.items[a], cells.totals_b.items[b],
                     cells.totals_a.parts[a], cells.totals_b.parts[b],
                     static_cast<std::int64_t>(cells.totals_a.together[a]),
                     static_cast<std::int64_t>(cells.totals_b.together[b])});
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

// The cells in the order of the codes: the cells and totals of first
// appearance, numbered otherwise, and the same cluster sums.
void check_code_order(const kelto::LabelCells& in_order, const Labels& a, const Labels& b,
                      std::size_t threads, const std::string& what) {
  const kelto::LabelCells got = kelto::label_cells({a.data(), a.size()}, {b.data(), b.size()},
                                                   threads, kelto::CellOrder::codes);
  // This order leaves the first positions empty, so they are checked for that, and the labels are
  // counted by their items instead.
  expect(got.totals_a.items.size() == in_order.totals_a.items.size() &&
             got.totals_b.items.size() == in_order.totals_b.items.size() &&
             got.totals_a.first.empty() && got.totals_b.first.empty(),
         what + ": labels in the order of the codes");
  expect(sorted_cell_sizes(got) == sorted_cell_sizes(in_order),
         what + ": cells in the order of the codes");
  // One side runs on `threads` threads over cells in the order of the codes, the other on one
  // thread over cells in order of first appearance. The sums are compared with ==, so they must
  // not depend on the order of addition or on how the work is split.
  const kelto::ClusterSums sums = kelto::cluster_sums(got, threads);
  const kelto::ClusterSums expected = kelto::cluster_sums(in_order, 1);
  expect(sums.squared_shares_a == expected.squared_shares_a &&
             sums.squared_shares_b == expected.squared_shares_b &&
             sums.exact_cells == expected.exact_cells,
         what + ": cluster sums in the order of the codes");
  digest().add_all(got.items);
}

// Builds the expected cells with maps, compares the cells of label_cells() with them, then derives
// pair counts and cluster sums from those cells and compares these with counts made another way.
// `a` and `b` must have the same length.
void check_case(const Labels& a, const Labels& b, std::size_t threads, const std::string& what) {
  std::vector<std::int32_t> first_a;
  std::vector<std::int32_t> first_b;
  const auto ids_a = first_appearance_ids(a, first_a);
  const auto ids_b = first_appearance_ids(b, first_b);
  // Cells by the number of their label of a, then by their label of b.
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> by_value_of_b;
  // The key mixes a number and a value: cells come in the order of the first appearance of their
  // label of a, but within it by the value of their label of b. With a = 5, 5 and b = 9, 2, the
  // cell of value 2 comes first, though 2 is number 1 and 9 is number 0.
  for (std::size_t i = 0; i < a.size(); ++i) ++by_value_of_b[{ids_a.at(a[i]), b[i]}];
  // Keeps the order the cells must come in. The map `expected` holds the same cells sorted by
  // number on both sides, which is enough for the totals, where order does not matter.
  std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, std::int32_t>> in_order;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> expected;
  for (const auto& [key, count] : by_value_of_b) {
    in_order.push_back({{key.first, ids_b.at(key.second)}, count});
    expected[in_order.back().first] = count;
  }
  const kelto::LabelCells got =
      kelto::label_cells({a.data(), a.size()}, {b.data(), b.size()}, threads);
  std::vector<std::int64_t> cell_a;
  std::vector<std::int64_t> cell_b;
  std::vector<std::int64_t> cell_items;
  for (const auto& [key, count] : in_order) {
    cell_a.push_back(key.first);
    cell_b.push_back(key.second);
    cell_items.push_back(count);
  }
  expect(as_vector(got.a) == cell_a && as_vector(got.b) == cell_b, what + ": cells");
  expect(as_vector(got.items) == cell_items, what + ": items of the cells");
  digest().add_all(got.a);
  digest().add_all(got.b);
  digest().add_all(got.items);
  // The functions that work on cells alone take their counts as doubles.
  const auto as_doubles = [](const auto& values) {
    return std::vector<double>(values.begin(), values.end());
  };
  const std::vector<double> cells = as_doubles(got.items);
  const std::vector<double> sizes_a = as_doubles(got.totals_a.items);
  const std::vector<double> sizes_b = as_doubles(got.totals_b.items);
  const kelto::PairCounts from_cells =
      kelto::count_pairs_of_cells({cells.data(), cells.size()}, {sizes_a.data(), sizes_a.size()},
                                  {sizes_b.data(), sizes_b.size()});
  // Counted from the labels themselves, without the cells, so the two results come by different
  // routes.
  const kelto::PairCounts counted = kelto::count_pairs({a.data(), a.size()}, {b.data(), b.size()});
  expect(from_cells.both == counted.both && from_cells.gs == counted.gs &&
             from_cells.sg == counted.sg && from_cells.neither == counted.neither,
         what + ": pair counts from the cells");
  std::vector<double> cell_sizes_a;
  std::vector<double> cell_sizes_b;
  std::uint64_t exact = 0;
  for (std::size_t c = 0; c < got.items.size(); ++c) {
    cell_sizes_a.push_back(sizes_a[static_cast<std::size_t>(got.a[c])]);
    cell_sizes_b.push_back(sizes_b[static_cast<std::size_t>(got.b[c])]);
    // A cell as large as both of its labels means that the two labels hold exactly the same items.
    // Whole numbers of this size are exact in a double, so == is sound.
    if (cells[c] == cell_sizes_a.back() && cells[c] == cell_sizes_b.back()) ++exact;
  }
  const kelto::ClusterSums sums = kelto::cluster_sums(got, threads);
  // The shares are looked up per cell here, while cluster_sums() starts from the cells and their
  // totals; both must reach the same double to the last bit.
  expect(
      sums.squared_shares_a == kelto::sum_of_squared_shares({cells.data(), cells.size()},
                                                            {cell_sizes_a.data(), cells.size()}) &&
          sums.squared_shares_b ==
              kelto::sum_of_squared_shares({cells.data(), cells.size()},
                                           {cell_sizes_b.data(), cells.size()}) &&
          sums.exact_cells == exact,
      what + ": cluster sums");
  digest().add(static_cast<std::int64_t>(sums.exact_cells));
  check_totals(got.totals_a, first_a, expected, true, what + ", side a");
  check_totals(got.totals_b, first_b, expected, false, what + ", side b");
  check_code_order(got, a, b, threads, what);
}

void check_random_cells(Random& random, int cases) {
  for (int c = 0; c < cases; ++c) {
    // Every tenth case is long enough to be split over several threads.
    const std::size_t size = c % 10 == 0 ? 70000 + random.below(60000) : random.below(200);
    const Labels a = random_labels(random, size);
    const Labels b = random_labels(random, size);
    // The thread count runs through 1, 2, 3, 4 with the case number. The long cases are the
    // multiples of 10, whose remainder by 4 is 0 or 2, so they run on 1 or 3 threads.
    check_case(a, b, 1 + static_cast<std::size_t>(c) % 4, "cells, case " + std::to_string(c));
  }
}

// Another type of exception is not caught here and would end the program, so the check also fixes
// which exception callers can rely on.
void check_unequal_lengths() {
  const Labels a{1, 2};
  const Labels b{1};
  bool refused = false;
  try {
    kelto::label_cells({a.data(), a.size()}, {b.data(), b.size()});
  } catch (const std::invalid_argument&) {
    refused = true;
  }
  expect(refused, "labellings of unequal lengths are refused");
}

// The sum of squared shares against a long double sum, and the same digits
// for the cells in reverse order.
void check_squared_shares(Random& random) {
  const std::vector<double> small_cells{3, 1};
  const std::vector<double> small_sizes{4, 4};
  // 3 * 3/4 + 1 * 1/4 = 2.5, which a double holds exactly.
  expect(kelto::sum_of_squared_shares({small_cells.data(), 2}, {small_sizes.data(), 2}) == 2.5,
         "squared shares of a small case");
  for (int c = 0; c < 50; ++c) {
    const std::size_t count = 1 + random.below(5000);
    std::vector<double> cells(count);
    std::vector<double> sizes(count);
    long double expected = 0;
    for (std::size_t k = 0; k < count; ++k) {
      // Every fifth case draws counts up to three billion, past the 32-bit range; the others stay
      // below 40, where cells of 0 items turn up.
      cells[k] = static_cast<double>(random.below(c % 5 == 0 ? 3000000000ull : 40));
      // A size is at least its cell, so a share is at most 1. Both can be 0.
      sizes[k] = cells[k] + static_cast<double>(random.below(1000000));
      // An empty cell may have size 0, and 0/0 is not a number, so the reference skips it. The sum
      // under test must treat it as nothing too: a NaN would fail the comparison with the reversed
      // sum, as it does not equal itself.
      if (cells[k] > 0) expected += cells[k] * (cells[k] / sizes[k]);
    }
    const double sum = kelto::sum_of_squared_shares({cells.data(), count}, {sizes.data(), count});
    std::vector<double> reversed_cells(cells.rbegin(), cells.rend());
    std::vector<double> reversed_sizes(sizes.rbegin(), sizes.rend());
    const double reversed = kelto::sum_of_squared_shares({reversed_cells.data(), count},
                                                         {reversed_sizes.data(), count});
    expect(sum == reversed, "squared shares in reverse order, case " + std::to_string(c));
    // The bound is relative to the sum, so a sum of 0 must match exactly.
    expect(std::fabs(sum - static_cast<double>(expected)) <= 1e-12 * sum,
           "squared shares against a long double sum, case " + std::to_string(c));
    // Scaling by 1024 keeps ten binary digits of the fraction in the whole number that the digest
    // takes.
    digest().add(static_cast<std::int64_t>(sum * 1024));
  }
}

// Rows added up by their pair of labels against a std::map, first rows in
// order, on any number of threads.
void check_added_cells(Random& random, int cases) {
  for (int c = 0; c < cases; ++c) {
    const std::size_t size = c % 10 == 0 ? 70000 + random.below(60000) : random.below(200);
    const Labels a = random_labels(random, size);
    const Labels b = random_labels(random, size);
    std::vector<double> counts(size);
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int64_t, double>> expected;
    for (std::size_t i = 0; i < size; ++i) {
      // Counts are whole numbers, and even 130,000 of them near three billion add up to about
      // 3.9e14, below 2^53. The sums are exact in any order, which is why == can be used on them
      // below.
      counts[i] = static_cast<double>(random.below(c % 3 == 0 ? 3000000000ull : 5));
      // For a pair seen before, emplace() leaves the entry as it is and returns it, so the row
      // stored stays the first one while the count still grows.
      auto found = expected.emplace(std::make_pair(a[i], b[i]),
                                    std::make_pair(static_cast<std::int64_t>(i), 0.0));
      found.first->second.second += counts[i];
    }
    std::vector<std::pair<std::int64_t, double>> in_order;
    for (const auto& cell : expected) in_order.push_back(cell.second);
    // The map runs by label values; sorting by first row restores the order of appearance. No two
    // cells share a first row, so the counts do not affect the order.
    std::sort(in_order.begin(), in_order.end());
    const kelto::AddedCells added =
        kelto::add_up_cells({a.data(), size}, {b.data(), size}, {counts.data(), size},
                            1 + static_cast<std::size_t>(c) % 4);
    std::vector<std::pair<std::int64_t, double>> got;
    for (std::size_t k = 0; k < added.first.size(); ++k) {
      got.push_back({added.first[k], added.counts[k]});
    }
    expect(got == in_order, "added cells, case " + std::to_string(c));
    digest().add_all(added.first);
  }
}

// Pairs among n items at both parities, past 2^32 items where n (n - 1)
// itself no longer fits 64 bits.
void check_pairs_among() {
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases{
      {0, 0},
      {1, 0},
      {2, 1},
      {3, 3},
      {65535, 2147385345},
      {65536, 2147450880},
      {4294967295, 9223372030412324865ull},
      {4294967296, 9223372034707292160ull},
      {4294967297, 9223372039002259456ull},
      {6074001000, 18446744070963499500ull}};
  for (const auto& [items, pairs] : cases) {
    expect(kelto::pairs_among(items) == pairs, "pairs among " + std::to_string(items) + " items");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::stoi(argv[1]) : 600;
  Random random(20261221);
  check_case({}, {}, 2, "no items");
  check_random_cells(random, cases);
  check_unequal_lengths();
  check_pairs_among();
  check_squared_shares(random);
  check_added_cells(random, cases / 4);
  return kelto_checks::report("cells");
}
