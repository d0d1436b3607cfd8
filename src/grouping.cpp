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

// Words of (label offset, position), sorted by label and so, being stable,
// ascending in position within a label; and where each label's words begin.
struct SortedLabels {
  LargeVector<std::uint64_t> words;
  LargeVector<std::int32_t> group_begins;
};

// Words of (label offset, position) in position order, and the bits of the
// largest offset.
struct LabelWords {
  LargeVector<std::uint64_t> words;
  unsigned bits;
};

LabelWords label_words(LabelSpan labels, std::size_t threads) {
  const LabelRange range = label_range(labels, threads);
  LabelWords unsorted{LargeVector<std::uint64_t>(labels.size), bit_width(range.max - range.min)};
  for_each_share(threads, labels.size, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      unsorted.words[i] =
          pack_word(ordered_bits(labels.data[i]) - range.min, static_cast<std::uint32_t>(i));
    }
  });
  return unsorted;
}

// Words of (label offset, position) sorted by label.
LargeVector<std::uint64_t> sort_label_words(LabelSpan labels, LargeVector<std::uint64_t>& scratch,
                                            std::size_t threads) {
  LabelWords unsorted = label_words(labels, threads);
  sort_by_high_half(unsorted.words, scratch, unsorted.bits, threads);
  return std::move(unsorted.words);
}

SortedLabels sort_by_label(LabelSpan labels, LargeVector<std::uint64_t>& scratch,
                           std::size_t threads) {
  SortedLabels sorted{sort_label_words(labels, scratch, threads), {}};
  sorted.group_begins = group_begins(
      sorted.words, [](std::uint64_t word) { return high_half(word); }, threads);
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
  const auto first_position = [&](std::size_t group) {
    return low_half(sorted.words[static_cast<std::size_t>(begins[group])]);
  };
  // Sorting (first position, group) words by position puts the groups in
  // order of first appearance.
  LargeVector<std::uint64_t> firsts(groups);
  for_each_share(threads, groups, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g)
      firsts[g] = pack_word(first_position(g), static_cast<std::uint32_t>(g));
  });
  sort_by_high_half(firsts, scratch, bit_width(labels.size - 1), threads);
  FirstAppearance order{LargeVector<Span>(groups), std::vector<std::int32_t>(groups)};
  for_each_share_prefetching(
      threads, groups,
      [&](std::size_t ahead) {
        prefetch(&begins[low_half(firsts[ahead])]);
        prefetch(labels.data + high_half(firsts[ahead]));
      },
      [&](std::size_t k) {
        const std::size_t group = low_half(firsts[k]);
        order.spans[k] = Span{begins[group], begins[group + 1]};
        order.keys[k] = labels.data[high_half(firsts[k])];
      });
  return order;
}

// Copies the positions of each group in turn.
GroupedPositions gather_groups(const SortedLabels& sorted, const LargeVector<Span>& spans,
                               std::size_t threads) {
  GroupedPositions grouped;
  grouped.group_ends.resize(spans.size());
  running_sums(
      threads, spans.size(), [&](std::size_t k) { return spans[k].end - spans[k].begin; },
      grouped.group_ends.data());
  grouped.positions.resize(sorted.words.size());
  for_each_share(threads, spans.size(), [&](std::size_t begin, std::size_t end) {
    std::int32_t* out = grouped.positions.data();
    if (begin > 0) out += grouped.group_ends[begin - 1];
    for_each_prefetching(
        begin, end,
        [&](std::size_t ahead) {
          prefetch(&sorted.words[static_cast<std::size_t>(spans[ahead].begin)]);
        },
        [&](std::size_t k) {
          const std::uint64_t* word = sorted.words.data() + spans[k].begin;
          const std::uint64_t* const group_end = sorted.words.data() + spans[k].end;
          for (; word != group_end; ++word) *out++ = static_cast<std::int32_t>(low_half(*word));
        });
  });
  return grouped;
}

