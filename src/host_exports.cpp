// The routines R calls through .Call, their registration and the
// conversion of R objects into integer label vectors.
#include <Rcpp.h>
#include <R_ext/Rdynload.h>

#include "host_calls.h"
#include "label_span.h"
#include "pairs.h"

namespace {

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
  if (TYPEOF(x) != INTSXP) return kelto::host::coerce_to_integer(x);
  if (ALTREP(x)) kelto::host::materialize(x);
  return Rcpp::IntegerVector(x);
}

template <typename Result,
          Result (*run)(const Rcpp::IntegerVector&, const Rcpp::IntegerVector&)>
SEXP call_routine(SEXP labels_a_sexp, SEXP labels_b_sexp) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  const Rcpp::IntegerVector labels_a = label_argument(labels_a_sexp, "labels_a");
  const Rcpp::IntegerVector labels_b = label_argument(labels_b_sexp, "labels_b");
  rcpp_result_gen = run(labels_a, labels_b);
  return rcpp_result_gen;
  END_RCPP
}

}  // namespace

extern "C" SEXP _kelto_generate_gs_pairs_int(SEXP labels_a, SEXP labels_b) {
  return call_routine<Rcpp::IntegerMatrix, generate_gs_pairs_int>(labels_a, labels_b);
}

extern "C" SEXP _kelto_generate_sg_pairs_int(SEXP labels_a, SEXP labels_b) {
  return call_routine<Rcpp::IntegerMatrix, generate_sg_pairs_int>(labels_a, labels_b);
}

extern "C" SEXP _kelto_pair_counts_int(SEXP labels_a, SEXP labels_b) {
  return call_routine<Rcpp::NumericVector, pair_counts_int>(labels_a, labels_b);
}

namespace {

// R stores every routine as DL_FUNC; going through void (*)() says that the
// change of function type is intended.
DL_FUNC routine(SEXP (*call)(SEXP, SEXP)) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(call));
}

const R_CallMethodDef kCallRoutines[] = {
    {"_kelto_generate_sg_pairs_int", routine(&_kelto_generate_sg_pairs_int), 2},
    {"_kelto_generate_gs_pairs_int", routine(&_kelto_generate_gs_pairs_int), 2},
    {"_kelto_pair_counts_int", routine(&_kelto_pair_counts_int), 2},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" void R_init_kelto(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, kCallRoutines, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
