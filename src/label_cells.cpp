#include "label_cells.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation.h"
#include "interruption.h"
#include "parallel.h"
#include "radix.h"

namespace kelto {

namespace {

// The groups of equal labels of one labelling: `words` sorted by label, each
// holding the position of an item in its low half, with group g at
// [begins[g], begins[g + 1]) and numbered id_of_group[g].
struct Groups {
  LargeVector<std::int32_t> begins;
  LargeVector<std::int32_t> id_of_group;
  std::size_t count() const { return begins.size() - 1; }
};

// Calls visit(k, g) for every word k of the group g it is in, on threads.
template <typename Visit>
void for_each_grouped_word(const Groups& groups, std::size_t words, std::size_t threads,
                           Visit&& visit) {
  for_each_share(threads, words, [&](std::size_t begin, std::size_t end) {
    auto group =
        static_cast<std::size_t>(std::upper_bound(groups.begins.begin(), groups.begins.end(),
                                                  static_cast<std::int32_t>(begin)) -
                                 groups.begins.begin() - 1);
    for (std::size_t k = begin; k < end; ++k) {
      while (static_cast<std::size_t>(groups.begins[group + 1]) <= k) ++group;
      visit(k, group);
    }
  });
}

// Groups the items of `labels` into `words`, numbers the groups in order of
// the first position of each and fills in `totals` the first position and
// the items of each label.
Groups group_labels(LabelSpan labels, LargeVector<std::uint64_t>& words,
                    LargeVector<std::uint64_t>& scratch, std::size_t threads, LabelTotals& totals) {
  const LabelRange range = label_range(labels, threads);
  for_each_share(threads, labels.size, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      words[i] = pack_word(ordered_bits(labels.data[i]) - range.min, static_cast<std::uint32_t>(i));
    }
  });
  Groups groups;
  groups.begins = sort_into_groups(words, scratch, bit_width(range.max - range.min), threads);
  const std::size_t count = groups.count();
  // Positions ascend within a group, so a group's first word is its first
  // item; sorting the groups by it numbers them by first appearance.
  LargeVector<std::uint64_t> by_first(count);
  LargeVector<std::uint64_t> by_first_scratch;
  for_each_share(threads, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      by_first[g] = pack_word(low_half(words[static_cast<std::size_t>(groups.begins[g])]),
                              static_cast<std::uint32_t>(g));
    }
  });
  sort_by_high_half(by_first, by_first_scratch, bit_width(labels.size - 1), threads);
  groups.id_of_group.resize(count);
  totals.first.resize(count);
  totals.items.resize(count);
  for_each_share(threads, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t id = begin; id < end; ++id) {
      const std::uint32_t g = low_half(by_first[id]);
      groups.id_of_group[g] = static_cast<std::int32_t>(id);
      totals.first[id] = static_cast<std::int32_t>(high_half(by_first[id]));
      totals.items[id] = groups.begins[g + 1] - groups.begins[g];
    }
  });
  return groups;
}

// The cells of `words` sorted by (id of a, id of b), one word of both ids
// per item.
void collect_cells(const LargeVector<std::uint64_t>& words, std::size_t threads,
                   LabelCells& cells) {
  const LargeVector<std::int32_t> begins = group_begins(
      words, [](std::uint64_t word) { return word; }, threads);
  const std::size_t count = begins.size() - 1;
  cells.a.resize(count);
  cells.b.resize(count);
  cells.items.resize(count);
  for_each_share(threads, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) {
      const std::uint64_t word = words[static_cast<std::size_t>(begins[c])];
      cells.a[c] = static_cast<std::int32_t>(high_half(word));
      cells.b[c] = static_cast<std::int32_t>(low_half(word));
      cells.items[c] = begins[c + 1] - begins[c];
    }
  });
}

// Halved before the product, so that it does not overflow for 2^32 items.
std::uint64_t pairs_among(std::uint64_t items) {
  return items % 2 == 0 ? items / 2 * (items - 1) : (items - 1) / 2 * items;
}

