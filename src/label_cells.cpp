#include "label_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation.h"
#include "interruption.h"
#include "parallel.h"
#include "radix.h"

namespace kelto {

namespace {

// Calls visit(k, g) for each k in [0, size) and the group g that holds it,
// the groups starting at `begins` (the last entry the end), on threads.
template <typename Visit>
void for_each_in_groups(const LargeVector<std::int32_t>& begins, std::size_t size,
                        std::size_t threads, Visit&& visit) {
  for_each_share(threads, size, [&](std::size_t begin, std::size_t end) {
    auto group = static_cast<std::size_t>(
        std::upper_bound(begins.begin(), begins.end(), static_cast<std::int32_t>(begin)) -
        begins.begin() - 1);
    for (std::size_t k = begin; k < end; ++k) {
      while (static_cast<std::size_t>(begins[group + 1]) <= k) ++group;
      visit(k, group);
    }
  });
}

// The number of each group by first appearance, from the first position of
// each group; `first` gets the first position of each number.
LargeVector<std::int32_t> number_by_first_position(const LargeVector<std::int32_t>& first_of_group,
                                                   std::size_t items, std::size_t threads,
                                                   LargeVector<std::int32_t>& first) {
  const std::size_t count = first_of_group.size();
  LargeVector<std::uint64_t> by_first(count);
  LargeVector<std::uint64_t> scratch;
  for_each_share(threads, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      by_first[g] =
          pack_word(static_cast<std::uint32_t>(first_of_group[g]), static_cast<std::uint32_t>(g));
    }
  });
  sort_by_high_half(by_first, scratch, bit_width(items - 1), threads);
  LargeVector<std::int32_t> id_of_group(count);
  first.resize(count);
  for_each_share(threads, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t id = begin; id < end; ++id) {
      id_of_group[low_half(by_first[id])] = static_cast<std::int32_t>(id);
      first[id] = static_cast<std::int32_t>(high_half(by_first[id]));
    }
  });
  return id_of_group;
}

// One word per item, its label as an offset from the smallest in the high
// half and its position in the low half.
void fill_label_words(LabelSpan labels, std::size_t threads, LargeVector<std::uint64_t>& words,
                      unsigned& bits) {
  const LabelRange range = label_range(labels, threads);
  bits = bit_width(range.max - range.min);
  for_each_share(threads, labels.size, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      words[i] = pack_word(ordered_bits(labels.data[i]) - range.min, static_cast<std::uint32_t>(i));
    }
  });
}

// The labels of b: each item's group (in the order of the codes), and each
// label's first position and items by its number.
struct GroupsOfB {
  LargeVector<std::int32_t> group_of_item;
  LargeVector<std::int32_t> id_of_group;
  unsigned bits_a;  // of the offsets of the labels of a
};

// Sorts the items by the label of b, numbers the labels of b, and leaves in
// `words` the label of a and the position of each item, in that order.
GroupsOfB group_by_b(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads,
                     LargeVector<std::uint64_t>& words, LargeVector<std::uint64_t>& scratch,
                     LabelTotals& totals_b) {
  const std::size_t items = labels_b.size;
  unsigned bits_b = 0;
  fill_label_words(labels_b, threads, words, bits_b);
  const LargeVector<std::int32_t> begins = sort_into_groups(words, scratch, bits_b, threads);
  const std::size_t groups = begins.size() - 1;
  LargeVector<std::int32_t> first_of_group(groups);
  LargeVector<std::int32_t> items_of_group(groups);
  for_each_share(threads, groups, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      // Positions ascend within a group: its first word is its first item.
      first_of_group[g] =
          static_cast<std::int32_t>(low_half(words[static_cast<std::size_t>(begins[g])]));
      items_of_group[g] = begins[g + 1] - begins[g];
    }
  });
  GroupsOfB result;
  result.id_of_group = number_by_first_position(first_of_group, items, threads, totals_b.first);
  totals_b.items.resize(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    totals_b.items[static_cast<std::size_t>(result.id_of_group[g])] = items_of_group[g];
  }
  const LabelRange range_a = label_range(labels_a, threads);
  result.bits_a = bit_width(range_a.max - range_a.min);
  result.group_of_item.resize(items);
  for_each_in_groups(begins, items, threads, [&](std::size_t k, std::size_t g) {
    const std::uint32_t position = low_half(words[k]);
    result.group_of_item[position] = static_cast<std::int32_t>(g);
    words[k] = pack_word(ordered_bits(labels_a.data[position]) - range_a.min, position);
  });
  return result;
}

