#include "listing_plan.h"

#include <algorithm>

#include "allocation.h"
#include "label_index.h"
#include "parallel.h"
#include "prefetch.h"
#include "radix.h"

namespace kelto {

namespace {

constexpr std::int32_t kNoRun = -1;
constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

std::uint64_t pairs_among(std::uint64_t items) { return items * (items - 1) / 2; }

}  // namespace

ListingPlan::ListingPlan(LabelSpan grouping, LabelSpan compared, GroupOrder order,
                         std::size_t threads)
    : compared_size_(compared.size) {
  check_item_count(grouping.size, "the grouping label vector");
  GroupedPositions grouped = group_positions(grouping, order, threads);
  positions_ = std::move(grouped.positions);
  group_ends_ = std::move(grouped.group_ends);
  std::int32_t begin = 0;
  for (const std::int32_t end : group_ends_) {
    grouped_pairs_ += pairs_among(static_cast<std::uint64_t>(end - begin));
    begin = end;
  }
  with_memory_for(bytes_for(grouping.size), "listing plan", grouping.size, [&] {
    link_same_label_runs(cut_runs(compared, threads));
    count_rows(threads);
  });
}

std::uint64_t ListingPlan::bytes_for(std::uint64_t items) {
  // Positions, the gathered compared labels, and per run (at most one per
  // item) its end, label, link and row count.
  return std::max(grouping_bytes(items), items * 7 * sizeof(std::int32_t));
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

void ListingPlan::link_same_label_runs(const LargeVector<std::int32_t>& run_labels) {
  next_same_run_.assign(run_ends_.size(), kNoRun);
  // Neighbouring runs always differ, so only groups of three or more runs
  // can repeat a label; only their labels need numbering.
  std::vector<std::int32_t> repeatable;
  std::size_t run_begin = 0;
  for (const std::int32_t run_end : group_run_ends_) {
    if (run_end - static_cast<std::int32_t>(run_begin) >= 3) {
      repeatable.insert(repeatable.end(),
                        run_labels.begin() + static_cast<std::ptrdiff_t>(run_begin),
                        run_labels.begin() + run_end);
    }
    run_begin = static_cast<std::size_t>(run_end);
  }
  if (repeatable.empty()) return;

  const LabelIndex index({repeatable.data(), repeatable.size()});
  std::vector<std::int32_t> last_run(index.keys().size(), kNoRun);
  std::vector<std::int32_t> last_group(index.keys().size(), -1);
  std::size_t entry = 0;
  run_begin = 0;
  for (std::size_t g = 0; g < group_run_ends_.size(); ++g) {
    const auto run_end = static_cast<std::size_t>(group_run_ends_[g]);
    if (run_end - run_begin >= 3) {
      for (std::size_t run = run_begin; run < run_end; ++run) {
        const auto id = static_cast<std::size_t>(index.ids()[entry++]);
        if (last_group[id] == static_cast<std::int32_t>(g)) {
          next_same_run_[static_cast<std::size_t>(last_run[id])] = static_cast<std::int32_t>(run);
        }
        last_run[id] = static_cast<std::int32_t>(run);
        last_group[id] = static_cast<std::int32_t>(g);
      }
    }
    run_begin = run_end;
  }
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
  std::vector<std::uint64_t> rows(stretches.count(), 0);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    const std::size_t group_stop = first_group(s + 1);
    std::size_t g = first_group(s);
    std::size_t run_begin_of_group = g == 0 ? 0 : static_cast<std::size_t>(group_run_ends_[g - 1]);
    for (; g < group_stop; ++g) {
      rows[s] += count_group_rows(g, run_begin_of_group);
      run_begin_of_group = static_cast<std::size_t>(group_run_ends_[g]);
    }
  });
  for (const std::uint64_t part : rows) size_ += part;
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
