#include "pair_counts.h"

#include <stdexcept>
#include <string>

#include "listing_plan.h"

namespace kelto {

PairCounts count_pairs(LabelSpan labels_a, LabelSpan labels_b, std::size_t threads) {
  if (labels_a.size != labels_b.size) {
    throw std::invalid_argument("labels_a and labels_b must have the same length, not " +
                                std::to_string(labels_a.size) + " and " +
                                std::to_string(labels_b.size));
  }
  const auto items = static_cast<std::uint64_t>(labels_a.size);
  const std::uint64_t all = items < 2 ? 0 : items * (items - 1) / 2;
  PairCounts counts{};
  std::uint64_t together_in_b = 0;
  {
    const ListingPlan gs_plan(labels_b, labels_a, GroupOrder::first_appearance, threads);
    counts.gs = gs_plan.size();
    together_in_b = gs_plan.grouped_pairs();
  }
  counts.sg = ListingPlan(labels_a, labels_b, GroupOrder::first_appearance, threads).size();
  counts.both = together_in_b - counts.gs;
  counts.neither = all - counts.both - counts.gs - counts.sg;
  return counts;
}

}  // namespace kelto
