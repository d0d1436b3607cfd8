#include "unwind_protected.h"

#include <algorithm>

#include "interruption.h"

namespace kelto {
namespace unwind_protected {

namespace {

// Runs `make` under unwind protection and returns what it returns. R acts
// on a pending Ctrl-C whenever an allocation sets off a garbage collection,
// and leaves by a long jump then; Rcpp allocates the token of the
// protection before the protection begins, so a Ctrl-C pending there would
// jump over every C++ frame. It is taken first, as an exception, in
// routines that poll for Ctrl-C at all.
template <typename Make>
SEXP protected_call(Make make) {
  poll_interrupt();
  return Rcpp::unwindProtect(make);
}

// Runs `calls` under unwind protection.
template <typename Calls>
void run(Calls calls) {
  protected_call([&calls] {
    calls();
    return R_NilValue;
  });
}

// The new object that `make` returns, kept protected until an Rcpp handle
// preserves it.
template <typename Handle, typename Make>
Handle fresh(Make make) {
  const Rcpp::Shield<SEXP> guard(protected_call(make));
  return Handle(static_cast<SEXP>(guard));
}

// calls(from, to) for consecutive chunks [from, to) of [0, size), each under
// unwind protection, polling for Ctrl-C before each.
template <typename Calls>
void in_chunks(R_xlen_t size, Calls calls) {
  constexpr R_xlen_t kChunk = R_xlen_t{1} << 14;
  for (R_xlen_t from = 0; from < size; from += kChunk) {
    const R_xlen_t to = std::min(size, from + kChunk);
    run([&calls, from, to] { calls(from, to); });
  }
}

// A new vector of `type` under `names`, its elements set by `fill(vector)`.
template <typename Handle, typename Fill>
Handle named_vector(SEXPTYPE type, std::initializer_list<const char*> names, Fill fill) {
  return fresh<Handle>([type, names, &fill] {
    const auto size = static_cast<R_xlen_t>(names.size());
    SEXP result = PROTECT(Rf_allocVector(type, size));
    SEXP result_names = PROTECT(Rf_allocVector(STRSXP, size));
    fill(result);
    R_xlen_t i = 0;
    for (const char* name : names) SET_STRING_ELT(result_names, i++, Rf_mkChar(name));
    Rf_setAttrib(result, R_NamesSymbol, result_names);
    UNPROTECT(2);
    return result;
  });
}

}  // namespace

Rcpp::IntegerVector coerce_to_integer(SEXP x) {
  return fresh<Rcpp::IntegerVector>([x] { return Rf_coerceVector(x, INTSXP); });
}

const void* elements(SEXP x) {
  if (!ALTREP(x)) return DATAPTR_RO(x);
  const void* data = nullptr;
  // Expanded already, as a vector of deferred strings is once read whole.
  run([x, &data] { data = DATAPTR_OR_NULL(x); });
  if (data != nullptr) return data;
  if (TYPEOF(x) == STRSXP) {
    // Reading a deferred string makes it and keeps it; the expansion that
    // follows then finds them all made.
    in_chunks(XLENGTH(x), [x](R_xlen_t from, R_xlen_t to) {
      for (R_xlen_t i = from; i < to; ++i) STRING_ELT(x, i);
    });
  }
  run([x, &data] { data = DATAPTR_RO(x); });
  return data;
}

void warn(const char* message) {
  run([message] { Rf_warning("%s", message); });
}

Rcpp::IntegerVector allocate_integers(R_xlen_t size) {
  return fresh<Rcpp::IntegerVector>([size] { return Rf_allocVector(INTSXP, size); });
}

Rcpp::NumericVector allocate_doubles(R_xlen_t size) {
  return fresh<Rcpp::NumericVector>([size] { return Rf_allocVector(REALSXP, size); });
}

Rcpp::IntegerMatrix allocate_integer_matrix(int rows, int cols) {
  return fresh<Rcpp::IntegerMatrix>([rows, cols] { return Rf_allocMatrix(INTSXP, rows, cols); });
}

Rcpp::NumericMatrix allocate_double_matrix(int rows, int cols) {
  return fresh<Rcpp::NumericMatrix>([rows, cols] { return Rf_allocMatrix(REALSXP, rows, cols); });
}

SEXP unshared_integer_matrix(int rows, int cols) {
  // Handed out past the callback, which returns nothing for R to keep.
  SEXP matrix = R_NilValue;
  run([rows, cols, &matrix] { matrix = Rf_allocMatrix(INTSXP, rows, cols); });
  return matrix;
}

Rcpp::CharacterVector utf8_spellings(const std::vector<SEXP>& strings) {
  const auto size = static_cast<R_xlen_t>(strings.size());
  auto spellings = fresh<Rcpp::CharacterVector>([size] { return Rf_allocVector(STRSXP, size); });
  const SEXP target = spellings;
  in_chunks(size, [&strings, target](R_xlen_t from, R_xlen_t to) {
    const void* const scratch = vmaxget();
    for (R_xlen_t k = from; k < to; ++k) {
      const char* spelled = Rf_translateCharUTF8(strings[static_cast<std::size_t>(k)]);
      SET_STRING_ELT(target, k, Rf_mkCharCE(spelled, CE_UTF8));
      vmaxset(scratch);
    }
  });
  return spellings;
}

void call(SEXP function) {
  run([function] {
    SEXP call = PROTECT(Rf_lang1(function));
    Rf_eval(call, R_GlobalEnv);
    UNPROTECT(1);
  });
}

Rcpp::CharacterVector strings_in_encodings(const std::vector<const char*>& spellings,
                                           const std::vector<cetype_t>& encodings) {
  const auto size = static_cast<R_xlen_t>(spellings.size());
  auto strings = fresh<Rcpp::CharacterVector>([size] { return Rf_allocVector(STRSXP, size); });
  const SEXP target = strings;
  run([&spellings, &encodings, target, size] {
    for (R_xlen_t k = 0; k < size; ++k) {
      const auto at = static_cast<std::size_t>(k);
      SET_STRING_ELT(target, k, Rf_mkCharCE(spellings[at], encodings[at]));
    }
  });
  return strings;
}

SEXP option(const char* name) {
  return protected_call([name] { return Rf_GetOption1(Rf_install(name)); });
}

Rcpp::RObject external_pointer(void* object, const char* tag, R_CFinalizer_t finalize) {
  return fresh<Rcpp::RObject>([object, tag, finalize] {
    SEXP pointer = PROTECT(R_MakeExternalPtr(object, Rf_install(tag), R_NilValue));
    R_RegisterCFinalizerEx(pointer, finalize, TRUE);
    UNPROTECT(1);
    return pointer;
  });
}

Rcpp::NumericVector scalar_double(double value) {
  return fresh<Rcpp::NumericVector>([value] { return Rf_ScalarReal(value); });
}

Rcpp::IntegerVector scalar_integer(int value) {
  return fresh<Rcpp::IntegerVector>([value] { return Rf_ScalarInteger(value); });
}

Rcpp::NumericVector named_doubles(std::initializer_list<const char*> names,
                                  std::initializer_list<double> values) {
  return named_vector<Rcpp::NumericVector>(REALSXP, names, [values](SEXP result) {
    R_xlen_t i = 0;
    for (const double value : values) REAL(result)[i++] = value;
  });
}

Rcpp::List named_list(std::initializer_list<const char*> names,
                      std::initializer_list<SEXP> values) {
  return named_vector<Rcpp::List>(VECSXP, names, [values](SEXP result) {
    R_xlen_t i = 0;
    for (const SEXP value : values) SET_VECTOR_ELT(result, i++, value);
  });
}

}  // namespace unwind_protected
}  // namespace kelto
