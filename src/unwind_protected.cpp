#include "unwind_protected.h"

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kelto {
namespace unwind_protected {

namespace {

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

// Keeps a fresh object protected until an Rcpp handle preserves it.
template <typename Handle>
Handle hold(SEXP fresh) {
  const Rcpp::Shield<SEXP> guard(fresh);
  return Handle(fresh);
}

}  // namespace

Rcpp::IntegerVector coerce_to_integer(SEXP x) {
  return hold<Rcpp::IntegerVector>(Rcpp::unwindProtect([x] { return Rf_coerceVector(x, INTSXP); }));
}

void materialize(SEXP x) {
  Rcpp::unwindProtect([x] {
    INTEGER(x);
    return R_NilValue;
  });
}

void warn(const char* message) {
  Rcpp::unwindProtect([message] {
    Rf_warning("%s", message);
    return R_NilValue;
  });
}

Rcpp::IntegerMatrix allocate_integer_matrix(int rows, int cols) {
  auto matrix = hold<Rcpp::IntegerMatrix>(
      Rcpp::unwindProtect([rows, cols] { return Rf_allocMatrix(INTSXP, rows, cols); }));
  advise_sequential_fill(matrix.begin(), static_cast<std::size_t>(rows) *
                                             static_cast<std::size_t>(cols) * sizeof(int));
  return matrix;
}

SEXP option(const char* name) {
  return Rcpp::unwindProtect([name] { return Rf_GetOption1(Rf_install(name)); });
}

Rcpp::RObject external_pointer(void* object, R_CFinalizer_t finalize) {
  return hold<Rcpp::RObject>(Rcpp::unwindProtect([object, finalize] {
    SEXP pointer = PROTECT(R_MakeExternalPtr(object, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(pointer, finalize, TRUE);
    UNPROTECT(1);
    return pointer;
  }));
}

Rcpp::NumericVector named_doubles(std::initializer_list<const char*> names,
                                  std::initializer_list<double> values) {
  return hold<Rcpp::NumericVector>(Rcpp::unwindProtect([names, values] {
    const auto size = static_cast<R_xlen_t>(values.size());
    SEXP result = PROTECT(Rf_allocVector(REALSXP, size));
    SEXP result_names = PROTECT(Rf_allocVector(STRSXP, size));
    R_xlen_t i = 0;
    for (const double value : values) REAL(result)[i++] = value;
    i = 0;
    for (const char* name : names) SET_STRING_ELT(result_names, i++, Rf_mkChar(name));
    Rf_setAttrib(result, R_NamesSymbol, result_names);
    UNPROTECT(2);
    return result;
  }));
}

}  // namespace unwind_protected
}  // namespace kelto
