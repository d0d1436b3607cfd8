#include "contingency_counts.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation.h"
#include "label_index.h"
#include "prefetch.h"

namespace kelto {

namespace {

using Ids = std::vector<std::int32_t>;

std::uint64_t pairs_among(std::uint64_t items) { return items < 2 ? 0 : items * (items - 1) / 2; }

struct Numbered {
  Ids ids;
  std::size_t labels;
};

Numbered numbered(LabelSpan labels) {
  LabelIndex index(labels);
  const std::size_t distinct = index.keys().size();
  return {index.release_ids(), distinct};
}

std::vector<std::uint32_t> items_per_id(const Numbered& labelling) {
  std::vector<std::uint32_t> sizes(labelling.labels);
  for (const std::int32_t id : labelling.ids) ++sizes[static_cast<std::size_t>(id)];
  return sizes;
}

std::uint64_t pairs_within(const std::vector<std::uint32_t>& sizes) {
  std::uint64_t pairs = 0;
  for (const std::uint32_t size : sizes) pairs += pairs_among(size);
  return pairs;
}

// A table of every combination of ids stays within a few bytes per item.
bool fits_cell_table(std::size_t labels_a, std::size_t labels_b, std::size_t items) {
  const auto cells = static_cast<std::uint64_t>(labels_a) * labels_b;
  return cells <= std::max<std::uint64_t>(items, 1u << 16);
}

// Each item pairs with the items met before it in its cell.
std::uint64_t pairs_in_cell_table(const Numbered& a, const Numbered& b) {
  std::vector<std::uint32_t> cells(a.labels * b.labels);
  std::uint64_t pairs = 0;
  const std::size_t items = a.ids.size();
  for (std::size_t i = 0; i < items; ++i) {
    pairs += cells[static_cast<std::size_t>(a.ids[i]) * b.labels + static_cast<std::size_t>(b.ids[i])]++;
  }
  return pairs;
}

// Too many combinations for a table: the ids in `b` are sorted by id in `a`
// (a counting sort), and within each group of `a` the items of each id in
// `b` are counted in one slot per id of `b`, claimed afresh by every group.
std::uint64_t pairs_in_groups(const Numbered& a, const std::vector<std::uint32_t>& sizes_a,
                              const Numbered& b) {
  const std::size_t items = a.ids.size();
  std::vector<std::uint32_t> next(a.labels);
  std::uint32_t start = 0;
  for (std::size_t id = 0; id < a.labels; ++id) {
    next[id] = start;
    start += sizes_a[id];
  }
  Ids b_by_a(items);
  for (std::size_t i = 0; i < items; ++i) {
    if (i + kPrefetchDistance < items) prefetch(&next[static_cast<std::size_t>(a.ids[i + kPrefetchDistance])]);
    b_by_a[next[static_cast<std::size_t>(a.ids[i])]++] = b.ids[i];
  }
  struct Slot {
    std::uint32_t group;
    std::uint32_t items;
  };
  std::vector<Slot> slots(b.labels, Slot{UINT32_MAX, 0});
  std::uint64_t pairs = 0;
  std::size_t k = 0;
  for (std::uint32_t group = 0; group < a.labels; ++group) {
    for (const std::size_t end = k + sizes_a[group]; k < end; ++k) {
      if (k + kPrefetchDistance < items) prefetch(&slots[static_cast<std::size_t>(b_by_a[k + kPrefetchDistance])]);
      Slot& slot = slots[static_cast<std::size_t>(b_by_a[k])];
      if (slot.group != group) slot = Slot{group, 0};
      pairs += slot.items++;
    }
  }
  return pairs;
}

}  // namespace

std::uint64_t contingency_bytes(std::uint64_t items) {
  // The ids of both labellings, their numbering tables, and either the cell
  // table or the sorted ids with one slot per label.
  return 28 * items + (1u << 18);
}

PairCounts count_pairs_by_contingency(LabelSpan labels_a, LabelSpan labels_b) {
  if (labels_a.size != labels_b.size) {
    throw std::invalid_argument("labels_a and labels_b must have the same length, not " +
                                std::to_string(labels_a.size) + " and " +
                                std::to_string(labels_b.size));
  }
  const std::size_t items = labels_a.size;
  return with_memory_for(contingency_bytes(items), "contingency", items, [&] {
    const Numbered a = numbered(labels_a);
    const Numbered b = numbered(labels_b);
    const std::vector<std::uint32_t> sizes_a = items_per_id(a);
    const std::uint64_t together_in_a = pairs_within(sizes_a);
    const std::uint64_t together_in_b = pairs_within(items_per_id(b));
    PairCounts counts{};
    counts.both = fits_cell_table(a.labels, b.labels, items) ? pairs_in_cell_table(a, b)
                                                             : pairs_in_groups(a, sizes_a, b);
    counts.sg = together_in_a - counts.both;
    counts.gs = together_in_b - counts.both;
    counts.neither = pairs_among(items) - counts.both - counts.sg - counts.gs;
    return counts;
  });
}

}  // namespace kelto
