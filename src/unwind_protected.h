// Calls into R that can leave by a long jump (an error, or a warning turned
// into one), run under R's unwind protection: if R jumps, the C++ stack is
// unwound first and the jump is resumed by the error bracket of the routine.
#ifndef KELTO_UNWIND_PROTECTED_H
#define KELTO_UNWIND_PROTECTED_H

#include <Rcpp.h>

#include <initializer_list>

namespace kelto {
namespace unwind_protected {

// Rf_coerceVector(x, INTSXP), with R's own coercion warnings.
Rcpp::IntegerVector coerce_to_integer(SEXP x);

// Expands an ALTREP integer vector into memory, which may allocate.
void materialize(SEXP x);

// Rf_warning("%s", message).
void warn(const char* message);

// An uninitialised integer matrix with its "dim" attribute, to be filled
// from start to end.
Rcpp::IntegerMatrix allocate_integer_matrix(int rows, int cols);

// The value of getOption(name), or R_NilValue.
SEXP option(const char* name);

// An external pointer to `object`, which R hands to `finalize` when it
// collects the pointer unless it was cleared before.
Rcpp::RObject external_pointer(void* object, R_CFinalizer_t finalize);

// A double vector with names.
Rcpp::NumericVector named_doubles(std::initializer_list<const char*> names,
                                  std::initializer_list<double> values);

}  // namespace unwind_protected
}  // namespace kelto

#endif
