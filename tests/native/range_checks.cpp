// Checks of row ranges without R: any range [from, to) of either order
// against the whole listing, position order against the sorted rows, and the
// same rows from any number of threads and any size of piece. The digest
// holds the rows of each listing and the ranges checked.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "expect.h"
#include "listing_plan.h"
#include "random.h"
#include "row_ranges.h"

namespace {

using Labels = std::vector<std::int32_t>;
using Rows = std::vector<std::pair<std::int32_t, std::int32_t>>;

using kelto_checks::digest;
using kelto_checks::expect;
using kelto_checks::Random;

// Labels with long same-label chains: few values, repeated in stretches.
Labels random_labels(Random& random, std::size_t size) {
  const std::uint64_t distinct = 1 + random.below(6);
  Labels labels(size);
  for (std::int32_t& value : labels) value = static_cast<std::int32_t>(random.below(distinct));
  return labels;
}

// Every pair of every group, examined one by one, sorted.
Rows sorted_reference(const Labels& grouping, const Labels& compared) {
  Rows rows;
  for (std::size_t p = 0; p < grouping.size(); ++p) {
    for (std::size_t q = p + 1; q < grouping.size(); ++q) {
      if (grouping[p] == grouping[q] && compared[p] != compared[q]) {
        rows.emplace_back(static_cast<std::int32_t>(p), static_cast<std::int32_t>(q));
      }
    }
  }
  return rows;
}

Rows rows_of(const std::vector<std::int32_t>& first, const std::vector<std::int32_t>& second,
             std::int32_t offset) {
  Rows rows;
  for (std::size_t k = 0; k < first.size(); ++k)
    rows.emplace_back(first[k] - offset, second[k] - offset);
  return rows;
}

Rows written(const kelto::ListingPlan& plan, kelto::RowOrder order, std::uint64_t from,
             std::uint64_t to, std::int32_t offset) {
  std::vector<std::int32_t> first(to - from);
  std::vector<std::int32_t> second(to - from);
  plan.write_rows(order, from, to, first.data(), second.data(), offset);
  return rows_of(first, second, offset);
}

// Position order sorts the rows, so a plan whose groups stay in the order of
// their labels' values, with no map order computed, writes the same rows,
// and the same rows in every range.
void check_position_order_by_label(const Labels& grouping, const Labels& compared,
                                   const Rows& sorted) {
  kelto::ListingPlan plan({grouping.data(), grouping.size()}, {compared.data(), compared.size()},
                          kelto::GroupOrder::by_label, 3);
  plan.index_rows(kelto::RowOrder::position, 3);
  const std::uint64_t rows = plan.size();
  expect(written(plan, kelto::RowOrder::position, 0, rows, 1) == sorted,
         "position rows of a plan grouped by label");
  for (std::uint64_t k = 0; k < 7; ++k) {
    const std::uint64_t from = rows * k / 7;
    const std::uint64_t to = std::min(rows, rows * (k + 2) / 7);
    const Rows part(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                    sorted.begin() + static_cast<std::ptrdiff_t>(to));
    expect(written(plan, kelto::RowOrder::position, from, to, 1) == part,
           "position rows " + std::to_string(from) + " to " + std::to_string(to) +
               " of a plan grouped by label");
  }
}

void check_case(Random& random, std::size_t size) {
  const Labels grouping = random_labels(random, size);
  const Labels compared = random_labels(random, size);
  kelto::ListingPlan plan({grouping.data(), grouping.size()}, {compared.data(), compared.size()},
                          kelto::GroupOrder::hash_map);
  const std::uint64_t rows = plan.size();
  std::vector<std::int32_t> first(rows);
  std::vector<std::int32_t> second(rows);
  plan.write(first.data(), second.data());
  digest().add_all(first);
  digest().add_all(second);
  const Rows group_rows = rows_of(first, second, 0);
  Rows sorted = group_rows;
  std::sort(sorted.begin(), sorted.end());
  expect(sorted == sorted_reference(grouping, compared),
         "rows of " + std::to_string(size) + " items");

  plan.index_rows(kelto::RowOrder::group);
  plan.index_rows(kelto::RowOrder::position);
  const std::pair<kelto::RowOrder, const Rows*> orders[] = {{kelto::RowOrder::group, &group_rows},
                                                            {kelto::RowOrder::position, &sorted}};
  for (const auto& order : orders) {
    const Rows& all = *order.second;
    const std::string name = order.first == kelto::RowOrder::group ? "group" : "position";
    // Every range of a small listing, a few hundred random ones of a large.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    if (rows <= 60) {
      for (std::uint64_t from = 0; from <= rows; ++from) {
        for (std::uint64_t to = from; to <= rows; ++to) ranges.emplace_back(from, to);
      }
    } else {
      for (int k = 0; k < 300; ++k) {
        const std::uint64_t a = random.below(rows + 1);
        const std::uint64_t b = random.below(rows + 1);
        ranges.emplace_back(std::min(a, b), std::max(a, b));
      }
    }
    for (const auto& range : ranges) {
      digest().add(static_cast<std::int64_t>(range.first));
      digest().add(static_cast<std::int64_t>(range.second));
      const Rows part(all.begin() + static_cast<std::ptrdiff_t>(range.first),
                      all.begin() + static_cast<std::ptrdiff_t>(range.second));
      expect(written(plan, order.first, range.first, range.second, 1) == part,
             name + " rows " + std::to_string(range.first) + " to " + std::to_string(range.second));
    }
    for (std::size_t threads = 1; threads <= 4; ++threads) {
      for (const std::uint64_t piece : {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{64}}) {
        std::vector<std::int32_t> f(rows);
        std::vector<std::int32_t> s(rows);
        kelto::write_rows_on_threads(
            plan, order.first, 0, rows, f.data(), s.data(), 0, threads, [] {}, piece);
        expect(rows_of(f, s, 0) == all, name + " rows on " + std::to_string(threads) + " threads");
      }
    }
  }
  check_position_order_by_label(grouping, compared, sorted);
}

