// The Rcpp functions, the .Call routines that convert their arguments and
// translate failures into R conditions, and the warnings they raise.
#include "r_binding.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "label_span.h"
#include "listing_plan.h"
#include "pair_counts.h"
#include "routine_bracket.h"
#include "unwind_protected.h"

namespace {

kelto::LabelSpan span_of(const Rcpp::IntegerVector& labels) {
  return {labels.begin(), static_cast<std::size_t>(labels.size())};
}

int checked_row_count(std::uint64_t pairs) {
  constexpr auto kMaxRows = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  if (pairs > kMaxRows) {
    throw std::overflow_error("too many pairs to list: " + std::to_string(pairs) +
                              " pairs, but a pair matrix holds at most " +
                              std::to_string(kMaxRows) +
                              " rows; pair_counts() counts them without listing them");
  }
  return static_cast<int>(pairs);
}

void warn_out_of_bounds(std::int32_t position, R_xlen_t size) {
  char message[96];
  std::snprintf(message, sizeof message,
                "subscript out of bounds (index %" PRId32 " >= vector size %" PRId64 ")", position,
                static_cast<std::int64_t>(size));
  kelto::unwind_protected::warn(message);
}

Rcpp::IntegerMatrix pair_matrix(const Rcpp::IntegerVector& grouping,
                                const Rcpp::IntegerVector& compared) {
  const kelto::ListingPlan plan(span_of(grouping), span_of(compared),
                                kelto::GroupOrder::hash_map);
  const int rows = checked_row_count(plan.size());
  const R_xlen_t compared_size = compared.size();
  plan.for_each_out_of_range_read(
      [compared_size](std::int32_t position) { warn_out_of_bounds(position, compared_size); });
  Rcpp::IntegerMatrix result = kelto::unwind_protected::allocate_integer_matrix(rows, 2);
  int* const first = result.begin();
  plan.write(first, first + rows);
  return result;
}

// Integer vectors (factors included) are used as they are; the other atomic
// types that R can coerce are coerced by R's own rules.
Rcpp::IntegerVector label_argument(SEXP x, const char* name) {
  switch (TYPEOF(x)) {
    case INTSXP:
    case LGLSXP:
    case REALSXP:
    case CPLXSXP:
    case RAWSXP:
      break;
    default:
      throw Rcpp::not_compatible("Not compatible with requested type: [type=%s; target=%s].",
                                 Rf_type2char(TYPEOF(x)), Rf_type2char(INTSXP));
  }
  // Checked before coercion, so that an overlong vector costs nothing.
  kelto::check_item_count(static_cast<std::size_t>(Rf_xlength(x)), name);
  if (TYPEOF(x) != INTSXP) return kelto::unwind_protected::coerce_to_integer(x);
  if (ALTREP(x)) kelto::unwind_protected::materialize(x);
  return Rcpp::IntegerVector(x);
}

template <typename Result, Result (*run)(const Rcpp::IntegerVector&, const Rcpp::IntegerVector&)>
SEXP call_routine(SEXP labels_a_sexp, SEXP labels_b_sexp) {
  return kelto::in_error_bracket([labels_a_sexp, labels_b_sexp] {
    const Rcpp::IntegerVector labels_a = label_argument(labels_a_sexp, "labels_a");
    const Rcpp::IntegerVector labels_b = label_argument(labels_b_sexp, "labels_b");
    return run(labels_a, labels_b);
  });
}

}  // namespace

kelto::LabelMap build_label_map(const Rcpp::IntegerVector& labels) {
  return kelto::map_positions_by_label(labels, static_cast<std::size_t>(labels.size()));
}

Rcpp::IntegerMatrix generate_gs_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b) {
  return pair_matrix(labels_b, labels_a);
}

Rcpp::IntegerMatrix generate_sg_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b) {
  return pair_matrix(labels_a, labels_b);
}

Rcpp::NumericVector pair_counts_int(const Rcpp::IntegerVector& labels_a,
                                    const Rcpp::IntegerVector& labels_b) {
  const kelto::PairCounts counts = kelto::count_pairs(span_of(labels_a), span_of(labels_b));
  return kelto::unwind_protected::named_doubles(
      {"both", "gs", "sg", "neither"},
      {static_cast<double>(counts.both), static_cast<double>(counts.gs),
       static_cast<double>(counts.sg), static_cast<double>(counts.neither)});
}

extern "C" SEXP _kelto_generate_gs_pairs_int(SEXP labels_a, SEXP labels_b) {
  return call_routine<Rcpp::IntegerMatrix, generate_gs_pairs_int>(labels_a, labels_b);
}

extern "C" SEXP _kelto_generate_sg_pairs_int(SEXP labels_a, SEXP labels_b) {
  return call_routine<Rcpp::IntegerMatrix, generate_sg_pairs_int>(labels_a, labels_b);
}

extern "C" SEXP _kelto_pair_counts_int(SEXP labels_a, SEXP labels_b) {
  return call_routine<Rcpp::NumericVector, pair_counts_int>(labels_a, labels_b);
}

// The number of elements of `x` as stored, whatever its length() method
// says. Allocates nothing that can fail but the result.
extern "C" SEXP _kelto_label_count(SEXP x) {
  return Rf_ScalarReal(static_cast<double>(Rf_xlength(x)));
}
