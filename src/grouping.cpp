#include "grouping.h"

#include <algorithm>

#include "allocation.h"
#include "hash_map_order.h"
#include "interruption.h"
#include "parallel.h"
#include "prefetch.h"
#include "radix.h"

namespace kelto {

namespace {

std::int32_t low_half(std::uint64_t word) { return static_cast<std::int32_t>(word & 0xFFFFFFFFu); }
std::uint32_t high_half(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); }

// Words of (label offset, position), sorted by label and so, being stable,
// ascending in position within a label; and where each label's words begin.
struct SortedLabels {
  LargeVector<std::uint64_t> words;
  LargeVector<std::int32_t> group_begins;
  std::uint32_t min_label_bits;
};

SortedLabels sort_by_label(LabelSpan labels, LargeVector<std::uint64_t>& scratch,
                           std::size_t threads) {
  const LabelRange range = label_range(labels, threads);
  SortedLabels sorted{LargeVector<std::uint64_t>(labels.size), {}, range.min};
  const Stretches stretches(labels.size, threads);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    for (std::size_t i = stretches.begin(s); i < stretches.begin(s + 1); ++i) {
      const std::uint64_t offset = ordered_bits(labels.data[i]) - range.min;
      sorted.words[i] = offset << 32 | i;
    }
  });
  radix_sort(sorted.words, scratch, 32, bit_width(range.max - range.min), threads);

  // Group starts: counted per stretch, then written from where the earlier
  // stretches' end.
  const std::uint64_t* const words = sorted.words.data();
  const auto starts_group = [words](std::size_t i) {
    return high_half(words[i]) != high_half(words[i - 1]);
  };
  const auto first_in = [&](std::size_t s) { return std::max<std::size_t>(stretches.begin(s), 1); };
  std::vector<std::size_t> begins_before(stretches.count() + 1, 1);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::size_t found = 0;
    for (std::size_t i = first_in(s); i < stretches.begin(s + 1); ++i) found += starts_group(i);
    begins_before[s + 1] = found;
  });
  for (std::size_t s = 0; s < stretches.count(); ++s) begins_before[s + 1] += begins_before[s];
  const std::size_t groups = begins_before.back();
  sorted.group_begins.resize(groups + 1);
  sorted.group_begins[0] = 0;
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::int32_t* out = sorted.group_begins.data() + begins_before[s];
    for (std::size_t i = first_in(s); i < stretches.begin(s + 1); ++i) {
      if (starts_group(i)) *out++ = static_cast<std::int32_t>(i);
    }
  });
  sorted.group_begins[groups] = static_cast<std::int32_t>(labels.size);
  return sorted;
}

// Where each group's words stand in the sorted words: begin and end.
struct Span {
  std::int32_t begin;
  std::int32_t end;
};

// The groups in order of first appearance: their spans and their labels.
struct FirstAppearance {
  LargeVector<Span> spans;
  std::vector<std::int32_t> keys;
};

FirstAppearance order_by_first_appearance(LabelSpan labels, const SortedLabels& sorted,
                                          LargeVector<std::uint64_t>& scratch,
                                          std::size_t threads) {
  const LargeVector<std::int32_t>& begins = sorted.group_begins;
  const std::size_t groups = begins.size() - 1;
  // A group's first position is its first word's; sorting (first position,
  // group) words by position puts the groups in order of first appearance.
  LargeVector<std::uint64_t> firsts(groups);
  const Stretches stretches(groups, threads);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    for (std::size_t g = stretches.begin(s); g < stretches.begin(s + 1); ++g) {
      firsts[g] = sorted.words[static_cast<std::size_t>(begins[g])] << 32 | g;
    }
  });
  radix_sort(firsts, scratch, 32, bit_width(labels.size - 1), threads);
  FirstAppearance order{LargeVector<Span>(groups), std::vector<std::int32_t>(groups)};
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    const std::size_t end = stretches.begin(s + 1);
    for (std::size_t k = stretches.begin(s); k < end; ++k) {
      if (k + kPrefetchDistance < end) {
        const std::uint64_t ahead = firsts[k + kPrefetchDistance];
        prefetch(&begins[static_cast<std::size_t>(low_half(ahead))]);
        prefetch(labels.data + high_half(ahead));
      }
      const auto group = static_cast<std::size_t>(low_half(firsts[k]));
      order.spans[k] = Span{begins[group], begins[group + 1]};
      order.keys[k] = labels.data[high_half(firsts[k])];
    }
  });
  return order;
}

