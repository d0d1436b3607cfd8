#include "listing_plan.h"

#include <algorithm>

#include "allocation.h"
#include "interruption.h"
#include "parallel.h"
#include "prefetch.h"
#include "radix.h"

namespace kelto {

namespace {

constexpr std::int32_t kNoRun = -1;
constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

std::uint64_t pairs_among(std::uint64_t items) { return items * (items - 1) / 2; }

// Groups of at most this many runs find the next run of each label by
// looking ahead: a few comparisons in memory already in the cache.
constexpr std::size_t kMostRunsScanned = 32;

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
  const ReuseFreedArrays reuse;
  GroupedPositions grouped = group_positions(grouping, order, threads);
  positions_ = std::move(grouped.positions);
  group_ends_ = std::move(grouped.group_ends);
  with_memory_for(bytes_for(grouping.size), "listing plan", grouping.size, [&] {
    LargeVector<std::int32_t> run_labels = cut_runs(compared, threads);
    poll_interrupt();
    link_same_label_runs(run_labels, threads);
    LargeVector<std::int32_t>().swap(run_labels);
    poll_interrupt();
    count_rows(threads);
  });
}

std::uint64_t ListingPlan::bytes_for(std::uint64_t items) {
  // Positions, the gathered compared labels, and per run (at most one per
  // item) its end, label, link and row count: 7 numbers. While the runs of
  // groups of many runs are sorted by label, their words and the sort's
  // scratch take 4 numbers per run in place of the gathered labels.
  return std::max(grouping_bytes(items), items * 10 * sizeof(std::int32_t));
}

LargeVector<std::int32_t> ListingPlan::cut_runs(LabelSpan compared, std::size_t threads) {
  const std::size_t size = positions_.size();
  if (size == 0) return {};
  LargeVector<std::int32_t> labels(size);
  const Stretches stretches(size, threads);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    const std::size_t end = stretches.begin(s + 1);
    for (std::size_t k = stretches.begin(s); k < end; ++k) {
      if (k + kPrefetchDistance < end) {
        const auto ahead = static_cast<std::uint64_t>(positions_[k + kPrefetchDistance]);
        if (ahead < compared.size) prefetch(compared.data + ahead);
      }
      const auto position = static_cast<std::uint64_t>(positions_[k]);
      labels[k] = position < compared.size ? compared.data[position] : kNaLabel;
    }
  });
  // A run ends before position k when k starts a group or its label differs
  // from the one before. Each stretch of positions counts its run ends, then
  // writes them from where the earlier stretches' ends stop, so one group
  // may span several stretches and threads.
  const auto for_each_run_end = [&](std::size_t s, auto&& on_end) {
    const std::size_t end = stretches.begin(s + 1);
    const std::size_t first = std::max<std::size_t>(stretches.begin(s), 1);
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
  std::vector<std::size_t> runs_before(stretches.count() + 1, 0);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::size_t ends = 0;
    for_each_run_end(s, [&](std::size_t, std::size_t) { ++ends; });
    runs_before[s + 1] = ends;
  });
  for (std::size_t s = 0; s < stretches.count(); ++s) runs_before[s + 1] += runs_before[s];
  const std::size_t runs = runs_before.back() + 1;
  run_ends_.resize(runs);
  LargeVector<std::int32_t> run_labels(runs);
  group_run_ends_.resize(group_ends_.size());
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::size_t run = runs_before[s];
    for_each_run_end(s, [&](std::size_t k, std::size_t group) {
      run_ends_[run] = static_cast<std::int32_t>(k);
      run_labels[run] = labels[k - 1];
      ++run;
      if (group != kNoGroup) group_run_ends_[group] = static_cast<std::int32_t>(run);
    });
  });
  run_ends_.back() = static_cast<std::int32_t>(size);
  run_labels.back() = labels[size - 1];
  group_run_ends_.back() = static_cast<std::int32_t>(runs);
  return run_labels;
}

