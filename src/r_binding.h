// The label map, the two pair generators and the pair counts, on Rcpp
// integer vectors.
#ifndef KELTO_R_BINDING_H
#define KELTO_R_BINDING_H

#include <Rcpp.h>

#include "label_map.h"

// Groups the positions of `labels` by label, in a std::unordered_map. The
// generators do not use it, but their group order is this map's iteration
// order, and the native checks compare the two.
kelto::LabelMap build_label_map(const Rcpp::IntegerVector& labels);

// "gs": pairs together in `labels_b` (the gold standard) and split in
// `labels_a` (the system), as a two-column matrix of 0-based positions.
Rcpp::IntegerMatrix generate_gs_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b);

// "sg": pairs together in `labels_a` (the system) and split in `labels_b`
// (the gold standard).
Rcpp::IntegerMatrix generate_sg_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b);

// Counts of pairs together in both labellings, only in `labels_b` (gs), only
// in `labels_a` (sg), and in neither, for label vectors of any atomic type,
// coded as label_codes() codes them.
Rcpp::NumericVector pair_counts_of_labels(SEXP labels_a, SEXP labels_b);

// precision, recall, f1, rand, adjusted_rand, fowlkes_mallows and jaccard of
// `labels_a` (the system) against `labels_b` (the gold standard), NA where
// undefined.
Rcpp::NumericVector pair_metrics_of_labels(SEXP labels_a, SEXP labels_b);

// entropy_a, entropy_b, joint_entropy, mutual_info and expected_mutual_info
// (natural logarithms) of the contingency table whose non-empty cells hold
// `cells` items and whose clusters of a and b hold `sizes_a` and `sizes_b`:
// plain double vectors of whole numbers with the same total.
Rcpp::NumericVector information_of_counts(SEXP cells, SEXP sizes_a, SEXP sizes_b);

#endif
