#include "host_calls.h"

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kelto {
namespace host {

namespace {

SEXP coerce_callback(void* data) { return Rf_coerceVector(static_cast<SEXP>(data), INTSXP); }

SEXP materialize_callback(void* data) {
  INTEGER(static_cast<SEXP>(data));
  return R_NilValue;
}

SEXP warn_callback(void* data) {
  Rf_warning("%s", static_cast<const char*>(data));
  return R_NilValue;
}

struct MatrixShape {
  int rows;
  int cols;
};

SEXP matrix_callback(void* data) {
  const auto* shape = static_cast<const MatrixShape*>(data);
  return Rf_allocMatrix(INTSXP, shape->rows, shape->cols);
}

// A large result is written once from start to end right after it is
// allocated; on Linux, asking for transparent huge pages there saves most of
// the page faults, which otherwise cost as much as the writing itself.
void advise_sequential_fill(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  if (bytes < 4 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  // Only advice: where the kernel declines, the pages stay small.
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

struct NamedDoubles {
  std::initializer_list<const char*> names;
  std::initializer_list<double> values;
};

SEXP named_doubles_callback(void* data) {
  const auto* request = static_cast<const NamedDoubles*>(data);
  const auto size = static_cast<R_xlen_t>(request->values.size());
  SEXP values = PROTECT(Rf_allocVector(REALSXP, size));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, size));
  R_xlen_t i = 0;
  for (const double value : request->values) REAL(values)[i++] = value;
  i = 0;
  for (const char* name : request->names) SET_STRING_ELT(names, i++, Rf_mkChar(name));
  Rf_setAttrib(values, R_NamesSymbol, names);
  UNPROTECT(2);
  return values;
}

// Keeps a fresh object protected until an Rcpp handle preserves it.
template <typename Handle>
Handle hold(SEXP fresh) {
  const Rcpp::Shield<SEXP> guard(fresh);
  return Handle(fresh);
}

}  // namespace

Rcpp::IntegerVector coerce_to_integer(SEXP x) {
  return hold<Rcpp::IntegerVector>(Rcpp::unwindProtect(&coerce_callback, x));
}

void materialize(SEXP x) { Rcpp::unwindProtect(&materialize_callback, x); }

void warn(const char* message) {
  Rcpp::unwindProtect(&warn_callback, const_cast<char*>(message));
}

Rcpp::IntegerMatrix allocate_integer_matrix(int rows, int cols) {
  MatrixShape shape{rows, cols};
  auto matrix = hold<Rcpp::IntegerMatrix>(Rcpp::unwindProtect(&matrix_callback, &shape));
  advise_sequential_fill(matrix.begin(), static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * sizeof(int));
  return matrix;
}

Rcpp::NumericVector named_doubles(std::initializer_list<const char*> names,
                                  std::initializer_list<double> values) {
  NamedDoubles request{names, values};
  return hold<Rcpp::NumericVector>(Rcpp::unwindProtect(&named_doubles_callback, &request));
}

}  // namespace host
}  // namespace kelto