// Copies the positions of each group in turn.
GroupedPositions gather_groups(const SortedLabels& sorted, const LargeVector<Span>& spans,
                               std::size_t threads) {
  GroupedPositions grouped;
  grouped.group_ends.resize(spans.size());
  const Stretches stretches(spans.size(), threads);
  // Group ends: the positions of each stretch's groups, then a running sum
  // from where the earlier stretches' end.
  std::vector<std::int32_t> ends_before(stretches.count() + 1, 0);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::int32_t positions = 0;
    for (std::size_t k = stretches.begin(s); k < stretches.begin(s + 1); ++k)
      positions += spans[k].end - spans[k].begin;
    ends_before[s + 1] = positions;
  });
  for (std::size_t s = 0; s < stretches.count(); ++s) ends_before[s + 1] += ends_before[s];
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::int32_t end = ends_before[s];
    for (std::size_t k = stretches.begin(s); k < stretches.begin(s + 1); ++k) {
      end += spans[k].end - spans[k].begin;
      grouped.group_ends[k] = end;
    }
  });
  grouped.positions.resize(sorted.words.size());
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    const std::size_t stop = stretches.begin(s + 1);
    std::int32_t* out = grouped.positions.data();
    if (stretches.begin(s) > 0) out += grouped.group_ends[stretches.begin(s) - 1];
    for (std::size_t k = stretches.begin(s); k < stop; ++k) {
      if (k + kPrefetchDistance < stop)
        prefetch(&sorted.words[static_cast<std::size_t>(spans[k + kPrefetchDistance].begin)]);
      const std::uint64_t* word = sorted.words.data() + spans[k].begin;
      const std::uint64_t* const group_end = sorted.words.data() + spans[k].end;
      for (; word != group_end; ++word) *out++ = low_half(*word);
    }
  });
  return grouped;
}

}  // namespace

std::uint64_t grouping_bytes(std::uint64_t items) {
  // At the peak, while the map's order is worked out: the sorted words, 8
  // bytes per label, and per group (at most one per label) its begin, span
  // and key, 16 bytes, and the 24 bytes of the order's sequence, its sort
  // by bucket and that sort's scratch.
  return items * (8 + 16 + 24);
}

GroupedPositions group_positions(LabelSpan labels, GroupOrder order, std::size_t threads) {
  return with_memory_for(grouping_bytes(labels.size), "grouping", labels.size, [&] {
    if (labels.size == 0) return GroupedPositions{};
    LargeVector<std::uint64_t> scratch;
    const SortedLabels sorted = sort_by_label(labels, scratch, threads);
    FirstAppearance first = order_by_first_appearance(labels, sorted, scratch, threads);
    LargeVector<std::uint64_t>().swap(scratch);
    poll_interrupt();
    if (order == GroupOrder::first_appearance) return gather_groups(sorted, first.spans, threads);
    const std::vector<std::int32_t> visit = hash_map_iteration_order(first.keys, threads);
    std::vector<std::int32_t>().swap(first.keys);
    LargeVector<Span> spans(visit.size());
    const Stretches stretches(visit.size(), threads);
    run_tasks(threads, stretches.count(), [&](std::size_t s) {
      const std::size_t end = stretches.begin(s + 1);
      for (std::size_t k = stretches.begin(s); k < end; ++k) {
        if (k + kPrefetchDistance < end)
          prefetch(&first.spans[static_cast<std::size_t>(visit[k + kPrefetchDistance])]);
        spans[k] = first.spans[static_cast<std::size_t>(visit[k])];
      }
    });
    LargeVector<Span>().swap(first.spans);
    poll_interrupt();
    return gather_groups(sorted, spans, threads);
  });
}

}  // namespace kelto