// 0, 1, 2, ...: each group numbered as it comes.
LargeVector<std::int32_t> numbers_in_order(std::size_t count, std::size_t threads) {
  LargeVector<std::int32_t> numbers(count);
  for_each_share(threads, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) numbers[g] = static_cast<std::int32_t>(g);
  });
  return numbers;
}

// The items sorted by (label of b, label of a), with no position: each word
// ends up holding the label of a (as an offset) and the group of b of one
// item, so that equal words are the items of one cell, its groups of b in
// the order of their codes. `totals_b` gets the items of each group.
void sort_by_codes(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads,
                   LargeVector<std::uint64_t>& words, LargeVector<std::uint64_t>& scratch,
                   unsigned& bits_a, LabelTotals& totals_b) {
  const LabelRange range_a = label_range(labels_a, threads);
  const LabelRange range_b = label_range(labels_b, threads);
  bits_a = bit_width(range_a.max - range_a.min);
  for_each_share(threads, labels_a.size, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      words[i] = pack_word(ordered_bits(labels_a.data[i]) - range_a.min,
                           ordered_bits(labels_b.data[i]) - range_b.min);
    }
  });
  radix_sort(words, scratch, 0, bit_width(range_b.max - range_b.min), threads);
  const LargeVector<std::int32_t> begins = group_begins(
      words, [](std::uint64_t word) { return low_half(word); }, threads);
  const std::size_t groups = begins.size() - 1;
  totals_b.items.resize(groups);
  for_each_share(threads, groups, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) totals_b.items[g] = begins[g + 1] - begins[g];
  });
  for_each_in_groups(begins, words.size(), threads, [&](std::size_t k, std::size_t g) {
    words[k] = pack_word(high_half(words[k]), static_cast<std::uint32_t>(g));
  });
}

// The cells of words sorted by (label of a, group of b): each cell's word,
// items and first position.
struct RawCells {
  LargeVector<std::uint64_t> words;
  LargeVector<std::int32_t> items;
  LargeVector<std::int32_t> first;
};

// The cells of words sorted by (label of a, group of b): runs of equal
// words. Their first positions only when the `positions` of the words are
// given.
RawCells cells_of_equal_words(const LargeVector<std::uint64_t>& words, std::size_t threads,
                              const LargeVector<std::int32_t>* positions = nullptr) {
  const LargeVector<std::int32_t> begins = group_begins(
      words, [](std::uint64_t word) { return word; }, threads);
  const std::size_t count = begins.size() - 1;
  RawCells cells;
  cells.words.resize(count);
  cells.items.resize(count);
  if (positions != nullptr) cells.first.resize(count);
  for_each_share(threads, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) {
      const auto at = static_cast<std::size_t>(begins[c]);
      cells.words[c] = words[at];
      cells.items[c] = begins[c + 1] - begins[c];
      if (positions != nullptr) cells.first[c] = (*positions)[at];
    }
  });
  return cells;
}

RawCells cells_of_sorted(LargeVector<std::uint64_t>& words,
                         const LargeVector<std::int32_t>& group_b_of_item, std::size_t threads) {
  const std::size_t items = words.size();
  LargeVector<std::int32_t> positions(items);
  for_each_share(threads, items, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const std::uint32_t position = low_half(words[k]);
      positions[k] = static_cast<std::int32_t>(position);
      words[k] =
          pack_word(high_half(words[k]), static_cast<std::uint32_t>(group_b_of_item[position]));
    }
  });
  return cells_of_equal_words(words, threads, &positions);
}