// Each label's cells and the pairs within them.
void add_up_cells(const LargeVector<std::int32_t>& labels_of_cells,
                  const LargeVector<std::int32_t>& cell_items, LabelTotals& totals) {
  const std::size_t count = totals.items.size();
  totals.parts.assign(count, 0);
  totals.together.assign(count, 0);
  for (std::size_t c = 0; c < labels_of_cells.size(); ++c) {
    const auto label = static_cast<std::size_t>(labels_of_cells[c]);
    ++totals.parts[label];
    totals.together[label] += pairs_among(static_cast<std::uint64_t>(cell_items[c]));
  }
}

}  // namespace

LabelCells label_cells(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads) {
  require_equal_lengths(labels_a, labels_b);
  const std::size_t items = labels_a.size;
  return with_memory_for(static_cast<std::uint64_t>(items) * 24, "the cells", items, [&] {
    LabelCells cells;
    if (items == 0) return cells;
    LargeVector<std::uint64_t> words(items);
    LargeVector<std::uint64_t> scratch;
    LargeVector<std::int32_t> ids_a(items);
    {
      const Groups groups_a = group_labels(labels_a, words, scratch, threads, cells.totals_a);
      for_each_grouped_word(groups_a, items, threads, [&](std::size_t k, std::size_t g) {
        ids_a[low_half(words[k])] = groups_a.id_of_group[g];
      });
    }
    poll_interrupt();
    {
      const Groups groups_b = group_labels(labels_b, words, scratch, threads, cells.totals_b);
      for_each_grouped_word(groups_b, items, threads, [&](std::size_t k, std::size_t g) {
        words[k] = pack_word(static_cast<std::uint32_t>(ids_a[low_half(words[k])]),
                             static_cast<std::uint32_t>(groups_b.id_of_group[g]));
      });
    }
    const std::size_t labels_in_a = cells.totals_a.items.size();
    const std::size_t labels_in_b = cells.totals_b.items.size();
    radix_sort(words, scratch, 0, bit_width(labels_in_b - 1), threads);
    radix_sort(words, scratch, 32, bit_width(labels_in_a - 1), threads);
    poll_interrupt();
    collect_cells(words, threads, cells);
    add_up_cells(cells.a, cells.items, cells.totals_a);
    add_up_cells(cells.b, cells.items, cells.totals_b);
    return cells;
  });
}

namespace {

// The pairs among the items of every count, and the items.
struct PairsAndItems {
  std::uint64_t pairs = 0;
  std::uint64_t items = 0;
};

PairsAndItems pairs_of_counts(ItemCounts counts, const char* what) {
  PairsAndItems sum;
  for (std::size_t k = 0; k < counts.size; ++k) {
    const double count = counts.data[k];
    if (!(count >= 0 && count <= kMaxCellItems && count == std::floor(count))) {
      throw std::invalid_argument(std::string("the item counts of ") + what +
                                  " must be whole numbers from 0 to 2^32");
    }
    const auto items = static_cast<std::uint64_t>(count);
    sum.items += items;
    if (sum.items > static_cast<std::uint64_t>(kMaxCellItems)) {
      throw std::invalid_argument("pairs are counted among at most 2^32 items");
    }
    sum.pairs += pairs_among(items);
  }
  return sum;
}

}  // namespace

PairCounts count_pairs_of_cells(ItemCounts cells, ItemCounts labels_a, ItemCounts labels_b) {
  const PairsAndItems in_both = pairs_of_counts(cells, "the cells");
  const PairsAndItems in_a = pairs_of_counts(labels_a, "the labels of a");
  const PairsAndItems in_b = pairs_of_counts(labels_b, "the labels of b");
  if (in_a.items != in_both.items || in_b.items != in_both.items) {
    throw std::invalid_argument("the labels of each side must hold the items of the cells");
  }
  PairCounts counts{};
  counts.both = in_both.pairs;
  counts.gs = in_b.pairs - in_both.pairs;
  counts.sg = in_a.pairs - in_both.pairs;
  const std::uint64_t items = in_both.items;
  counts.neither = pairs_among(items) - in_a.pairs - counts.gs;
  return counts;
}

}  // namespace kelto
