// The plan of a listing of the pairs of items that share a grouping label but
// differ in the compared labels.
#ifndef KELTO_LISTING_PLAN_H
#define KELTO_LISTING_PLAN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grouping.h"
#include "label_span.h"
#include "large_vector.h"

namespace kelto {

// The two orders in which a listing's rows can be written: groups in the
// planned order, ascending within a group; or sorted by the first position,
// then the second, which no renaming of the labels changes.
enum class RowOrder { group, position };

// The group order a listing in `order` needs: the map's for group order; for
// position order none, as its rows are sorted whatever order the groups take.
inline GroupOrder group_order_for(RowOrder order) {
  return order == RowOrder::group ? GroupOrder::hash_map : GroupOrder::by_label;
}

// Plans the listing in time and memory linear in the number of items:
// within a group the positions are cut into runs of equal compared label, and
// each run is linked to the next run of the same group with the same label,
// so listing visits only pairs that are written.
//
// Positions at or past the end of `compared` compare as NA. The plan is the
// same for every number of `threads` its passes over the items run on.
class ListingPlan {
 public:
  ListingPlan(LabelSpan grouping, LabelSpan compared, GroupOrder order, std::size_t threads = 1);

  // Memory the plan needs at its peak for `items` labels.
  static std::uint64_t bytes_for(std::uint64_t items);

  // Number of discordant pairs.
  std::uint64_t size() const { return size_; }
  // Number of pairs that share a grouping label, discordant or not.
  std::uint64_t grouped_pairs() const { return grouped_pairs_; }

  // Writes the pairs, the smaller position in `first`: groups in the planned
  // order, rows ascending within a group. Each array holds size() elements.
  void write(std::int32_t* first, std::int32_t* second) const;

  // Prepares write_rows() to start at any row of `order`: rows summed over
  // runs or over positions, and the same-label runs of each group side by
  // side. Linear time and memory; the sums over runs run on up to `threads`
  // threads.
  void index_rows(RowOrder order, std::size_t threads = 1);

  // Writes rows [from, to) of the listing in `order`, `offset` added to
  // every position: row from + k goes to first[k] and second[k]. Needs
  // index_rows(order) first; finding row `from` takes O(log n).
  void write_rows(RowOrder order, std::uint64_t from, std::uint64_t to, std::int32_t* first,
                  std::int32_t* second, std::int32_t offset = 0) const;

  // Calls `read(position)` for every read past the end of `compared` that
  // the pair-by-pair algorithm makes: for each pair of a group in row order,
  // the first position, then the second.
  template <typename OnRead>
  void for_each_out_of_range_read(OnRead&& read) const;

 private:
  // The compared label of each grouped position, NA past the end of
  // `compared`.
  LargeVector<std::int32_t> compared_labels(LabelSpan compared, std::size_t threads) const;
  // Cuts the groups into runs of equal `labels`, the compared label of each
  // grouped position; returns each run's label.
  LargeVector<std::int32_t> cut_runs(LargeVector<std::int32_t> labels, std::size_t threads);
  // Links each run to the next of its group with its label, counts the rows
  // of the groups whose runs it links by looking ahead and the grouped pairs
  // of every group; says whether any group's runs were sorted instead,
  // whose rows are left to count.
  bool link_same_label_runs(const LargeVector<std::int32_t>& run_labels, std::size_t threads);
  void count_rows_of_sorted_groups(std::size_t threads);
  // Calls `on_group(group, first_run, end_run)` for each group whose first
  // run is in [begin, end): stretches of runs so split take every group
  // once.
  template <typename OnGroup>
  void for_each_group_starting_in(std::size_t begin, std::size_t end, OnGroup&& on_group) const;
  // Links the runs of `group`, one or two, [first_run, end_run), fills in
  // their row counts and returns the group's rows.
  std::uint64_t link_one_or_two_runs(std::size_t group, std::size_t first_run, std::size_t end_run);
  // Counts the rows of `group`, whose runs start at `first_run`, and fills
  // in the row count of each of its runs.
  std::uint64_t count_group_rows(std::size_t group, std::size_t first_run);
  std::int32_t run_begin(std::size_t run) const;