// The labels of a from the cells, which stand together by label of a: their
// totals by number, and the cells put in the order of those numbers.
void add_up_labels_of_a(const RawCells& raw, std::size_t items, std::size_t threads,
                        CellOrder order, LabelCells& cells) {
  const LargeVector<std::int32_t> begins = group_begins(
      raw.words, [](std::uint64_t word) { return high_half(word); }, threads);
  const std::size_t groups = begins.size() - 1;
  LabelTotals& totals = cells.totals_a;
  LargeVector<std::int32_t> id_of_group;
  if (order == CellOrder::first_appearance) {
    LargeVector<std::int32_t> first_of_group(groups);
    for_each_share(threads, groups, [&](std::size_t begin, std::size_t end) {
      for (std::size_t g = begin; g < end; ++g) {
        first_of_group[g] =
            *std::min_element(raw.first.begin() + begins[g], raw.first.begin() + begins[g + 1]);
      }
    });
    id_of_group = number_by_first_position(first_of_group, items, threads, totals.first);
  } else {
    id_of_group = numbers_in_order(groups, threads);
  }
  // Where the cells of each number start once put in number order.
  totals.parts.resize(groups);
  for_each_share(threads, groups, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      totals.parts[static_cast<std::size_t>(id_of_group[g])] = begins[g + 1] - begins[g];
    }
  });
  LargeVector<std::int32_t> start(groups);
  running_sums<std::int32_t>(
      threads, groups, [&](std::size_t id) { return id == 0 ? 0 : totals.parts[id - 1]; },
      start.data());
  totals.items.resize(groups);
  totals.together.resize(groups);
  const std::size_t count = raw.words.size();
  cells.a.resize(count);
  cells.b.resize(count);
  cells.items.resize(count);
  for_each_share(threads, groups, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      const auto id = static_cast<std::size_t>(id_of_group[g]);
      std::int32_t label_items = 0;
      std::uint64_t together = 0;
      auto to = static_cast<std::size_t>(start[id]);
      for (auto c = static_cast<std::size_t>(begins[g]);
           c < static_cast<std::size_t>(begins[g + 1]); ++c, ++to) {
        label_items += raw.items[c];
        together += pairs_among(static_cast<std::uint64_t>(raw.items[c]));
        cells.a[to] = static_cast<std::int32_t>(id);
        cells.b[to] = static_cast<std::int32_t>(low_half(raw.words[c]));
        cells.items[to] = raw.items[c];
      }
      totals.items[id] = label_items;
      totals.together[id] = together;
    }
  });
}

// The parts and pairs kept together of each label of b, and the numbers of
// the labels of b in the cells in place of their groups: the cells sorted by
// their group of b, each group's cells added up on its own.
void add_up_labels_of_b(const LargeVector<std::int32_t>& id_of_group, std::size_t threads,
                        LabelCells& cells) {
  const std::size_t count = cells.b.size();
  const std::size_t groups = id_of_group.size();
  LargeVector<std::uint64_t> by_group(count);
  LargeVector<std::uint64_t> scratch;
  for_each_share(threads, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) {
      by_group[c] = pack_word(static_cast<std::uint32_t>(cells.b[c]),
                              static_cast<std::uint32_t>(cells.items[c]));
      cells.b[c] = id_of_group[static_cast<std::size_t>(cells.b[c])];
    }
  });
  const LargeVector<std::int32_t> begins =
      sort_into_groups(by_group, scratch, bit_width(groups - 1), threads);
  LabelTotals& totals = cells.totals_b;
  totals.parts.resize(groups);
  totals.together.resize(groups);
  for_each_share(threads, groups, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      std::uint64_t together = 0;
      for (auto c = static_cast<std::size_t>(begins[g]);
           c < static_cast<std::size_t>(begins[g + 1]); ++c) {
        together += pairs_among(low_half(by_group[c]));
      }
      const auto id = static_cast<std::size_t>(id_of_group[g]);
      totals.parts[id] = begins[g + 1] - begins[g];
      totals.together[id] = together;
    }
  });
}

}  // namespace

