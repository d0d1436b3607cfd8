#include "unwind_protected.h"

namespace kelto {
namespace unwind_protected {

namespace {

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
  return hold<Rcpp::IntegerMatrix>(
      Rcpp::unwindProtect([rows, cols] { return Rf_allocMatrix(INTSXP, rows, cols); }));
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
