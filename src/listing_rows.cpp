// ListingPlan's row index and writing: a listing's rows, whole or any range
// of them, in group order or in position order.
#include <algorithm>
#include <stdexcept>

#include "allocation.h"
#include "interruption.h"
#include "listing_plan.h"
#include "parallel.h"
#include "radix.h"

namespace kelto {

namespace {

constexpr std::int32_t kNoRun = -1;
constexpr std::int32_t kNoSlot = -1;

std::int32_t* copy_shifted(const std::int32_t* begin, const std::int32_t* end, std::int32_t* out,
                           std::int32_t offset) {
  if (offset == 0) return std::copy(begin, end, out);
  return std::transform(begin, end, out, [offset](std::int32_t p) { return p + offset; });
}

// The entry of an ascending table of first rows whose rows hold `row`.
template <typename FirstRows>
std::size_t entry_holding(const FirstRows& first_rows, std::uint64_t row) {
  const auto after = std::upper_bound(first_rows.begin(), first_rows.end(), row);
  return static_cast<std::size_t>(after - first_rows.begin()) - 1;
}

// Sizes `starts` to `items` + 1 entries and sets starts[i] to value(0) + ...
// + value(i - 1), on up to `threads` threads.
template <typename T, typename Value>
void fill_starts(LargeVector<T>& starts, std::size_t items, Value&& value, std::size_t threads) {
  starts.resize(items + 1);
  starts[0] = 0;
  running_sums(threads, items, value, starts.data() + 1);
}

// Listings of at most one row per this many items sort their rows by first
// position: a few passes over the rows, where the index of rows per
// position costs random reads over every item, building it and writing.
// The rows and the sort's scratch then take no more memory than that index.
constexpr std::uint64_t kItemsPerSortedRow = 2;

}  // namespace

void ListingPlan::write(std::int32_t* first, std::int32_t* second) const {
  write_group_order({0, 0, 0, 0}, size_, first, second, 0);
}

void ListingPlan::index_rows(RowOrder order, std::size_t threads) {
  const std::uint64_t items = positions_.size();
  // Per run a first row, a slot, a chain end and a position count; per
  // position a first row and a run.
  const std::uint64_t bytes = items * (order == RowOrder::group ? 24 : 40);
  const ReuseFreedArrays reuse(threads);
  with_memory_for(bytes, "row index of the listing", items, [&] {
    if (order == RowOrder::position && size_ * kItemsPerSortedRow <= items) {
      sort_rows_by_position(threads);
      return;
    }
    index_same_label_runs(threads);
    poll_interrupt();
    if (order == RowOrder::group) {
      index_group_order(threads);
    } else {
      index_position_order(threads);
    }
  });
}

std::size_t ListingPlan::first_run_of_group_from(std::size_t run) const {
  if (run == 0) return 0;
  // The group that ends at or after `run`; the next one starts at its end.
  return static_cast<std::size_t>(*std::lower_bound(group_run_ends_.begin(), group_run_ends_.end(),
                                                    static_cast<std::int32_t>(run)));
}

void ListingPlan::index_group_order(std::size_t threads) {
  const std::size_t runs = run_ends_.size();
  const auto rows_of = [&](std::size_t run) {
    const auto run_size = static_cast<std::uint64_t>(run_ends_[run] - run_begin(run));
    return run_size * static_cast<std::uint64_t>(rows_per_position_[run]);
  };
  fill_starts(run_first_rows_, runs, rows_of, threads);
}

void ListingPlan::index_position_order(std::size_t threads) {
  const std::size_t runs = run_ends_.size();
  const std::size_t items = positions_.size();
  run_of_position_.resize(items);
  run_group_ends_.resize(runs);
  // Every position is in one run, so the stretches of runs write apart.
  for_each_share(threads, runs, [&](std::size_t begin, std::size_t end) {
    auto group =
        static_cast<std::size_t>(std::upper_bound(group_run_ends_.begin(), group_run_ends_.end(),
                                                  static_cast<std::int32_t>(begin)) -
                                 group_run_ends_.begin());
    for (std::size_t run = begin; run < end; ++run) {
      if (run == static_cast<std::size_t>(group_run_ends_[group])) ++group;
      run_group_ends_[run] = group_ends_[group];
      for (std::int32_t k = run_begin(run); k < run_ends_[run]; ++k) {
        run_of_position_[static_cast<std::size_t>(positions_[static_cast<std::size_t>(k)])] =
            static_cast<std::int32_t>(run);
      }
    }
  });
  const auto rows_at = [&](std::size_t p) {
    return static_cast<std::uint64_t>(
        rows_per_position_[static_cast<std::size_t>(run_of_position_[p])]);
  };
  fill_starts(position_first_rows_, items, rows_at, threads);
}

void ListingPlan::sort_rows_by_position(std::size_t threads) {
  if (rows_sorted_) return;
  // Each stretch of groups writes its rows in group order as (first,
  // second) words after those of the stretches before it: starting at a
  // group, no row index is needed to find where a stretch begins.
  const Stretches stretches(group_ends_.size(), threads);
  const auto runs_of = [&](std::size_t begin, std::size_t end) {
    return std::make_pair(
        begin == 0 ? std::size_t{0} : static_cast<std::size_t>(group_run_ends_[begin - 1]),
        end == 0 ? std::size_t{0} : static_cast<std::size_t>(group_run_ends_[end - 1]));
  };
  count_then_write(
      threads, stretches,
      [&](std::size_t begin, std::size_t end) {
        const auto [first_run, end_run] = runs_of(begin, end);
        std::size_t rows = 0;
        for (std::size_t run = first_run; run < end_run; ++run) {
          rows += static_cast<std::size_t>(run_ends_[run] - run_begin(run)) *
                  static_cast<std::size_t>(rows_per_position_[run]);
        }
        return rows;
      },
      [&](std::size_t rows) { rows_by_position_.resize(rows); },
      [&](std::size_t begin, std::size_t end, std::size_t at) {
        write_group_words(begin, end, rows_by_position_.data() + at);
      });
  poll_interrupt();
  // Rows of one first position all come from its group, in ascending order
  // of the second, which the stable sort keeps.
  LargeVector<std::uint64_t> scratch;
  sort_by_high_half(rows_by_position_, scratch, bit_width(positions_.size() - 1), threads);
  rows_sorted_ = true;
}

void ListingPlan::write_group_words(std::size_t begin_group, std::size_t end_group,
                                    std::uint64_t* out) const {
  // Every position of a run pairs with the same targets: found once per run.
  std::vector<std::int32_t> targets;
  std::size_t run =
      begin_group == 0 ? 0 : static_cast<std::size_t>(group_run_ends_[begin_group - 1]);
  for (std::size_t group = begin_group; group < end_group; ++group) {
    const auto end_run = static_cast<std::size_t>(group_run_ends_[group]);
    for (; run < end_run; ++run) {
      const auto per_position = static_cast<std::size_t>(rows_per_position_[run]);
      if (per_position == 0) continue;
      // Without a later run of its label in the group, a run's targets are
      // the positions that follow it, read in place.
      const std::int32_t* first_target = positions_.data() + run_ends_[run];
      if (next_same_run_[run] != kNoRun) {
        targets.resize(per_position);
        write_targets(run, group_ends_[group], 0, per_position, targets.data(), 0);
        first_target = targets.data();
      }
      const std::int32_t* const end_target = first_target + per_position;
      for (std::int32_t k = run_begin(run); k < run_ends_[run]; ++k) {
        const auto first = static_cast<std::uint32_t>(positions_[static_cast<std::size_t>(k)]);
        for (const std::int32_t* second = first_target; second != end_target; ++second)
          *out++ = pack_word(first, static_cast<std::uint32_t>(*second));
      }
    }
  }
}

void ListingPlan::index_same_label_runs(std::size_t threads) {
  if (!chain_slot_of_run_.empty() || run_ends_.empty()) return;
  const std::size_t runs = run_ends_.size();
  // A chain of same-label runs stays in its group, so each stretch of runs
  // takes the groups that begin in it: it counts the runs of its chains,
  // then lays them out from where the earlier stretches' end, as one pass
  // from the first run to the last would.
  LargeVector<std::uint8_t> has_earlier(runs);
  chain_slot_of_run_.resize(runs);
  const std::size_t slots = count_then_write(
      threads, Stretches(runs, threads),
      [&](std::size_t begin, std::size_t end) {
        begin = first_run_of_group_from(begin);
        end = first_run_of_group_from(end);
        std::fill(has_earlier.begin() + static_cast<std::ptrdiff_t>(begin),
                  has_earlier.begin() + static_cast<std::ptrdiff_t>(end), 0);
        for (std::size_t run = begin; run < end; ++run) {
          const std::int32_t next = next_same_run_[run];
          if (next != kNoRun) has_earlier[static_cast<std::size_t>(next)] = 1;
        }
        std::size_t in_chains = 0;
        for (std::size_t run = begin; run < end; ++run)
          in_chains += has_earlier[run] != 0 || next_same_run_[run] != kNoRun;
        return in_chains;
      },
      [&](std::size_t total) {
        chain_runs_.resize(total);
        chain_ends_.resize(total);
      },
      [&](std::size_t begin, std::size_t end, std::size_t slot) {
        end = first_run_of_group_from(end);
        for (std::size_t head = first_run_of_group_from(begin); head < end; ++head) {
          // The later runs of a chain get their slots from its head.
          if (has_earlier[head] != 0) continue;
          if (next_same_run_[head] == kNoRun) {
            chain_slot_of_run_[head] = kNoSlot;
            continue;
          }
          const std::size_t chain_begin = slot;
          for (std::int32_t run = static_cast<std::int32_t>(head); run != kNoRun;
               run = next_same_run_[static_cast<std::size_t>(run)]) {
            chain_slot_of_run_[static_cast<std::size_t>(run)] = static_cast<std::int32_t>(slot);
            chain_runs_[slot++] = run;
          }
          std::fill(chain_ends_.begin() + static_cast<std::ptrdiff_t>(chain_begin),
                    chain_ends_.begin() + static_cast<std::ptrdiff_t>(slot),
                    static_cast<std::int32_t>(slot));
        }
      });
  const auto positions_in = [&](std::size_t slot) {
    const auto run = static_cast<std::size_t>(chain_runs_[slot]);
    return static_cast<std::int64_t>(run_ends_[run] - run_begin(run));
  };
  fill_starts(chain_positions_before_, slots, positions_in, threads);
}

void ListingPlan::write_targets(std::size_t run, std::int32_t group_end, std::size_t skip,
                                std::size_t count, std::int32_t* out, std::int32_t offset) const {
  // The targets come in gaps between the later runs of the run's own label;
  // find the gap holding target `skip`.
  std::int32_t gap_begin = run_ends_[run];
  std::int32_t next_same = next_same_run_[run];
  if (skip > 0 && next_same != kNoRun) {
    const auto slot = static_cast<std::size_t>(chain_slot_of_run_[run]);
    const auto chain_end = static_cast<std::size_t>(chain_ends_[slot]);
    // Targets before the gap that follows the run in slot s.
    auto targets_before = [&](std::size_t s) {
      const auto r = static_cast<std::size_t>(chain_runs_[s]);
      return static_cast<std::size_t>(
          run_ends_[r] - run_ends_[run] -
          (chain_positions_before_[s + 1] - chain_positions_before_[slot + 1]));
    };
    // The last later run of the label whose following gap starts at or
    // before target `skip`; none when it lies in the first gap.
    std::size_t low = slot + 1;
    std::size_t high = chain_end;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (targets_before(middle) <= skip) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low > slot + 1) {
      const std::size_t s = low - 1;
      const auto r = static_cast<std::size_t>(chain_runs_[s]);
      skip -= targets_before(s);
      gap_begin = run_ends_[r];
      next_same = next_same_run_[r];
    }
  }
  const std::int32_t* const positions = positions_.data();
  for (;;) {
    const std::int32_t gap_end =
        next_same == kNoRun ? group_end : run_begin(static_cast<std::size_t>(next_same));
    const auto available = static_cast<std::size_t>(gap_end - gap_begin);
    if (skip < available) {
      const std::size_t n = std::min(available - skip, count);
      const std::int32_t* from = positions + gap_begin + skip;
      out = copy_shifted(from, from + n, out, offset);
      count -= n;
      skip = 0;
      if (count == 0) return;
    } else {
      skip -= available;
    }
    if (next_same == kNoRun) throw std::logic_error("listing plan: targets past the group's end");
    gap_begin = run_ends_[static_cast<std::size_t>(next_same)];
    next_same = next_same_run_[static_cast<std::size_t>(next_same)];
  }
}