LabelCells label_cells(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads,
                       CellOrder order) {
  require_equal_lengths(labels_a, labels_b);
  const std::size_t items = labels_a.size;
  return with_memory_for(static_cast<std::uint64_t>(items) * 28, "the cells", items, [&] {
    LabelCells cells;
    if (items == 0) return cells;
    if (order == CellOrder::codes) {
      LargeVector<std::uint64_t> words(items);
      LargeVector<std::uint64_t> scratch;
      unsigned bits_a = 0;
      sort_by_codes(labels_a, labels_b, threads, words, scratch, bits_a, cells.totals_b);
      poll_interrupt();
      sort_by_high_half(words, scratch, bits_a, threads);
      LargeVector<std::uint64_t>().swap(scratch);
      poll_interrupt();
      const RawCells raw = cells_of_equal_words(words, threads);
      LargeVector<std::uint64_t>().swap(words);
      add_up_labels_of_a(raw, items, threads, order, cells);
      add_up_labels_of_b(numbers_in_order(cells.totals_b.items.size(), threads), threads, cells);
      return cells;
    }
    // As in count_pairs(): sorted by the label of b, then on, stably, by the
    // label of a, the items of each cell stand together; here each word
    // carries the item's position, for the first appearance of each label.
    LargeVector<std::uint64_t> words(items);
    LargeVector<std::uint64_t> scratch;
    GroupsOfB groups_b = group_by_b(labels_a, labels_b, threads, words, scratch, cells.totals_b);
    poll_interrupt();
    sort_by_high_half(words, scratch, groups_b.bits_a, threads);
    LargeVector<std::uint64_t>().swap(scratch);
    poll_interrupt();
    RawCells raw = cells_of_sorted(words, groups_b.group_of_item, threads);
    LargeVector<std::int32_t>().swap(groups_b.group_of_item);
    LargeVector<std::uint64_t>().swap(words);
    add_up_labels_of_a(raw, items, threads, order, cells);
    add_up_labels_of_b(groups_b.id_of_group, threads, cells);
    return cells;
  });
}

AddedCells add_up_cells(LabelSpan labels_a, LabelSpan labels_b, ItemCounts counts,
                        std::size_t threads) {
  require_equal_lengths(labels_a, labels_b);
  if (counts.size != labels_a.size) {
    throw std::invalid_argument("a count is needed for every row");
  }
  const std::size_t rows = labels_a.size;
  AddedCells added;
  if (rows == 0) return added;
  // Sorted by the label of b, then on, stably, by the label of a: the rows
  // of each pair of labels stand together, first row first.
  LargeVector<std::uint64_t> words(rows);
  LargeVector<std::uint64_t> scratch;
  unsigned bits_b = 0;
  fill_label_words(labels_b, threads, words, bits_b);
  sort_by_high_half(words, scratch, bits_b, threads);
  const LabelRange range_a = label_range(labels_a, threads);
  for_each_share(threads, rows, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const std::uint32_t row = low_half(words[k]);
      words[k] = pack_word(ordered_bits(labels_a.data[row]) - range_a.min, row);
    }
  });
  poll_interrupt();
  sort_by_high_half(words, scratch, bit_width(range_a.max - range_a.min), threads);
  const LargeVector<std::int32_t> begins = group_begins(
      words,
      [&](std::uint64_t word) {
        return pack_word(high_half(word), ordered_bits(labels_b.data[low_half(word)]));
      },
      threads);
  const std::size_t cells = begins.size() - 1;
  LargeVector<std::uint64_t> by_first(cells);
  LargeVector<double> sums(cells);
  for_each_share(threads, cells, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) {
      double sum = 0;
      for (auto k = static_cast<std::size_t>(begins[c]);
           k < static_cast<std::size_t>(begins[c + 1]); ++k) {
        sum += counts.data[low_half(words[k])];
      }
      sums[c] = sum;
      by_first[c] = pack_word(low_half(words[static_cast<std::size_t>(begins[c])]),
                              static_cast<std::uint32_t>(c));
    }
  });
  LargeVector<std::uint64_t>().swap(words);
  sort_by_high_half(by_first, scratch, bit_width(rows - 1), threads);
  added.first.resize(cells);
  added.counts.resize(cells);
  for_each_share(threads, cells, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) {
      added.first[c] = static_cast<std::int32_t>(high_half(by_first[c]));
      added.counts[c] = sums[low_half(by_first[c])];
    }
  });
  return added;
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
  // Cells cut from two labellings keep no more pairs than either side and
  // leave no fewer than none apart; counts from elsewhere may not, and
  // would wrap around.
  const std::uint64_t all_pairs = pairs_among(in_both.items);
  if (in_both.pairs > in_a.pairs || in_both.pairs > in_b.pairs ||
      in_a.pairs + (in_b.pairs - in_both.pairs) > all_pairs) {
    throw std::invalid_argument("the cells do not fit the labels of either side");
  }
  PairCounts counts{};
  counts.both = in_both.pairs;
  counts.gs = in_b.pairs - in_both.pairs;
  counts.sg = in_a.pairs - in_both.pairs;
  counts.neither = all_pairs - in_a.pairs - counts.gs;
  return counts;
}

