#include "pair_counts.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "allocation.h"
#include "parallel.h"
#include "radix.h"

namespace kelto {

namespace {

std::uint64_t pairs_among(std::uint64_t items) { return items * (items - 1) / 2; }

// Pairs of words that agree in the bits selected by `mask`, in words sorted
// so that such words stand together. Each stretch counts the runs that start
// in it, whole, so that a run crossing stretches is counted once.
std::uint64_t pairs_with_equal_bits(const LargeVector<std::uint64_t>& words, std::uint64_t mask,
                                    std::size_t threads) {
  const std::size_t size = words.size();
  const auto same = [&](std::size_t i, std::size_t j) {
    return ((words[i] ^ words[j]) & mask) == 0;
  };
  const Stretches stretches(size, threads);
  LargeVector<std::uint64_t> pairs(stretches.count(), 0);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    const std::size_t end = stretches.begin(s + 1);
    std::size_t i = stretches.begin(s);
    while (i > 0 && i < end && same(i, i - 1)) ++i;
    std::uint64_t sum = 0;
    while (i < end) {
      std::size_t j = i + 1;
      while (j < size && same(j, i)) ++j;
      sum += pairs_among(j - i);
      i = j;
    }
    pairs[s] = sum;
  });
  std::uint64_t all = 0;
  for (const std::uint64_t part : pairs) all += part;
  return all;
}

// Offsets of each label from the smallest, written into `words` as `shift`ed.
void fill_offsets(LabelSpan labels, std::uint32_t min, unsigned shift,
                  LargeVector<std::uint64_t>& words, bool add, std::size_t threads) {
  const Stretches stretches(labels.size, threads);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    for (std::size_t i = stretches.begin(s); i < stretches.begin(s + 1); ++i) {
      const std::uint64_t offset = static_cast<std::uint64_t>(ordered_bits(labels.data[i]) - min)
                                   << shift;
      words[i] = add ? words[i] | offset : offset;
    }
  });
}

}  // namespace

PairCounts count_pairs(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads) {
  if (labels_a.size != labels_b.size) {
    throw std::invalid_argument("labels_a and labels_b must have the same length, not " +
                                std::to_string(labels_a.size) + " and " +
                                std::to_string(labels_b.size));
  }
  const auto items = static_cast<std::uint64_t>(labels_a.size);
  return with_memory_for(items * 16, "counting", items, [&] {
    PairCounts counts{};
    if (items < 2) return counts;
    // One word per item holds both labels as offsets from their smallest:
    // sorted, items of one cell of the contingency table stand together,
    // and so do the items of one label of labels_a.
    const LabelRange range_a = label_range(labels_a, threads);
    const LabelRange range_b = label_range(labels_b, threads);
    const unsigned bits_a = bit_width(range_a.max - range_a.min);
    const unsigned bits_b = bit_width(range_b.max - range_b.min);
    LargeVector<std::uint64_t> words(labels_a.size);
    LargeVector<std::uint64_t> scratch;
    fill_offsets(labels_b, range_b.min, 0, words, false, threads);
    fill_offsets(labels_a, range_a.min, bits_b, words, true, threads);
    radix_sort(words, scratch, 0, bits_a + bits_b, threads);
    const std::uint64_t b_mask = (std::uint64_t{1} << bits_b) - 1;
    const std::uint64_t in_both = pairs_with_equal_bits(words, ~std::uint64_t{0}, threads);
    const std::uint64_t in_a = pairs_with_equal_bits(words, ~b_mask, threads);
    fill_offsets(labels_b, range_b.min, 0, words, false, threads);
    radix_sort(words, scratch, 0, bits_b, threads);
    const std::uint64_t in_b = pairs_with_equal_bits(words, ~std::uint64_t{0}, threads);
    counts.both = in_both;
    counts.gs = in_b - in_both;
    counts.sg = in_a - in_both;
    counts.neither = pairs_among(items) - in_a - counts.gs;
    return counts;
  });
}

}  // namespace kelto