void ListingPlan::link_same_label_runs(const LargeVector<std::int32_t>& run_labels,
                                       std::size_t threads) {
  const std::size_t runs = run_ends_.size();
  next_same_run_.resize(runs);
  if (runs == 0) return;
  // Each stretch of runs links the groups that begin in it. A group of few
  // runs looks ahead from each run. The runs of larger groups are sorted by
  // label as (label, run) words; meanwhile each of their links holds -1 -
  // its group's run end, so that two neighbouring words of one label can
  // tell whether they share a group.
  const Stretches stretches(runs, threads);
  const auto for_each_group = [&](std::size_t s, auto&& on_group) {
    const std::size_t begin = stretches.begin(s);
    std::size_t g = begin == 0
                        ? 0
                        : 1 + static_cast<std::size_t>(
                                  std::lower_bound(group_run_ends_.begin(), group_run_ends_.end(),
                                                   static_cast<std::int32_t>(begin)) -
                                  group_run_ends_.begin());
    std::size_t first_run = g == 0 ? 0 : static_cast<std::size_t>(group_run_ends_[g - 1]);
    for (; first_run < stretches.begin(s + 1); ++g) {
      const auto end_run = static_cast<std::size_t>(group_run_ends_[g]);
      on_group(first_run, end_run);
      first_run = end_run;
    }
  };
  std::vector<std::size_t> words_before(stretches.count() + 1, 0);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::size_t words = 0;
    for_each_group(s, [&](std::size_t first_run, std::size_t end_run) {
      if (end_run - first_run <= kMostRunsScanned) {
        link_by_looking_ahead(run_labels.data(), first_run, end_run, next_same_run_.data());
        return;
      }
      const auto unlinked = -1 - static_cast<std::int32_t>(end_run);
      std::fill(next_same_run_.begin() + static_cast<std::ptrdiff_t>(first_run),
                next_same_run_.begin() + static_cast<std::ptrdiff_t>(end_run), unlinked);
      words += end_run - first_run;
    });
    words_before[s + 1] = words;
  });
  for (std::size_t s = 0; s < stretches.count(); ++s) words_before[s + 1] += words_before[s];
  if (words_before.back() == 0) return;

  const LabelRange range = label_range({run_labels.data(), run_labels.size()}, threads);
  LargeVector<std::uint64_t> words(words_before.back());
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    std::uint64_t* out = words.data() + words_before[s];
    for_each_group(s, [&](std::size_t first_run, std::size_t end_run) {
      if (end_run - first_run <= kMostRunsScanned) return;
      for (std::size_t run = first_run; run < end_run; ++run) {
        const std::uint64_t offset = ordered_bits(run_labels[run]) - range.min;
        *out++ = offset << 32 | run;
      }
    });
  });
  {
    LargeVector<std::uint64_t> scratch;
    radix_sort(words, scratch, 32, bit_width(range.max - range.min), threads);
  }
  // Being stable, the sort keeps a label's runs ascending: each run links to
  // the next one of its label when that one is still in its group.
  const Stretches word_stretches(words.size(), threads);
  run_tasks(threads, word_stretches.count(), [&](std::size_t s) {
    const std::size_t end = std::min(word_stretches.begin(s + 1), words.size() - 1);
    for (std::size_t k = word_stretches.begin(s); k < end; ++k) {
      if (words[k] >> 32 != words[k + 1] >> 32) continue;
      const auto run = static_cast<std::size_t>(words[k] & 0xFFFFFFFFu);
      const auto next = static_cast<std::int32_t>(words[k + 1] & 0xFFFFFFFFu);
      if (next < -1 - next_same_run_[run]) next_same_run_[run] = next;
    }
  });
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    for (std::size_t run = stretches.begin(s); run < stretches.begin(s + 1); ++run)
      next_same_run_[run] = std::max(next_same_run_[run], kNoRun);
  });
}

std::int32_t ListingPlan::run_begin(std::size_t run) const {
  return run == 0 ? 0 : run_ends_[run - 1];
}

void ListingPlan::count_rows(std::size_t threads) {
  rows_per_position_.resize(run_ends_.size());
  // Groups are counted apart, so each stretch of runs takes the groups whose
  // last run falls in it.
  const Stretches stretches(run_ends_.size(), threads);
  const auto first_group = [&](std::size_t s) {
    return static_cast<std::size_t>(
        std::upper_bound(group_run_ends_.begin(), group_run_ends_.end(),
                         static_cast<std::int32_t>(stretches.begin(s))) -
        group_run_ends_.begin());
  };
  // Per stretch, its rows and its pairs that share a group.
  std::vector<std::uint64_t> rows(stretches.count(), 0);
  std::vector<std::uint64_t> pairs(stretches.count(), 0);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    const std::size_t group_stop = first_group(s + 1);
    std::size_t g = first_group(s);
    std::size_t run_begin_of_group = g == 0 ? 0 : static_cast<std::size_t>(group_run_ends_[g - 1]);
    std::int32_t group_begin = g == 0 ? 0 : group_ends_[g - 1];
    // Summed apart from the other threads' sums, which share a cache line.
    std::uint64_t stretch_rows = 0;
    std::uint64_t stretch_pairs = 0;
    for (; g < group_stop; ++g) {
      stretch_rows += count_group_rows(g, run_begin_of_group);
      stretch_pairs += pairs_among(static_cast<std::uint64_t>(group_ends_[g] - group_begin));
      run_begin_of_group = static_cast<std::size_t>(group_run_ends_[g]);
      group_begin = group_ends_[g];
    }
    rows[s] = stretch_rows;
    pairs[s] = stretch_pairs;
  });
  for (std::size_t s = 0; s < stretches.count(); ++s) {
    size_ += rows[s];
    grouped_pairs_ += pairs[s];
  }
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
