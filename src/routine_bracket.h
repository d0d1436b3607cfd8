// The error bracket of every .Call routine, as Rcpp's generated glue writes
// it: exceptions become R conditions, a long jump caught by unwind protection
// is resumed, and the random-number scope, where a routine opens one, is
// closed on every way out.
#ifndef KELTO_ROUTINE_BRACKET_H
#define KELTO_ROUTINE_BRACKET_H

#include <Rcpp.h>

#include <type_traits>

namespace kelto {

// Whether a routine opens R's random-number scope. Only the two generator
// routines do, as Rcpp's generated glue would: no routine draws random
// numbers, and the scope saves `.Random.seed`, creating it where there was
// none, which parallel frameworks such as future report as a use of the
// random-number generator on their workers.
enum class RandomNumberScope { none, opened };

// Nothing, in place of Rcpp::RNGScope.
struct NoRandomNumberScope {};

// A protected place for a routine's result, given up on every way out.
class ProtectedResult {
 public:
  ProtectedResult() { PROTECT_WITH_INDEX(value_, &index_); }
  ~ProtectedResult() { UNPROTECT(1); }
  ProtectedResult(const ProtectedResult&) = delete;
  ProtectedResult& operator=(const ProtectedResult&) = delete;

  void set(SEXP value) {
    value_ = value;
    REPROTECT(value, index_);
  }
  SEXP get() const { return value_; }

 private:
  SEXP value_ = R_NilValue;
  PROTECT_INDEX index_;
};

// Runs `body`, which checks and converts the routine's arguments and returns
// its result, inside the bracket. A result held by an Rcpp object is held as
// the generated glue holds it, by a preserving handle, while the
// random-number scope closes. A plain SEXP, which the body must have kept
// protected until it returns, is only protected, so that nothing refers to
// it but the caller's variable once it is returned: such a result can be
// written over in place by a later call. Each routine instantiates its own
// copy, with its own interned "stop" symbol.
template <RandomNumberScope random = RandomNumberScope::none, typename Body>
SEXP in_error_bracket(Body body) {
  using Scope =
      std::conditional_t<random == RandomNumberScope::opened, Rcpp::RNGScope, NoRandomNumberScope>;
  BEGIN_RCPP
  if constexpr (std::is_same_v<decltype(body()), SEXP>) {
    ProtectedResult result;
    {
      [[maybe_unused]] Scope rcpp_rngScope_gen;
      result.set(body());
    }
    return result.get();
  } else {
    Rcpp::RObject rcpp_result_gen;
    [[maybe_unused]] Scope rcpp_rngScope_gen;
    rcpp_result_gen = body();
    return rcpp_result_gen;
  }
  END_RCPP
}

}  // namespace kelto

#endif
