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

// Words of (label offset, position) in position order, the bits of the
// largest offset, and what the offsets are counted from: ordered_bits() of
// the smallest label.
struct LabelWords {
  LargeVector<std::uint64_t> words;
  unsigned bits;
  std::uint32_t min;
};

// Label words sorted by label and so, being stable, ascending in position
// within a label. A group is known by the index of its first word.
struct SortedLabels {
  LargeVector<std::uint64_t> words;
  std::uint32_t min;

  std::int32_t label_of(std::uint64_t word) const {
    return label_of_ordered_bits(high_half(word) + min);
  }
  bool starts_group(std::size_t i) const {
    return i == 0 || high_half(words[i]) != high_half(words[i - 1]);
  }
  // Where the group whose words begin at `begin` ends.
  std::size_t group_end(std::size_t begin) const {
    const std::uint32_t label = high_half(words[begin]);
    std::size_t end = begin + 1;
    while (end < words.size() && high_half(words[end]) == label) ++end;
    return end;
  }
};

LabelWords label_words(LabelSpan labels, std::size_t threads) {
  const LabelRange range = label_range(labels, threads);
  LabelWords unsorted{LargeVector<std::uint64_t>(labels.size), bit_width(range.max - range.min),
                      range.min};
  for_each_share(threads, labels.size, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      unsorted.words[i] =
          pack_word(ordered_bits(labels.data[i]) - range.min, static_cast<std::uint32_t>(i));
    }
  });
  return unsorted;
}

// Words of (label offset, position) sorted by label.
LabelWords sort_label_words(LabelSpan labels, LargeVector<std::uint64_t>& scratch,
                            std::size_t threads) {
  LabelWords unsorted = label_words(labels, threads);
  sort_by_high_half(unsorted.words, scratch, unsorted.bits, threads);
  return unsorted;
}

SortedLabels sort_by_label(LabelSpan labels, LargeVector<std::uint64_t>& scratch,
                           std::size_t threads) {
  LabelWords words = sort_label_words(labels, scratch, threads);
  return SortedLabels{std::move(words.words), words.min};
}

// The groups in order of first appearance, by the index of their first
// words, and their labels.
struct FirstAppearance {
  LargeVector<std::int32_t> group_begins;
  LargeVector<std::int32_t> keys;
};

// First positions are distinct and below the item count, so a table
// indexed by position, read in order, lists the groups in first appearance:
// one pass over the words that writes at random once per group, then
// passes in order over the table (its fill and its read, and on more
// threads a count of all but the last stretch). The table is the label
// sort's scratch, already in memory.
FirstAppearance order_by_first_appearance(const SortedLabels& sorted,
                                          LargeVector<std::uint64_t>& table, std::size_t threads) {
  const LargeVector<std::uint64_t>& words = sorted.words;
  constexpr std::uint64_t kNoGroup = ~std::uint64_t{0};
  table.resize(words.size());
  const Stretches stretches(words.size(), threads);
  for_each_share(threads, stretches, [&](std::size_t begin, std::size_t end) {
    std::fill(table.data() + begin, table.data() + end, kNoGroup);
  });
  // Every word's entry is made and only a group's first is stored: groups
  // of random sizes then cost no mispredicted branch.
  const std::vector<std::size_t> groups_in =
      on_each_share(threads, stretches, [&](std::size_t begin, std::size_t end) {
        std::size_t groups = 0;
        std::uint64_t stray = 0;
        for (std::size_t i = begin; i < end; ++i) {
          const std::uint64_t word = words[i];
          const bool first = sorted.starts_group(i);
          *(first ? &table[low_half(word)] : &stray) = pack_word(
              static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(sorted.label_of(word)));
          groups += first;
        }
        return groups;
      });
  std::size_t groups = 0;
  for (const std::size_t in_share : groups_in) groups += in_share;
  FirstAppearance order;
  order.group_begins.resize(groups);
  order.keys.resize(groups);
  write_after_counts(
      threads, stretches, groups,
      [&](std::size_t begin, std::size_t end) {
        return static_cast<std::size_t>(
            std::count_if(table.data() + begin, table.data() + end,
                          [](std::uint64_t entry) { return entry != kNoGroup; }));
      },
      [&](std::size_t begin, std::size_t end, std::size_t k, std::size_t stop) {
        // As above, every entry is stored and only a group's moves on to the
        // next slot. Past the stretch's last group, stores go to a stray.
        std::int32_t stray[2];
        for (std::size_t p = begin; p < end; ++p) {
          const std::uint64_t entry = table[p];
          const bool own = k < stop;
          *(own ? &order.group_begins[k] : &stray[0]) = static_cast<std::int32_t>(high_half(entry));
          *(own ? &order.keys[k] : &stray[1]) = static_cast<std::int32_t>(low_half(entry));
          k += entry != kNoGroup;
        }
      });
  return order;
}