// The positions as the label sort left them, each label's group in turn.
// After a pass that counts the groups, one pass over the words writes both
// the positions and the group ends. It stores a group end at every word and
// moves to the next only where a group starts, so that groups of random
// sizes cost no mispredicted branch.
GroupedPositions groups_as_sorted(const LargeVector<std::uint64_t>& words, std::size_t threads) {
  const std::size_t size = words.size();
  const auto starts_group = [&](std::size_t i) {
    return high_half(words[i]) != high_half(words[i - 1]);
  };
  GroupedPositions grouped;
  grouped.positions.resize(size);
  const std::size_t group_starts = count_then_write(
      threads, Stretches(size, threads),
      [&](std::size_t begin, std::size_t end) {
        std::size_t starts = 0;
        for (std::size_t i = std::max<std::size_t>(begin, 1); i < end; ++i)
          starts += starts_group(i);
        return starts;
      },
      [&](std::size_t starts) { grouped.group_ends.resize(starts + 1); },
      [&](std::size_t begin, std::size_t end, std::size_t group, std::size_t stop) {
        if (begin == 0) grouped.positions[0] = static_cast<std::int32_t>(low_half(words[0]));
        std::int32_t stray_end = 0;
        for (std::size_t i = std::max<std::size_t>(begin, 1); i < end; ++i) {
          grouped.positions[i] = static_cast<std::int32_t>(low_half(words[i]));
          // Once the stretch's last group end is stored, the next slot is
          // the next stretch's: later stores go to a stray.
          *(group < stop ? &grouped.group_ends[group] : &stray_end) = static_cast<std::int32_t>(i);
          group += starts_group(i);
        }
      });
  grouped.group_ends[group_starts] = static_cast<std::int32_t>(size);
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

GroupedWithLabels group_by_label_with(LabelSpan labels, LabelSpan compared, std::size_t threads) {
  return with_memory_for(grouping_bytes(labels.size), "grouping", labels.size, [&] {
    GroupedWithLabels grouped;
    if (labels.size == 0) return grouped;
    LabelWords unsorted = label_words(labels, threads);
    {
      LargeVector<std::uint64_t> scratch;
      radix_sort_carrying(
          unsorted.words, scratch, grouped.compared, unsorted.bits, threads,
          [](std::uint64_t word) { return high_half(word); },
          [](std::uint64_t word) { return low_half(word); },
          [&](std::size_t i) { return i < compared.size ? compared.data[i] : kNaLabel; });
    }
    grouped.grouped = groups_as_sorted(unsorted.words, threads);
    return grouped;
  });
}

GroupedPositions group_positions(LabelSpan labels, GroupOrder order, std::size_t threads) {
  return with_memory_for(grouping_bytes(labels.size), "grouping", labels.size, [&] {
    if (labels.size == 0) return GroupedPositions{};
    LargeVector<std::uint64_t> scratch;
    if (order == GroupOrder::by_label) {
      const LargeVector<std::uint64_t> words = sort_label_words(labels, scratch, threads);
      LargeVector<std::uint64_t>().swap(scratch);
      return groups_as_sorted(words, threads);
    }
    const SortedLabels sorted = sort_by_label(labels, scratch, threads);
    FirstAppearance first = order_by_first_appearance(labels, sorted, scratch, threads);
    LargeVector<std::uint64_t>().swap(scratch);
    poll_interrupt();
    if (order == GroupOrder::first_appearance) return gather_groups(sorted, first.spans, threads);
    const std::vector<std::int32_t> visit = hash_map_iteration_order(first.keys, threads);
    std::vector<std::int32_t>().swap(first.keys);
    LargeVector<Span> spans(visit.size());
    for_each_share_prefetching(
        threads, visit.size(),
        [&](std::size_t ahead) { prefetch(&first.spans[static_cast<std::size_t>(visit[ahead])]); },
        [&](std::size_t k) { spans[k] = first.spans[static_cast<std::size_t>(visit[k])]; });
    LargeVector<Span>().swap(first.spans);
    poll_interrupt();
    return gather_groups(sorted, spans, threads);
  });
}

}  // namespace kelto
