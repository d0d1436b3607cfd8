// The number of threads kelto works on, as R's option kelto.threads says.
#ifndef KELTO_R_THREADS_H
#define KELTO_R_THREADS_H

#include <cstddef>

// getOption("kelto.threads"): NULL for the default (kelto::default_thread_count()),
// or a whole number of threads, at least 1, given as a plain integer or
// double or as a bit64::integer64, capped at the cores available
// (kelto::requested_thread_count()). Any other value throws
// std::invalid_argument. To be read on R's main thread before any work
// starts.
std::size_t listing_threads();

#endif