ListingPlan::RowStart ListingPlan::group_order_start(std::uint64_t row) const {
  const std::size_t run = entry_holding(run_first_rows_, row);
  const auto group_after = std::upper_bound(group_run_ends_.begin(), group_run_ends_.end(),
                                            static_cast<std::int32_t>(run));
  const std::uint64_t within = row - run_first_rows_[run];
  const auto rows = static_cast<std::uint64_t>(rows_per_position_[run]);
  return {run, static_cast<std::size_t>(group_after - group_run_ends_.begin()),
          static_cast<std::size_t>(run_begin(run)) + static_cast<std::size_t>(within / rows),
          static_cast<std::size_t>(within % rows)};
}

void ListingPlan::write_group_order(RowStart start, std::uint64_t rows, std::int32_t* first,
                                    std::int32_t* second, std::int32_t offset) const {
  std::uint64_t row = 0;
  std::size_t group = start.group;
  std::size_t k = start.position;
  std::size_t skip = start.target;
  for (std::size_t run = start.run; row < rows; ++run) {
    // Most runs of small groups pair with nothing: passed over at once.
    const auto per_position = static_cast<std::size_t>(rows_per_position_[run]);
    if (per_position == 0) continue;
    if (run > start.run) {
      k = static_cast<std::size_t>(run_begin(run));
      skip = 0;
    }
    while (run >= static_cast<std::size_t>(group_run_ends_[group])) ++group;
    const std::int32_t group_end = group_ends_[group];
    const auto run_end = static_cast<std::size_t>(run_ends_[run]);
    auto write_position = [&](std::size_t skipped, std::size_t count, const std::int32_t* block) {
      if (block != nullptr) {
        std::copy(block, block + count, second + row);
      } else {
        write_targets(run, group_end, skipped, count, second + row, offset);
      }
      std::fill(first + row, first + row + count, positions_[k] + offset);
      row += count;
      ++k;
    };
    if (skip > 0) {
      write_position(skip, std::min<std::uint64_t>(per_position - skip, rows - row), nullptr);
    }
    // Every whole position of a run pairs with the same targets: write them
    // once, then copy the block.
    const std::int32_t* block = nullptr;
    while (k < run_end && row < rows) {
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(per_position, rows - row));
      const std::int32_t* written = second + row;
      write_position(0, count, block);
      if (block == nullptr && count == per_position) block = written;
    }
  }
}

