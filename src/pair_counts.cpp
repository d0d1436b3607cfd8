#include "pair_counts.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "allocation.h"
#include "interruption.h"
#include "parallel.h"
#include "radix.h"

namespace kelto {

namespace {

// Pairs of words that agree in the bits selected by `mask`, in words sorted
// by those bits. Each item counts its pairs with the items before it in its
// group, so that a group split between stretches is counted once.
std::uint64_t pairs_with_equal_bits(const LargeVector<std::uint64_t>& words, std::uint64_t mask,
                                    std::size_t threads) {
  const std::vector<std::uint64_t> pairs = on_each_share(
      threads, Stretches(words.size(), threads), [&](std::size_t begin, std::size_t end) {
        std::uint64_t sum = 0;
        for_each_group_in(
            words, begin, end, [mask](std::uint64_t word) { return word & mask; },
            [&](std::size_t group_begin, std::size_t from, std::size_t to) {
              sum += static_cast<std::uint64_t>(to - from) * (from - group_begin) +
                     pairs_among(to - from);
            });
        return sum;
      });
  std::uint64_t all = 0;
  for (const std::uint64_t part : pairs) all += part;
  return all;
}

// One word per item: its labels of `a` and `b` as offsets from their
// smallest, the one of `a` shifted above the `bits_b` bits of the one of `b`.
void fill_joint_offsets(LabelSpan a, LabelSpan b, std::uint32_t min_a, std::uint32_t min_b,
                        unsigned bits_b, LargeVector<std::uint64_t>& words, std::size_t threads) {
  for_each_share(threads, a.size, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint64_t offset_a = ordered_bits(a.data[i]) - min_a;
      const std::uint64_t offset_b = ordered_bits(b.data[i]) - min_b;
      words[i] = offset_a << bits_b | offset_b;
    }
  });
}

}  // namespace

void require_equal_lengths(LabelSpan labels_a, LabelSpan labels_b) {
  if (labels_a.size != labels_b.size) {
    throw std::invalid_argument("labels_a and labels_b must have the same length, not " +
                                std::to_string(labels_a.size) + " and " +
                                std::to_string(labels_b.size));
  }
}

PairCounts count_pairs(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads) {
  require_equal_lengths(labels_a, labels_b);
  const auto items = static_cast<std::uint64_t>(labels_a.size);
  return with_memory_for(items * 16, "counting", items, [&] {
    PairCounts counts{};
    if (items < 2) return counts;
    // One word per item holds both labels. Sorted by the label of b, the
    // items of each label of b stand together; sorted on, stably, by the
    // label of a, so do the items of each label of a and of each cell of the
    // contingency table. Two sorts of one array take fewer and narrower
    // passes than a sort by both labels and another by b alone.
    const LabelRange range_a = label_range(labels_a, threads);
    const LabelRange range_b = label_range(labels_b, threads);
    const unsigned bits_a = bit_width(range_a.max - range_a.min);
    const unsigned bits_b = bit_width(range_b.max - range_b.min);
    LargeVector<std::uint64_t> words(labels_a.size);
    LargeVector<std::uint64_t> scratch;
    fill_joint_offsets(labels_a, labels_b, range_a.min, range_b.min, bits_b, words, threads);
    const std::uint64_t b_mask = (std::uint64_t{1} << bits_b) - 1;
    radix_sort(words, scratch, 0, bits_b, threads);
    const std::uint64_t in_b = pairs_with_equal_bits(words, b_mask, threads);
    poll_interrupt();
    radix_sort(words, scratch, bits_b, bits_a, threads);
    const std::uint64_t in_both = pairs_with_equal_bits(words, ~std::uint64_t{0}, threads);
    const std::uint64_t in_a = pairs_with_equal_bits(words, ~b_mask, threads);
    counts.both = in_both;
    counts.gs = in_b - in_both;
    counts.sg = in_a - in_both;
    counts.neither = pairs_among(items) - in_a - counts.gs;
    return counts;
  });
}

}  // namespace kelto
