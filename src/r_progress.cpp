#include "r_progress.h"

#include <chrono>

#include "routine_bracket.h"
#include "unwind_protected.h"

namespace kelto {

namespace {

using Clock = std::chrono::steady_clock;

// The ticker, kept from the garbage collector by R_PreserveObject(), and
// when to call it next. Only R's thread reads or writes them.
struct ProgressTicker {
  SEXP function = R_NilValue;
  Clock::duration interval{};
  Clock::time_point next_call{};
  bool calling = false;
};

ProgressTicker ticker;

void tick_progress() {
  if (ticker.function == R_NilValue || ticker.calling) return;
  const Clock::time_point now = Clock::now();
  if (now < ticker.next_call) return;
  // The call polls for Ctrl-C first, which comes back here.
  ticker.calling = true;
  try {
    unwind_protected::call(ticker.function);
  } catch (...) {
    ticker.calling = false;
    throw;
  }
  ticker.calling = false;
  ticker.next_call = Clock::now() + ticker.interval;
}

}  // namespace

void check_user_interrupt() {
  Rcpp::checkUserInterrupt();
  tick_progress();
}

}  // namespace kelto

extern "C" SEXP _kelto_set_progress_ticker(SEXP function, SEXP interval) {
  return kelto::in_error_bracket([function, interval] {
    if (function != R_NilValue && !Rf_isFunction(function)) {
      throw std::invalid_argument("ticker must be a function or NULL");
    }
    if (TYPEOF(interval) != REALSXP || XLENGTH(interval) != 1 || !(REAL(interval)[0] >= 0)) {
      throw std::invalid_argument("interval must be a number of seconds");
    }
    using kelto::ticker;
    const SEXP replaced = ticker.function;
    if (function != R_NilValue) R_PreserveObject(function);
    ticker.function = function;
    ticker.interval = std::chrono::duration_cast<kelto::Clock::duration>(
        std::chrono::duration<double>(REAL(interval)[0]));
    ticker.next_call = kelto::Clock::now() + ticker.interval;
    // Handed back to R, which holds it from here on.
    Rcpp::RObject result(replaced);
    if (replaced != R_NilValue) R_ReleaseObject(replaced);
    return result;
  });
}
