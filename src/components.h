// Connected components of the graph that links between items make: the
// labelling under which two items share a label exactly when a chain of
// links joins them.
#ifndef KELTO_COMPONENTS_H
#define KELTO_COMPONENTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelto {

// A disjoint-set forest over items 0, ..., size - 1: union by size, and path
// halving on every find, so that a sequence of m operations costs
// O(m alpha(m)), in effect linear. One array holds the parent of every item,
// or, for a representative, minus the size of its set: one cache miss per
// step of a find, where random links miss at nearly every step.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t size);

  // The representative of the set of `item`.
  std::int32_t find(std::int32_t item);
  // Joins the sets of `p` and `q`.
  void unite(std::int32_t p, std::int32_t q);
  // Brings the entry of `item` towards the cache ahead of a find.
  void prefetch(std::int32_t item) const;

 private:
  std::int32_t& entry(std::int32_t item) { return parent_or_size_[static_cast<std::size_t>(item)]; }

  std::vector<std::int32_t> parent_or_size_;
};

// Writes to labels[i], for every item i < items, the number of its
// component: 1 for the component of item 0, then 2, 3, ... in the order in
// which each component's first item comes. Link k joins the items at
// positions first[k] and second[k], counted from `base` (0 or 1, for
// positions from R) and below items + base (the caller checks them);
// repeated links and links of an item to itself change nothing. Calls
// poll_interrupt() between blocks of links and of items.
void label_components(std::size_t items, const std::int32_t* first, const std::int32_t* second,
                      std::size_t links, std::int32_t base, std::int32_t* labels);

}  // namespace kelto

#endif
