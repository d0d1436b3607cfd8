// Polling from R's thread while native work runs: for Ctrl-C, and for the
// progress ticker that R may have set for the work.
#ifndef KELTO_R_PROGRESS_H
#define KELTO_R_PROGRESS_H

#include <Rcpp.h>

namespace kelto {

// Takes a pending Ctrl-C as Rcpp's interrupt exception, then calls the
// progress ticker if one is set and its interval has passed since the last
// call. The check of every routine's kelto::InterruptCheck; R's thread only.
void check_user_interrupt();

}  // namespace kelto

// Sets the R function (of no arguments) that check_user_interrupt() calls
// at most once every `interval` seconds, or none for NULL, and returns the
// ticker it replaces, or NULL.
extern "C" SEXP _kelto_set_progress_ticker(SEXP ticker, SEXP interval);

#endif