// A throw between pieces stops the listing on every thread and reaches the
// caller. It is thrown at the calling thread's first look, which comes
// before its first piece: a later look may never come on a loaded machine,
// where the other threads can take every piece first.
void check_stop() {
  const Labels one_group(3000, 7);
  Labels distinct(3000);
  for (std::size_t k = 0; k < distinct.size(); ++k) distinct[k] = static_cast<std::int32_t>(k);
  kelto::ListingPlan plan({one_group.data(), one_group.size()}, {distinct.data(), distinct.size()},
                          kelto::GroupOrder::hash_map);
  plan.index_rows(kelto::RowOrder::position);
  std::vector<std::int32_t> first(plan.size());
  std::vector<std::int32_t> second(plan.size());
  int polls = 0;
  bool stopped = false;
  try {
    kelto::write_rows_on_threads(
        plan, kelto::RowOrder::position, 0, plan.size(), first.data(), second.data(), 0, 4,
        [&] {
          if (++polls == 1) throw std::runtime_error("interrupted");
        },
        1000);
  } catch (const std::runtime_error&) {
    stopped = true;
  }
  expect(stopped && polls == 1, "a throw between pieces stops the listing");
  bool out_of_range = false;
  try {
    plan.write_rows(kelto::RowOrder::position, 0, plan.size() + 1, first.data(), second.data());
  } catch (const std::out_of_range&) {
    out_of_range = true;
  }
  expect(out_of_range, "rows past the end are refused");
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::stoi(argv[1]) : 1000;
  Random random(8);
  for (int c = 0; c < cases; ++c) {
    check_case(random, c % 4 == 0 ? 15 + random.below(286) : random.below(15));
  }
  check_stop();
  return kelto_checks::report("range checks");
}