void ListingPlan::write_position_order(std::uint64_t from, std::uint64_t rows, std::int32_t* first,
                                       std::int32_t* second, std::int32_t offset) const {
  if (rows_sorted_) {
    const std::uint64_t* const words = rows_by_position_.data() + from;
    for (std::size_t k = 0; k < rows; ++k) {
      first[k] = static_cast<std::int32_t>(high_half(words[k])) + offset;
      second[k] = static_cast<std::int32_t>(low_half(words[k])) + offset;
    }
    return;
  }
  std::size_t position = entry_holding(position_first_rows_, from);
  auto skip = static_cast<std::size_t>(from - position_first_rows_[position]);
  for (std::uint64_t row = 0; row < rows; ++position, skip = 0) {
    const auto run = static_cast<std::size_t>(run_of_position_[position]);
    const auto per_position = static_cast<std::size_t>(rows_per_position_[run]);
    if (per_position == 0) continue;
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(per_position - skip, rows - row));
    write_targets(run, run_group_ends_[run], skip, count, second + row, offset);
    std::fill(first + row, first + row + count, static_cast<std::int32_t>(position) + offset);
    row += count;
  }
}

void ListingPlan::write_rows(RowOrder order, std::uint64_t from, std::uint64_t to,
                             std::int32_t* first, std::int32_t* second, std::int32_t offset) const {
  if (from > to || to > size_) throw std::out_of_range("listing plan: rows out of range");
  if (from == to) return;
  if (order == RowOrder::group) {
    if (run_first_rows_.empty()) throw std::logic_error("listing plan: rows not indexed");
    write_group_order(group_order_start(from), to - from, first, second, offset);
  } else {
    if (position_first_rows_.empty() && !rows_sorted_) {
      throw std::logic_error("listing plan: rows not indexed");
    }
    write_position_order(from, to - from, first, second, offset);
  }
}

}  // namespace kelto
