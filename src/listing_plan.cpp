#include "listing_plan.h"

#include <algorithm>
#include <atomic>

#include "allocation.h"
#include "interruption.h"
#include "pair_counts.h"
#include "parallel.h"
#include "prefetch.h"
#include "radix.h"

namespace kelto {

namespace {

constexpr std::int32_t kNoRun = -1;
constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

// Groups of at most this many runs find the next run of each label by
// looking ahead: a few comparisons in memory already in the cache.
constexpr std::size_t kMostRunsScanned = 32;
bool linked_by_looking_ahead(std::size_t first_run, std::size_t end_run) {
  return end_run - first_run <= kMostRunsScanned;
}

// Links each run of [first_run, end_run) to the next one with its label.
// Neighbouring runs differ, so the search starts two runs on.
void link_by_looking_ahead(const std::int32_t* labels, std::size_t first_run, std::size_t end_run,
                           std::int32_t* next_same_run) {
  for (std::size_t run = first_run; run < end_run; ++run) {
    next_same_run[run] = kNoRun;
    for (std::size_t later = run + 2; later < end_run; ++later) {
      if (labels[later] == labels[run]) {
        next_same_run[run] = static_cast<std::int32_t>(later);
        break;
      }
    }
  }
}

}  // namespace

ListingPlan::ListingPlan(LabelSpan grouping, LabelSpan compared, GroupOrder order,
                         std::size_t threads)
    : compared_size_(compared.size) {
  check_item_count(grouping.size, "the grouping label vector");
  const ReuseFreedArrays reuse(threads);
  // The compared label of each grouped position: carried by the label sort
  // in position order, looked up after the groups are in a group order.
  LargeVector<std::int32_t> labels;
  if (order == GroupOrder::by_label) {
    GroupedWithLabels grouped = group_by_label_with(grouping, compared, threads);
    positions_ = std::move(grouped.grouped.positions);
    group_ends_ = std::move(grouped.grouped.group_ends);
    labels = std::move(grouped.compared);
  } else {
    GroupedPositions grouped = group_positions(grouping, order, threads);
    positions_ = std::move(grouped.positions);
    group_ends_ = std::move(grouped.group_ends);
  }
  with_memory_for(bytes_for(grouping.size), "listing plan", grouping.size, [&] {
    if (order != GroupOrder::by_label) labels = compared_labels(compared, threads);
    LargeVector<std::int32_t> run_labels = cut_runs(std::move(labels), threads);
    poll_interrupt();
    const bool any_sorted = link_same_label_runs(run_labels, threads);
    LargeVector<std::int32_t>().swap(run_labels);
    poll_interrupt();
    if (any_sorted) count_rows_of_sorted_groups(threads);
  });
}

std::uint64_t ListingPlan::bytes_for(std::uint64_t items) {
  // Positions, the gathered compared labels, and per run (at most one per
  // item) its end, label, link and row count: 7 numbers. While the runs of
  // groups of many runs are sorted by label, their words and the sort's
  // scratch take 4 numbers per run in place of the gathered labels.
  return std::max(grouping_bytes(items), items * 10 * sizeof(std::int32_t));
}

LargeVector<std::int32_t> ListingPlan::compared_labels(LabelSpan compared,
                                                       std::size_t threads) const {
  const std::size_t size = positions_.size();
  // The labels are read at random. R's vectors lie in 4 kB pages, so past a
  // few megabytes nearly every read would miss the TLB as well as the
  // cache; a copy in the working arrays' pages (2 MB where the system
  // allows) costs one pass in order, and at 10^8 items saved 0.4 s of the
  // lookups. Only the labels at grouped positions can be read.
  const std::size_t read = std::min(compared.size, size);
  LargeVector<std::int32_t> copy(read);
  for_each_share(threads, read, [&](std::size_t begin, std::size_t end) {
    std::copy(compared.data + begin, compared.data + end, copy.data() + begin);
  });
  LargeVector<std::int32_t> labels(size);
  const auto label_at = [&](std::size_t k) {
    const auto position = static_cast<std::uint64_t>(positions_[k]);
    return position < read ? copy.data() + position : nullptr;
  };
  for_each_share_prefetching(
      threads, size,
      [&](std::size_t ahead) {
        if (const std::int32_t* const label = label_at(ahead)) prefetch(label);
      },
      [&](std::size_t k) {
        const std::int32_t* const label = label_at(k);
        labels[k] = label != nullptr ? *label : kNaLabel;
      });
  return labels;
}

LargeVector<std::int32_t> ListingPlan::cut_runs(LargeVector<std::int32_t> labels,
                                                std::size_t threads) {
  const std::size_t size = positions_.size();
  if (size == 0) return {};
  // A run ends before position k when k starts a group or its label differs
  // from the one before. Each stretch of positions counts its run ends, then
  // writes them from where the earlier stretches' ends stop, so one group
  // may span several stretches and threads.
  const Stretches stretches(size, threads);
  const auto for_each_run_end = [&](std::size_t begin, std::size_t end, auto&& on_end) {
    const std::size_t first = std::max<std::size_t>(begin, 1);
    // The group holding position first - 1: its end is the next group start.
    auto group = static_cast<std::size_t>(std::upper_bound(group_ends_.begin(), group_ends_.end(),
                                                           static_cast<std::int32_t>(first - 1)) -
                                          group_ends_.begin());
    for (std::size_t k = first; k < end; ++k) {
      if (static_cast<std::size_t>(group_ends_[group]) == k) {
        on_end(k, group++);
      } else if (labels[k] != labels[k - 1]) {
        on_end(k, kNoGroup);
      }
    }
  };
  LargeVector<std::int32_t> run_labels;
  const auto make_room = [&](std::size_t ends) {
    run_ends_.resize(ends + 1);
    run_labels.resize(ends + 1);
    group_run_ends_.resize(group_ends_.size());
  };
  const auto write_run_ends = [&](std::size_t begin, std::size_t end, std::size_t run) {
    for_each_run_end(begin, end, [&](std::size_t k, std::size_t group) {
      run_ends_[run] = static_cast<std::int32_t>(k);
      run_labels[run] = labels[k - 1];
      ++run;
      if (group != kNoGroup) group_run_ends_[group] = static_cast<std::int32_t>(run);
    });
    return run;
  };
  std::size_t runs = 1;
  if (stretches.count() == 1) {
    // One stretch needs no count first: there is room for a run end at
    // every position but the first, and the arrays are cut to what it
    // wrote. The run ends stay with the plan, so their room goes back
    // where fewer than a quarter of it is used.
    make_room(size - 1);
    runs += write_run_ends(0, size, 0);
    run_ends_.resize(runs);
    run_labels.resize(runs);
    if (runs < size / 4) run_ends_.shrink_to_fit();
  } else {
    runs += count_then_write(
        threads, stretches,
        [&](std::size_t begin, std::size_t end) {
          std::size_t ends = 0;
          for_each_run_end(begin, end, [&](std::size_t, std::size_t) { ++ends; });
          return ends;
        },
        make_room, write_run_ends);
  }
  run_ends_.back() = static_cast<std::int32_t>(size);
  run_labels.back() = labels[size - 1];
  group_run_ends_.back() = static_cast<std::int32_t>(runs);
  return run_labels;
}

template <typename OnGroup>
void ListingPlan::for_each_group_starting_in(std::size_t begin, std::size_t end,
                                             OnGroup&& on_group) const {
  std::size_t g = begin == 0
                      ? 0
                      : 1 + static_cast<std::size_t>(
                                std::lower_bound(group_run_ends_.begin(), group_run_ends_.end(),
                                                 static_cast<std::int32_t>(begin)) -
                                group_run_ends_.begin());
  std::size_t first_run = g == 0 ? 0 : static_cast<std::size_t>(group_run_ends_[g - 1]);
  for (; first_run < end; ++g) {
    const auto end_run = static_cast<std::size_t>(group_run_ends_[g]);
    on_group(g, first_run, end_run);
    first_run = end_run;
  }
}

bool ListingPlan::link_same_label_runs(const LargeVector<std::int32_t>& run_labels,
                                       std::size_t threads) {
  const std::size_t runs = run_ends_.size();
  next_same_run_.resize(runs);
  rows_per_position_.resize(runs);
  if (runs == 0) return false;
  // Each stretch of runs links the groups that begin in it. A group of few
  // runs looks ahead from each run, and its rows are counted at once, while
  // its runs are in the cache. The runs of larger groups are sorted by label
  // as (label, run) words; meanwhile each of their links holds -1 - its
  // group's run end, so that two neighbouring words of one label can tell
  // whether they share a group.
  const Stretches stretches(runs, threads);
  std::atomic<std::uint64_t> rows{0};
  std::atomic<std::uint64_t> grouped_pairs{0};
  LabelRange range{};
  LargeVector<std::uint64_t> words;
  const std::size_t sorted_runs = count_then_write(
      threads, stretches,
      [&](std::size_t begin, std::size_t end) {
        std::size_t to_sort = 0;
        std::uint64_t share_rows = 0;
        std::uint64_t share_pairs = 0;
        for_each_group_starting_in(
            begin, end, [&](std::size_t g, std::size_t first_run, std::size_t end_run) {
              const std::int32_t group_begin = g == 0 ? 0 : group_ends_[g - 1];
              share_pairs += pairs_among(static_cast<std::uint64_t>(group_ends_[g] - group_begin));
              if (end_run - first_run <= 2) {
                share_rows += link_one_or_two_runs(g, first_run, end_run);
                return;
              }
              if (linked_by_looking_ahead(first_run, end_run)) {
                link_by_looking_ahead(run_labels.data(), first_run, end_run, next_same_run_.data());
                share_rows += count_group_rows(g, first_run);
                return;
              }
              const auto unlinked = -1 - static_cast<std::int32_t>(end_run);
              std::fill(next_same_run_.begin() + static_cast<std::ptrdiff_t>(first_run),
                        next_same_run_.begin() + static_cast<std::ptrdiff_t>(end_run), unlinked);
              to_sort += end_run - first_run;
            });
        rows.fetch_add(share_rows, std::memory_order_relaxed);
        grouped_pairs.fetch_add(share_pairs, std::memory_order_relaxed);
        return to_sort;
      },
      [&](std::size_t total) {
        if (total > 0) range = label_range({run_labels.data(), run_labels.size()}, threads);
        words.resize(total);
      },
      [&](std::size_t begin, std::size_t end, std::size_t at) {
        if (words.empty()) return;
        std::uint64_t* out = words.data() + at;
        for_each_group_starting_in(begin, end,
                                   [&](std::size_t, std::size_t first_run, std::size_t end_run) {
                                     if (linked_by_looking_ahead(first_run, end_run)) return;
                                     for (std::size_t run = first_run; run < end_run; ++run) {
                                       *out++ = pack_word(ordered_bits(run_labels[run]) - range.min,
                                                          static_cast<std::uint32_t>(run));
                                     }
                                   });
      });
  size_ = rows.load();
  grouped_pairs_ = grouped_pairs.load();
  if (sorted_runs == 0) return false;
  {
    LargeVector<std::uint64_t> scratch;
    sort_by_high_half(words, scratch, bit_width(range.max - range.min), threads);
  }
  // Being stable, the sort keeps a label's runs ascending: each run links to
  // the next one of its label when that one is still in its group.
  for_each_share(threads, words.size(), [&](std::size_t begin, std::size_t end) {
    for_each_group_in(words, begin, end,
                      [&](std::size_t label_begin, std::size_t from, std::size_t to) {
                        for (std::size_t k = std::max(from, label_begin + 1); k < to; ++k) {
                          const std::size_t run = low_half(words[k - 1]);
                          const auto next = static_cast<std::int32_t>(low_half(words[k]));
                          if (next < -1 - next_same_run_[run]) next_same_run_[run] = next;
                        }
                      });
  });
  for_each_share(threads, stretches, [&](std::size_t begin, std::size_t end) {
    for (std::size_t run = begin; run < end; ++run)
      next_same_run_[run] = std::max(next_same_run_[run], kNoRun);
  });
  return true;
}

std::int32_t ListingPlan::run_begin(std::size_t run) const {
  return run == 0 ? 0 : run_ends_[run - 1];
}

void ListingPlan::count_rows_of_sorted_groups(std::size_t threads) {
  const std::vector<std::uint64_t> counts = on_each_share(
      threads, Stretches(run_ends_.size(), threads), [&](std::size_t begin, std::size_t end) {
        std::uint64_t rows = 0;
        for_each_group_starting_in(begin, end,
                                   [&](std::size_t g, std::size_t first_run, std::size_t end_run) {
                                     if (!linked_by_looking_ahead(first_run, end_run))
                                       rows += count_group_rows(g, first_run);
                                   });
        return rows;
      });
  for (const std::uint64_t rows : counts) size_ += rows;
}

std::uint64_t ListingPlan::link_one_or_two_runs(std::size_t group, std::size_t first_run,
                                                std::size_t end_run) {
  // Neighbouring runs differ in label, so neither run links to another and
  // only the first run's positions pair, with the second's. Written without
  // a branch on the number of runs, which varies at random from group to
  // group: with one run, the first is the last and pairs with nothing.
  const std::int32_t group_begin = group == 0 ? 0 : group_ends_[group - 1];
  const std::int32_t group_end = group_ends_[group];
  const std::int32_t first_end = run_ends_[first_run];
  const std::size_t last_run = end_run - 1;
  next_same_run_[first_run] = kNoRun;
  next_same_run_[last_run] = kNoRun;
  rows_per_position_[first_run] = group_end - first_end;
  rows_per_position_[last_run] = 0;
  return static_cast<std::uint64_t>(first_end - group_begin) *
         static_cast<std::uint64_t>(group_end - first_end);
}

std::uint64_t ListingPlan::count_group_rows(std::size_t group, std::size_t first_run) {
  const std::int32_t group_end = group_ends_[group];
  std::uint64_t rows = 0;
  // Backwards, so that the later runs of a label are already counted: a
  // position pairs with every later position of its group except those of
  // its own run and of the later runs that share its label.
  for (std::size_t run = static_cast<std::size_t>(group_run_ends_[group]); run-- > first_run;) {
    std::int32_t same_label_after = 0;
    const std::int32_t same = next_same_run_[run];
    if (same != kNoRun) {
      const auto s = static_cast<std::size_t>(same);
      const std::int32_t same_after_s = group_end - run_ends_[s] - rows_per_position_[s];
      same_label_after = run_ends_[s] - run_begin(s) + same_after_s;
    }
    rows_per_position_[run] = group_end - run_ends_[run] - same_label_after;
    rows += static_cast<std::uint64_t>(run_ends_[run] - run_begin(run)) *
            static_cast<std::uint64_t>(rows_per_position_[run]);
  }
  return rows;
}

}  // namespace kelto
