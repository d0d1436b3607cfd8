// The error bracket of every .Call routine, as Rcpp's generated glue writes
// it: exceptions become R conditions, a long jump caught by unwind protection
// is resumed, and the random-number scope is closed on every way out.
#ifndef KELTO_ROUTINE_BRACKET_H
#define KELTO_ROUTINE_BRACKET_H

#include <Rcpp.h>

namespace kelto {

// Runs `body`, which converts the routine's arguments and returns its result
// as an Rcpp object, inside the bracket. Each routine instantiates its own
// copy, with its own interned "stop" symbol.
template <typename Body>
SEXP in_error_bracket(Body body) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  rcpp_result_gen = body();
  return rcpp_result_gen;
  END_RCPP
}

}  // namespace kelto

#endif
