// Union-find over the items, then one pass that numbers the components.
#include "components.h"

#include <algorithm>

#include "allocation.h"
#include "interruption.h"
#include "prefetch.h"

namespace kelto {

namespace {

// Links or items between two polls for Ctrl-C: some milliseconds of finds
// that miss the cache at every step.
constexpr std::size_t kStepsPerPoll = std::size_t{1} << 16;

}  // namespace

DisjointSets::DisjointSets(std::size_t size) : parent_or_size_(size, -1) {}

std::int32_t DisjointSets::find(std::int32_t item) {
  while (entry(item) >= 0) {
    const std::int32_t up = entry(item);
    // Halving: the item skips to its grandparent, and so does the walk.
    if (entry(up) >= 0) entry(item) = entry(up);
    item = entry(item);
  }
  return item;
}

void DisjointSets::unite(std::int32_t p, std::int32_t q) {
  p = find(p);
  q = find(q);
  if (p == q) return;
  // Sizes are stored negated: the larger set has the smaller entry.
  if (entry(p) > entry(q)) std::swap(p, q);
  entry(p) += entry(q);
  entry(q) = p;
}

void DisjointSets::prefetch(std::int32_t item) const {
  kelto::prefetch(&parent_or_size_[static_cast<std::size_t>(item)]);
}

void label_components(std::size_t items, const std::int32_t* first, const std::int32_t* second,
                      std::size_t links, std::int32_t base, std::int32_t* labels) {
  const std::uint64_t bytes = sizeof(std::int32_t) * std::uint64_t{items};
  with_memory_for(bytes, "components", items, [&] {
    DisjointSets sets(items);
    for (std::size_t block = 0; block < links; block += kStepsPerPoll) {
      poll_interrupt();
      const std::size_t end = std::min(links, block + kStepsPerPoll);
      for_each_prefetching(
          block, end,
          [&](std::size_t k) {
            sets.prefetch(first[k] - base);
            sets.prefetch(second[k] - base);
          },
          [&](std::size_t k) { sets.unite(first[k] - base, second[k] - base); });
    }
    // A representative's label waits in its own place of `labels`, 0 until
    // the first item of its component is met, at or before its own turn;
    // no other place is written before its turn.
    std::fill(labels, labels + items, 0);
    std::int32_t next = 0;
    for (std::size_t i = 0; i < items; ++i) {
      if (i % kStepsPerPoll == 0) poll_interrupt();
      std::int32_t& component = labels[sets.find(static_cast<std::int32_t>(i))];
      if (component == 0) component = ++next;
      labels[i] = component;
    }
  });
}

}  // namespace kelto
