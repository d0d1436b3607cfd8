#include "host_calls.h"

#include <cstddef>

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

struct NamedDoubles {
  std::initializer_list<const char*> names;
  std::initializer_list<double> values;
};

SEXP named_doubles_callback(void* data) {
  const auto* spec = static_cast<const NamedDoubles*>(data);
  const auto size = static_cast<R_xlen_t>(spec->values.size());
  SEXP values = PROTECT(Rf_allocVector(REALSXP, size));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, size));
  R_xlen_t i = 0;
  for (const double value : spec->values) REAL(values)[i++] = value;
  i = 0;
  for (const char* name : spec->names) SET_STRING_ELT(names, i++, Rf_mkChar(name));
  Rf_setAttrib(values, R_NamesSymbol, names);
  UNPROTECT(2);
  return values;
}

}  // namespace

SEXP coerce_to_integer(SEXP x) { return Rcpp::unwindProtect(&coerce_callback, x); }

void materialize(SEXP x) { Rcpp::unwindProtect(&materialize_callback, x); }

void warn(const char* message) {
  Rcpp::unwindProtect(&warn_callback, const_cast<char*>(message));
}

SEXP allocate_integer_matrix(int rows, int cols) {
  MatrixShape shape{rows, cols};
  return Rcpp::unwindProtect(&matrix_callback, &shape);
}

SEXP named_doubles(std::initializer_list<const char*> names,
                   std::initializer_list<double> values) {
  NamedDoubles spec{names, values};
  return Rcpp::unwindProtect(&named_doubles_callback, &spec);
}

}  // namespace host
}  // namespace kelto
