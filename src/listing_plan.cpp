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
    count_rows();
  });
}

std::uint64_t ListingPlan::bytes_for(std::uint64_t items) {
  // Positions, the gathered compared labels, and per run (at most one per
  // item) its end, label, link and row count.
  return std::max(grouping_bytes(items), items * 7 * sizeof(std::int32_t));
}

std::vector<std::int32_t> ListingPlan::cut_runs(LabelSpan compared, std::size_t threads) {
  const std::size_t size = positions_.size();
  std::vector<std::int32_t> labels(size);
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
  std::vector<std::int32_t> run_labels;
  run_ends_.reserve(size);
  run_labels.reserve(size);
  group_run_ends_.reserve(group_ends_.size());
  std::size_t begin = 0;
  for (const std::int32_t group_end : group_ends_) {
    const auto end = static_cast<std::size_t>(group_end);
    for (std::size_t k = begin + 1; k < end; ++k) {
      if (labels[k] != labels[k - 1]) {
        run_ends_.push_back(static_cast<std::int32_t>(k));
        run_labels.push_back(labels[k - 1]);
      }
    }
    run_ends_.push_back(group_end);
    run_labels.push_back(labels[end - 1]);
    group_run_ends_.push_back(static_cast<std::int32_t>(run_ends_.size()));
    begin = end;
  }
  return run_labels;
}

void ListingPlan::link_same_label_runs(const std::vector<std::int32_t>& run_labels) {
  next_same_run_.assign(run_ends_.size(), kNoRun);
  // Neighbouring runs always differ, so only groups of three or more runs
  // can repeat a label; only their labels need numbering.
  std::vector<std::int32_t> repeatable;
  std::size_t run_begin = 0;
  for (const std::int32_t run_end : group_run_ends_) {
    if (run_end - static_cast<std::int32_t>(run_begin) >= 3) {
      repeatable.insert(repeatable.end(), run_labels.begin() + static_cast<std::ptrdiff_t>(run_begin),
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

void ListingPlan::count_rows() {
  rows_per_position_.resize(run_ends_.size());
  std::size_t run_begin_of_group = 0;
  for (std::size_t g = 0; g < group_ends_.size(); ++g) {
    const std::int32_t group_end = group_ends_[g];
    const auto run_end_of_group = static_cast<std::size_t>(group_run_ends_[g]);
    // Backwards, so that the later runs of a label are already counted: a
    // position pairs with every later position of its group except those of
    // its own run and of the later runs that share its label.
    for (std::size_t run = run_end_of_group; run-- > run_begin_of_group;) {
      std::int32_t same_label_after = 0;
      const std::int32_t same = next_same_run_[run];
      if (same != kNoRun) {
        const auto s = static_cast<std::size_t>(same);
        const std::int32_t same_after_s = group_end - run_ends_[s] - rows_per_position_[s];
        same_label_after = run_ends_[s] - run_begin(s) + same_after_s;
      }
      rows_per_position_[run] = group_end - run_ends_[run] - same_label_after;
      size_ += static_cast<std::uint64_t>(run_ends_[run] - run_begin(run)) *
               static_cast<std::uint64_t>(rows_per_position_[run]);
    }
    run_begin_of_group = run_end_of_group;
  }
}

}  // namespace kelto
