// The label map and the two pair generators, on Rcpp integer vectors.
#ifndef KELTO_PAIRS_H
#define KELTO_PAIRS_H

#include <Rcpp.h>

#include "label_map.h"

// Groups the positions of `labels` by label.
kelto::LabelMap build_label_map(const Rcpp::IntegerVector& labels);

// Pairs equal in `labels_b` and different in `labels_a`, as a two-column
// matrix of 0-based positions.
Rcpp::IntegerMatrix generate_gs_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b);

// Pairs equal in `labels_a` and different in `labels_b`.
Rcpp::IntegerMatrix generate_sg_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b);

// Counts of pairs equal in both labellings, only in `labels_b`, only in
// `labels_a`, and in neither.
Rcpp::NumericVector pair_counts_int(const Rcpp::IntegerVector& labels_a,
                                    const Rcpp::IntegerVector& labels_b);

#endif