  // Where a row starts: its run and group, the index in positions_ of its
  // first position, and how many targets of that position come before it.
  struct RowStart {
    std::size_t run;
    std::size_t group;
    std::size_t position;
    std::size_t target;
  };
  RowStart group_order_start(std::uint64_t row) const;
  void write_group_order(RowStart start, std::uint64_t rows, std::int32_t* first,
                         std::int32_t* second, std::int32_t offset) const;
  void write_position_order(std::uint64_t from, std::uint64_t rows, std::int32_t* first,
                            std::int32_t* second, std::int32_t offset) const;
  // Writes `count` targets of `run`, skipping the first `skip`: the later
  // positions of the group outside the runs of the run's own label.
  void write_targets(std::size_t run, std::int32_t group_end, std::size_t skip, std::size_t count,
                     std::int32_t* out, std::int32_t offset) const;
  void index_same_label_runs(std::size_t threads);
  void index_group_order(std::size_t threads);
  void index_position_order(std::size_t threads);
  void sort_rows_by_position(std::size_t threads);
  // Writes the rows of groups [begin_group, end_group) in group order as
  // (first, second) words.
  void write_group_words(std::size_t begin_group, std::size_t end_group, std::uint64_t* out) const;
  // The first run of the first group that starts at or after `run`.
  std::size_t first_run_of_group_from(std::size_t run) const;

  std::uint64_t compared_size_;
  // Positions, grouped, ascending within each group.
  LargeVector<std::int32_t> positions_;
  // Per group, in planned order: end of its positions and of its runs.
  LargeVector<std::int32_t> group_ends_;
  LargeVector<std::int32_t> group_run_ends_;
  // Per run: end of its positions, the next run of the group with the same
  // compared label (or -1), and how many rows each of its positions starts.
  // Filled by the threads, in arrays whose pages they touch first.
  LargeVector<std::int32_t> run_ends_;
  LargeVector<std::int32_t> next_same_run_;
  LargeVector<std::int32_t> rows_per_position_;
  std::uint64_t size_ = 0;
  std::uint64_t grouped_pairs_ = 0;

  // Built by index_rows(). Group order: the first row of each run. Position
  // order: the first row of each position and the run holding it, and each
  // run's group end.
  LargeVector<std::uint64_t> run_first_rows_;
  LargeVector<std::uint64_t> position_first_rows_;
  LargeVector<std::int32_t> run_of_position_;
  LargeVector<std::int32_t> run_group_ends_;
  // Or, for a listing of few rows per item, every row in position order:
  // (first, second) words.
  LargeVector<std::uint64_t> rows_by_position_;
  bool rows_sorted_ = false;
  // Both orders: the runs of every chain of same-label runs (of two or more)
  // side by side, each run's slot there (or -1), the end slot of each
  // slot's chain, and the positions in the slots before each slot.
  LargeVector<std::int32_t> chain_runs_;
  LargeVector<std::int32_t> chain_slot_of_run_;
  LargeVector<std::int32_t> chain_ends_;
  LargeVector<std::int64_t> chain_positions_before_;
};

template <typename OnRead>
void ListingPlan::for_each_out_of_range_read(OnRead&& read) const {
  if (compared_size_ >= positions_.size()) return;
  std::size_t begin = 0;
  for (const std::int32_t group_end : group_ends_) {
    const std::size_t end = static_cast<std::size_t>(group_end);
    // Positions ascend, so those past the end form the tail of the group.
    std::size_t tail = end;
    while (tail > begin && static_cast<std::uint64_t>(positions_[tail - 1]) >= compared_size_)
      --tail;
    if (end - begin >= 2) {
      for (std::size_t i = begin; i < tail; ++i) {
        for (std::size_t j = tail; j < end; ++j) read(positions_[j]);
      }
      for (std::size_t i = tail; i < end; ++i) {
        for (std::size_t j = i + 1; j < end; ++j) {
          read(positions_[i]);
          read(positions_[j]);
        }
      }
    }
    begin = end;
  }
}

}  // namespace kelto

#endif
