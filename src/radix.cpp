#include "radix.h"

#include <algorithm>

#include "parallel.h"

namespace kelto {

namespace {

// Below this many items per thread, starting a thread costs more than it saves.
constexpr std::size_t kMinItemsPerStretch = std::size_t{1} << 15;

}  // namespace

unsigned bit_width(std::uint64_t value) {
  unsigned bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

Stretches::Stretches(std::size_t items, std::size_t threads)
    : items_(items),
      count_(std::max<std::size_t>(1, std::min(threads, items / kMinItemsPerStretch))) {}

LabelRange label_range(LabelSpan labels, std::size_t threads) {
  const Stretches stretches(labels.size, threads);
  std::vector<LabelRange> ranges(stretches.count(), LabelRange{0xFFFFFFFFu, 0});
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    LabelRange range = ranges[s];
    for (std::size_t i = stretches.begin(s); i < stretches.begin(s + 1); ++i) {
      const std::uint32_t bits = ordered_bits(labels.data[i]);
      range.min = std::min(range.min, bits);
      range.max = std::max(range.max, bits);
    }
    ranges[s] = range;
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
  radix_sort_by(words, scratch, bits, threads, [low](std::uint64_t word) { return word >> low; });
}

}  // namespace kelto
