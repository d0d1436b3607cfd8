#include "grouping.h"

#include "allocation.h"
#include "hash_map_order.h"
#include "label_index.h"
#include "prefetch.h"

namespace kelto {

namespace {

struct GroupIds {
  // Group of each position.
  std::vector<std::int32_t> of_position;
  std::size_t count;
};

// Renumbers groups from first-appearance order into the map's visiting order.
void renumber_into_hash_order(GroupIds& groups, const std::vector<std::int32_t>& keys) {
  const std::vector<std::int32_t> visit = hash_map_iteration_order(keys);
  std::vector<std::int32_t> rank(groups.count);
  for (std::size_t k = 0; k < groups.count; ++k) {
    rank[static_cast<std::size_t>(visit[k])] = static_cast<std::int32_t>(k);
  }
  std::vector<std::int32_t>& ids = groups.of_position;
  const std::size_t size = ids.size();
  for (std::size_t i = 0; i < size; ++i) {
    if (i + kPrefetchDistance < size) {
      prefetch(&rank[static_cast<std::size_t>(ids[i + kPrefetchDistance])]);
    }
    ids[i] = rank[static_cast<std::size_t>(ids[i])];
  }
}

// A counting sort of the positions by group keeps them ascending within.
GroupedPositions counting_sort_by_group(const GroupIds& groups) {
  const std::vector<std::int32_t>& ids = groups.of_position;
  const std::size_t size = ids.size();
  std::vector<std::int32_t> cursor(groups.count, 0);
  for (std::size_t i = 0; i < size; ++i) {
    if (i + kPrefetchDistance < size) {
      prefetch(&cursor[static_cast<std::size_t>(ids[i + kPrefetchDistance])]);
    }
    ++cursor[static_cast<std::size_t>(ids[i])];
  }
  GroupedPositions grouped;
  grouped.group_ends.resize(groups.count);
  std::int32_t end = 0;
  for (std::size_t g = 0; g < groups.count; ++g) {
    const std::int32_t group_size = cursor[g];
    cursor[g] = end;
    end += group_size;
    grouped.group_ends[g] = end;
  }
  grouped.positions.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    if (i + kPrefetchDistance < size) {
      prefetch(&cursor[static_cast<std::size_t>(ids[i + kPrefetchDistance])]);
    }
    const auto slot = static_cast<std::size_t>(cursor[static_cast<std::size_t>(ids[i])]++);
    grouped.positions[slot] = static_cast<std::int32_t>(i);
  }
  return grouped;
}

}  // namespace

std::uint64_t grouping_bytes(std::uint64_t items) {
  // Ids, positions and the label table, each about a word per label, and
  // per group its key, rank and cursor.
  return items * (3 + 3) * sizeof(std::int32_t);
}

GroupedPositions group_positions(LabelSpan labels, GroupOrder order) {
  return with_memory_for(grouping_bytes(labels.size), "grouping", labels.size, [&] {
    LabelIndex index(labels);
    GroupIds groups{index.release_ids(), index.keys().size()};
    if (order == GroupOrder::hash_map) renumber_into_hash_order(groups, index.keys());
    return counting_sort_by_group(groups);
  });
}

}  // namespace kelto
