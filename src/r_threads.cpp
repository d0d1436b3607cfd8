#include "r_threads.h"

#include <Rcpp.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "r_integer64.h"
#include "thread_count.h"
#include "unwind_protected.h"

namespace {

// 2^64 as a double: a whole number of threads at least this large asks for
// more than any count.
constexpr double kBeyondAnyCount = 18446744073709551616.0;

// The number of threads that a length-one option asks for, 0 when it asks
// for none that can be.
std::uint64_t requested_threads(SEXP option) {
  if (TYPEOF(option) == INTSXP && !OBJECT(option)) {
    const int value = *static_cast<const int*>(kelto::unwind_protected::elements(option));
    return value == NA_INTEGER || value < 1 ? 0 : static_cast<std::uint64_t>(value);
  }
  if (TYPEOF(option) == REALSXP && (!OBJECT(option) || kelto::is_integer64(option))) {
    const double value = *static_cast<const double*>(kelto::unwind_protected::elements(option));
    if (kelto::is_integer64(option)) {
      const std::int64_t count = kelto::integer64_value(value);
      return count < 1 ? 0 : static_cast<std::uint64_t>(count);
    }
    if (!std::isfinite(value) || value < 1 || value != std::floor(value)) return 0;
    return value >= kBeyondAnyCount ? UINT64_MAX : static_cast<std::uint64_t>(value);
  }
  return 0;
}

// The cores that getOption("mc.cores") allows, which future and the
// parallel package set on their workers; 0 when it is unset or no count.
std::size_t framework_cores() {
  const SEXP option = kelto::unwind_protected::option("mc.cores");
  if (Rf_xlength(option) != 1) return 0;
  const std::uint64_t cores = requested_threads(option);
  return cores > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(cores);
}

}  // namespace

std::size_t listing_threads() {
  const SEXP option = kelto::unwind_protected::option("kelto.threads");
  if (Rf_isNull(option)) return kelto::default_thread_count(framework_cores());
  const std::uint64_t requested = Rf_xlength(option) == 1 ? requested_threads(option) : 0;
  if (requested == 0) {
    throw std::invalid_argument(
        "option kelto.threads must be NULL or a whole number of threads, at least 1");
  }
  return kelto::requested_thread_count(requested);
}
