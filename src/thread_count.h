// How many threads a listing uses, by the conventions R packages share.
#ifndef KELTO_THREAD_COUNT_H
#define KELTO_THREAD_COUNT_H

#include <cstddef>
#include <cstdint>

namespace kelto {

// The cores this process may run on (its CPU affinity where the system
// tells it), at least 1.
std::size_t available_cores();

// The default: the available cores, at most OMP_NUM_THREADS and
// OMP_THREAD_LIMIT where they are set, and at most 2 under R CMD check
// (_R_CHECK_LIMIT_CORES_ set to anything but "false").
std::size_t default_thread_count();

// `requested` threads, at most the available cores, as data.table's
// setDTthreads() caps them, and at most OMP_THREAD_LIMIT where it is set:
// the limits that a process-wide setting does not override. At least 1.
std::size_t requested_thread_count(std::uint64_t requested);

}  // namespace kelto

#endif