namespace {

// A non-negative sum of doubles kept exactly, in fixed point with 128 bits
// on either side of the binary point: the terms here lie between 2^-62 and
// 2^63, with 53 significant bits each, so no bit of any is lost.
class ExactSum {
 public:
  void add(double value) {
    if (value == 0) return;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto biased_exponent = static_cast<int>(bits >> 52 & 0x7FF);
    if (biased_exponent == 0 || bits >> 63 != 0)
      throw std::invalid_argument("a share out of range");
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    // value = mantissa * 2^(biased_exponent - 1075); bit 0 of words_ stands
    // for 2^-128.
    const int shift = biased_exponent - 1075 + 128;
    if (shift < 0 || shift + 53 > 256) throw std::invalid_argument("a share out of range");
    std::size_t word = static_cast<std::size_t>(shift) / 64;
    const unsigned bit = static_cast<unsigned>(shift) % 64;
    std::uint64_t carry = add_to(word, mantissa << bit);
    const std::uint64_t high = bit == 0 ? 0 : mantissa >> (64 - bit);
    carry = add_to(++word, high + carry);
    while (carry != 0 && ++word < kWords) carry = add_to(word, carry);
  }

  // Adds another exact sum, as exactly.
  void add(const ExactSum& other) {
    std::uint64_t carry = 0;
    for (std::size_t word = 0; word < kWords; ++word) {
      const std::uint64_t sum = words_[word] + other.words_[word];
      const std::uint64_t with_carry = sum + carry;
      carry = (sum < other.words_[word] ? 1 : 0) | (with_carry < carry ? 1 : 0);
      words_[word] = with_carry;
    }
  }

  double value() const {
    long double sum = 0;
    for (std::size_t word = kWords; word-- > 0;) {
      sum += std::ldexp(static_cast<long double>(words_[word]), static_cast<int>(word) * 64 - 128);
    }
    return static_cast<double>(sum);
  }

 private:
  static constexpr std::size_t kWords = 4;
  // Adds `value` to words_[word] and returns the carry out of it.
  std::uint64_t add_to(std::size_t word, std::uint64_t value) {
    if (word >= kWords) return 0;
    words_[word] += value;
    return words_[word] < value ? 1 : 0;
  }
  std::uint64_t words_[kWords] = {0, 0, 0, 0};
};

// Adds a cell's items^2 / size, as sum_of_squared_shares() defines it.
void add_share(ExactSum& sum, double items, double size) {
  if (!(items >= 0 && items <= size)) {
    throw std::invalid_argument("a cell cannot hold more items than its label");
  }
  if (items > 0) sum.add(items * (items / size));
}

}  // namespace

double sum_of_squared_shares(ItemCounts cells, ItemCounts sizes) {
  if (cells.size != sizes.size) {
    throw std::invalid_argument("a size is needed for every cell");
  }
  ExactSum sum;
  for (std::size_t c = 0; c < cells.size; ++c) add_share(sum, cells.data[c], sizes.data[c]);
  return sum.value();
}

ClusterSums cluster_sums(const LabelCells& cells, std::size_t threads) {
  struct Part {
    ExactSum shares_a;
    ExactSum shares_b;
    std::uint64_t exact = 0;
  };
  // Exact sums add up the same in any order, so the parts of the threads
  // give the digits of one thread.
  const std::vector<Part> parts = on_each_share(
      threads, Stretches(cells.items.size(), threads), [&](std::size_t begin, std::size_t end) {
        Part part;
        for (std::size_t c = begin; c < end; ++c) {
          const std::int32_t items = cells.items[c];
          const std::int32_t size_a = cells.totals_a.items[static_cast<std::size_t>(cells.a[c])];
          const std::int32_t size_b = cells.totals_b.items[static_cast<std::size_t>(cells.b[c])];
          add_share(part.shares_a, items, size_a);
          add_share(part.shares_b, items, size_b);
          if (items == size_a && items == size_b) ++part.exact;
        }
        return part;
      });
  Part all;
  for (const Part& part : parts) {
    all.shares_a.add(part.shares_a);
    all.shares_b.add(part.shares_b);
    all.exact += part.exact;
  }
  return {all.shares_a.value(), all.shares_b.value(), all.exact};
}

}  // namespace kelto
