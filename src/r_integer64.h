// bit64's integer64 vectors: doubles of class "integer64" whose 64 bits hold
// a signed 64-bit integer, NA as the smallest one.
#ifndef KELTO_R_INTEGER64_H
#define KELTO_R_INTEGER64_H

#include <Rcpp.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace kelto {

constexpr std::int64_t kNaInteger64 = std::numeric_limits<std::int64_t>::min();

// Whether `x` is a double vector of class "integer64". Only the class
// attribute is read, so that no method or S4 lookup runs.
inline bool is_integer64(SEXP x) {
  if (TYPEOF(x) != REALSXP || !OBJECT(x)) return false;
  const SEXP classes = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(classes) != STRSXP || ALTREP(classes)) return false;
  for (R_xlen_t k = 0; k < XLENGTH(classes); ++k) {
    if (std::strcmp(CHAR(STRING_ELT(classes, k)), "integer64") == 0) return true;
  }
  return false;
}

// The 64-bit integer that an element of such a vector holds.
inline std::int64_t integer64_value(double element) {
  std::int64_t value;
  std::memcpy(&value, &element, sizeof value);
  return value;
}

}  // namespace kelto

#endif
