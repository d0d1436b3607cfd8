/*
 * Finds the range of labels and sorts packed words by a chosen run of bits, on several threads.
 * The three sorts are layers over radix_sort_by(), the last adding where groups begin.
 */
#include "radix.h"

#include <algorithm>

#include "parallel.h"

namespace kelto {

unsigned bit_width(std::uint64_t value) {
  unsigned bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

LabelRange label_range(LabelSpan labels, std::size_t threads) {
  const std::vector<LabelRange> ranges = on_each_share(
      threads, Stretches(labels.size, threads), [&](std::size_t begin, std::size_t end) {
        // Inverted bounds, so the first label read replaces both.
        LabelRange range{0xFFFFFFFFu, 0};
        for (std::size_t i = begin; i < end; ++i) {
          const std::uint32_t bits = ordered_bits(labels.data[i]);
          range.min = std::min(range.min, bits);
          range.max = std::max(range.max, bits);
        }
        return range;
      });
  LabelRange all = ranges[0];
  for (const LabelRange& range : ranges) {
    all.min = std::min(all.min, range.min);
    all.max = std::max(all.max, range.max);
  }
  return all;
}

void radix_sort(LargeVector<std::uint64_t>& words, LargeVector<std::uint64_t>& scratch,
                unsigned low, unsigned bits, std::size_t threads) {
  // Bits from low + bits up are masked off, not compared: low 32 with bits 12 sorts by bits 32 to
  // 43 in two passes of 6.
  radix_sort_by(words, scratch, bits, threads, [low](std::uint64_t word) { return word >> low; });
}

void sort_by_high_half(LargeVector<std::uint64_t>& words, LargeVector<std::uint64_t>& scratch,
                       unsigned bits, std::size_t threads) {
  radix_sort(words, scratch, 32, bits, threads);
}

LargeVector<std::int32_t> sort_into_groups(LargeVector<std::uint64_t>& words,
                                           LargeVector<std::uint64_t>& scratch, unsigned bits,
                                           std::size_t threads) {
  sort_by_high_half(words, scratch, bits, threads);
  // Needs equal high halves adjacent, hence the sort first: high halves 3, 1, 1 become 1, 1, 3 and
  // give 0, 2, 3.
  return group_begins(
      words, [](std::uint64_t word) { return high_half(word); }, threads);
}

}  // namespace kelto
