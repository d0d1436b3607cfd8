// Calls into R that can leave by a long jump (an error, a warning turned
// into one, or Ctrl-C), run under R's unwind protection: if R jumps, the C++
// stack is unwound first and the jump is resumed by the error bracket of the
// routine. Each polls for Ctrl-C first (poll_interrupt()), so that a Ctrl-C
// pressed during the work leaves by an exception too.
#ifndef KELTO_UNWIND_PROTECTED_H
#define KELTO_UNWIND_PROTECTED_H

#include <Rcpp.h>

#include <initializer_list>
#include <vector>

namespace kelto {
namespace unwind_protected {

// Rf_coerceVector(x, INTSXP), with R's own coercion warnings.
Rcpp::IntegerVector coerce_to_integer(SEXP x);

// The elements of an atomic vector, or the strings of a character vector,
// where they are stored. An ALTREP vector is expanded into memory first,
// which allocates; a character vector's deferred strings are made in
// chunks, polling for Ctrl-C before each, as making each takes a
// microsecond.
const void* elements(SEXP x);

// Rf_warning("%s", message).
void warn(const char* message);

// An uninitialised integer vector, to be filled from start to end.
Rcpp::IntegerVector allocate_integers(R_xlen_t size);

// An uninitialised double vector, to be filled from start to end.
Rcpp::NumericVector allocate_doubles(R_xlen_t size);

// A list of `values` (kept alive by their handles) under `names`.
Rcpp::List named_list(std::initializer_list<const char*> names, std::initializer_list<SEXP> values);

// An uninitialised integer matrix with its "dim" attribute, to be filled
// from start to end.
Rcpp::IntegerMatrix allocate_integer_matrix(int rows, int cols);

// An uninitialised double matrix with its "dim" attribute.
Rcpp::NumericMatrix allocate_double_matrix(int rows, int cols);

// The same as allocate_integer_matrix(), but returned unprotected and referred to by nothing, for
// the caller to protect at once. Unwind protection keeps the value its callback returns in its
// token, which R counts as a reference, and a matrix that R believes shared cannot be written over
// in place by the next call.
SEXP unshared_integer_matrix(int rows, int cols);

// The UTF-8 spellings of `strings` (CHARSXPs) as a character vector, which
// keeps them alive; made in chunks, polling for Ctrl-C before each.
Rcpp::CharacterVector utf8_spellings(const std::vector<SEXP>& strings);

// Calls the R function `function` with no arguments, for its effects.
void call(SEXP function);

// Strings (CHARSXPs) made with Rf_mkCharCE() from each of `spellings` in
// the encoding of the same place in `encodings`, as a character vector.
Rcpp::CharacterVector strings_in_encodings(const std::vector<const char*>& spellings,
                                           const std::vector<cetype_t>& encodings);

// The value of getOption(name), or R_NilValue.
SEXP option(const char* name);

// An external pointer to `object`, tagged with the symbol `tag`, which R
// hands to `finalize` when it collects the pointer unless it was cleared
// before.
Rcpp::RObject external_pointer(void* object, const char* tag, R_CFinalizer_t finalize);

// Length-one vectors.
Rcpp::NumericVector scalar_double(double value);
Rcpp::IntegerVector scalar_integer(int value);

// A double vector with names.
Rcpp::NumericVector named_doubles(std::initializer_list<const char*> names,
                                  std::initializer_list<double> values);

}  // namespace unwind_protected
}  // namespace kelto

#endif
