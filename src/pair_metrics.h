// Agreement indices of two labellings, computed from their pair counts.
#ifndef KELTO_PAIR_METRICS_H
#define KELTO_PAIR_METRICS_H

#include <optional>

#include "pair_counts.h"

namespace kelto {

// labels_a is the labelling being evaluated and labels_b the reference, so
// `sg` pairs are false positives and `gs` pairs false negatives. The
// indices that are undefined for some counts are empty there; the others
// take the values of their usual limiting cases.
struct PairMetrics {
  std::optional<double> precision;  // both / (both + sg)
  std::optional<double> recall;     // both / (both + gs)
  std::optional<double> f1;         // 2 both / (2 both + gs + sg)
  double rand;                      // 1 with fewer than two items
  double adjusted_rand;             // 1 when no pair is discordant
  double fowlkes_mallows;           // 0 when no pair is together in both
  std::optional<double> jaccard;    // both / (both + gs + sg)
};

PairMetrics pair_metrics(const PairCounts& counts);

}  // namespace kelto

#endif