// Copies the positions of each group of `order`, given by the index of its
// first word, in turn: one read at random per group, its words read until
// the label changes. One thread copies in a single pass; more first sum the
// sizes of the groups before each one's stretch.
GroupedPositions gather_groups(const SortedLabels& sorted,
                               const LargeVector<std::int32_t>& group_begins, std::size_t threads) {
  const LargeVector<std::uint64_t>& words = sorted.words;
  const auto begin_at = [&](std::size_t k) { return static_cast<std::size_t>(group_begins[k]); };
  GroupedPositions grouped;
  grouped.group_ends.resize(group_begins.size());
  grouped.positions.resize(words.size());
  const std::uint64_t* const words_end = words.data() + words.size();
  write_after_counts(
      threads, Stretches(group_begins.size(), threads), words.size(),
      [&](std::size_t begin, std::size_t end) {
        std::size_t positions = 0;
        for (std::size_t k = begin; k < end; ++k)
          positions += sorted.group_end(begin_at(k)) - begin_at(k);
        return positions;
      },
      [&](std::size_t begin, std::size_t end, std::size_t at, std::size_t) {
        for (std::size_t k = begin; k < end; ++k) {
          if (k + kPrefetchDistance < end) prefetch(&words[begin_at(k + kPrefetchDistance)]);
          const std::uint64_t* word = words.data() + begin_at(k);
          const std::uint32_t label = high_half(*word);
          do {
            grouped.positions[at++] = static_cast<std::int32_t>(low_half(*word));
          } while (++word != words_end && high_half(*word) == label);
          grouped.group_ends[k] = static_cast<std::int32_t>(at);
        }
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
  // bytes per label, and per group (at most one per label) where its words
  // begin and its label, 8 bytes, and the 24 bytes of the order's sequence,
  // its words by bucket and their scratch; 8 bytes a label to spare.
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
      const LabelWords sorted = sort_label_words(labels, scratch, threads);
      LargeVector<std::uint64_t>().swap(scratch);
      return groups_as_sorted(sorted.words, threads);
    }
    const SortedLabels sorted = sort_by_label(labels, scratch, threads);
    FirstAppearance first = order_by_first_appearance(sorted, scratch, threads);
    LargeVector<std::uint64_t>().swap(scratch);
    poll_interrupt();
    if (order == GroupOrder::first_appearance) {
      LargeVector<std::int32_t>().swap(first.keys);
      return gather_groups(sorted, first.group_begins, threads);
    }
    // The map's order hands back where each group's words begin, so that
    // none is looked up by its rank in first appearance.
    const LargeVector<std::int32_t> visit =
        ids_in_hash_map_order(first.keys, first.group_begins, threads);
    LargeVector<std::int32_t>().swap(first.keys);
    LargeVector<std::int32_t>().swap(first.group_begins);
    poll_interrupt();
    return gather_groups(sorted, visit, threads);
  });
}

}  // namespace kelto
