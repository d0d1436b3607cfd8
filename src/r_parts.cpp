// Parts of label vectors (label_parts(), part = c(i, k)), hashed as
// label_parts.h defines, and listings whose positions are mapped to the
// positions that the caller gives for its items.
#include <Rcpp.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "interruption.h"
#include "key_index.h"
#include "label_parts.h"
#include "label_span.h"
#include "large_vector.h"
#include "parallel.h"
#include "prefetch.h"
#include "r_integer64.h"
#include "r_labels.h"
#include "r_progress.h"
#include "r_threads.h"
#include "routine_bracket.h"
#include "unwind_protected.h"

using kelto::check_user_interrupt;

namespace {

// R's NA_real_: the NaN whose low 32 bits are 1954.
bool is_na_real(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // The low 32 bits decide, so NA is still recognised if its high half, such as the quiet bit, has
  // changed. The isnan() test is needed too, because an ordinary number can have the same low
  // bits.
  return std::isnan(x) && static_cast<std::uint32_t>(bits) == 1954;
}

// NA is itself a NaN, so it is picked out before double_value_hash() sees the number and takes the
// hash that NA has in vectors of the other types.
std::uint64_t double_hash(double x) {
  return is_na_real(x) ? kelto::missing_value_hash() : kelto::double_value_hash(x);
}

// Nothing here checks that Element fits the vector, so callers choose it from TYPEOF: int for
// integer and logical vectors, Rbyte for raw, SEXP for strings.
template <typename Element>
const Element* elements_of(SEXP x) {
  return static_cast<const Element*>(kelto::unwind_protected::elements(x));
}

// sink(i, hash_of(i)) for every item, on up to `threads` threads, stopping
// soon after an interrupt.
template <typename HashOf, typename Sink>
void for_each_item(std::size_t count, std::size_t threads, HashOf hash_of, Sink& sink) {
  kelto::InterruptibleWork work;
  const kelto::Stretches stretches(count, threads);
  work.run_tasks(threads, stretches.count(), [&](std::size_t s) {
    // The sink is called from several threads at once and without a lock. That works because each
    // sink passed in writes to slot i alone and makes no call into R.
    work.for_each(stretches.begin(s), stretches.end(s),
                  [&](std::size_t i) { sink(i, hash_of(i)); });
  });
}

// The hash of each string of `strings` (CHARSXPs), NA_STRING as NA. The
// strings are looked at once on R's thread, ahead of the reads (each is a
// cache miss), and their bytes hashed on the other threads.
std::vector<std::uint64_t> string_hashes(const std::vector<SEXP>& strings, std::size_t threads) {
  // Bytes borrowed from an R string, not copied. A null `data` stands for NA, so the size alone
  // does not tell a missing string.
  struct Bytes {
    const char* data;
    std::size_t size;
  };
  std::vector<Bytes> bytes(strings.size(), Bytes{nullptr, 0});
  std::vector<std::size_t> foreign;
  // This pass runs directly on the calling thread, not through run_tasks(), because it calls into
  // R and appends to `foreign` without a lock.
  kelto::InterruptibleWork look;
  look.for_each(0, strings.size(), [&](std::size_t k) {
    // The bound keeps the look-ahead from reading past the end of `strings` during the last few
    // rounds.
    if (k + kelto::kPrefetchDistance < strings.size()) {
      kelto::prefetch(strings[k + kelto::kPrefetchDistance]);
    }
    const SEXP string = strings[k];
    // NA_STRING is recognised by its address, before its characters are considered, since they
    // spell "NA" like the ordinary string of that name. Its entry keeps the null pointer it
    // started with.
    if (string == NA_STRING) return;
    if (needs_utf8_spelling(string)) {
      foreign.push_back(k);
    } else {
      // LENGTH() of a CHARSXP counts bytes, not characters, which is what the hash needs for
      // multibyte text.
      bytes[k] = {CHAR(string), static_cast<std::size_t>(LENGTH(string))};
    }
  });
  std::vector<SEXP> foreign_strings(foreign.size());
  for (std::size_t f = 0; f < foreign.size(); ++f) foreign_strings[f] = strings[foreign[f]];
  // The spellings stay alive while their bytes are read.
  const Rcpp::CharacterVector spellings = kelto::unwind_protected::utf8_spellings(foreign_strings);
  // spellings[f] belongs to strings[foreign[f]], so each converted string fills the entry that the
  // first pass left null. Skipping this would hash those strings as NA.
  for (std::size_t f = 0; f < foreign.size(); ++f) {
    const SEXP spelling = STRING_ELT(spellings, static_cast<R_xlen_t>(f));
    bytes[foreign[f]] = {CHAR(spelling), static_cast<std::size_t>(LENGTH(spelling))};
  }
  std::vector<std::uint64_t> hashes(strings.size());
  kelto::InterruptibleWork work;
  const kelto::Stretches stretches(strings.size(), threads);
  // By now every pointer and size has been fetched, so the tasks read plain bytes and write to
  // separate slots without calling R.
  work.run_tasks(threads, stretches.count(), [&](std::size_t s) {
    work.for_each(stretches.begin(s), stretches.end(s), [&](std::size_t k) {
      hashes[k] = bytes[k].data == nullptr ? kelto::missing_value_hash()
                                           : kelto::string_hash(bytes[k].data, bytes[k].size);
    });
  });
  return hashes;
}

// Strings are told apart by address first, which reads no string, and only
// the distinct ones are hashed.
template <typename Sink>
void hash_strings(SEXP labels, std::size_t count, std::size_t threads, Sink& sink) {
  const SEXP* const strings = elements_of<SEXP>(labels);
  kelto::LargeVector<std::int32_t> ids(count);
  kelto::KeyList addresses;
  // The ids serve just to look up hashes, so any numbering gives the same result and the cheaper
  // demand IdOrder::any is enough. Labels b, a, b give two addresses and ids 0, 1, 0 or 1, 0, 1,
  // and either way two strings are hashed for three items.
  kelto::number_keys(
      count, [strings](std::size_t i) { return reinterpret_cast<std::uintptr_t>(strings[i]); },
      ids.data(), &addresses, threads, kelto::IdOrder::any);
  std::vector<SEXP> distinct(addresses.size());
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    distinct[k] = reinterpret_cast<SEXP>(static_cast<std::uintptr_t>(addresses[k]));
  }
  // Two objects that spell the same word in latin1 and UTF-8 keep separate ids here, but both are
  // hashed from the UTF-8 bytes and so get equal hashes. No merging step is needed, unlike when
  // labels are coded.
  const std::vector<std::uint64_t> hashes = string_hashes(distinct, threads);
  const std::int32_t* const id = ids.data();
  for_each_item(
      count, threads,
      [&hashes, id](std::size_t i) { return hashes[static_cast<std::size_t>(id[i])]; }, sink);
}

// A factor's codes by their levels' strings; a code that names no level by
// its value.
template <typename Sink>
void hash_factor(SEXP labels, std::size_t count, std::size_t threads, Sink& sink) {
  const SEXP levels = Rf_getAttrib(labels, R_LevelsSymbol);
  std::vector<SEXP> level_strings;
  // Without character levels the list stays empty, and then every code but NA is hashed by its
  // value below.
  if (TYPEOF(levels) == STRSXP) {
    const auto* const elements = elements_of<SEXP>(levels);
    level_strings.assign(elements, elements + Rf_xlength(levels));
  }
  const std::vector<std::uint64_t> level_hashes = string_hashes(level_strings, threads);
  const int* const codes = elements_of<int>(labels);
  const auto level_count = static_cast<std::int64_t>(level_hashes.size());
  for_each_item(
      count, threads,
      [&level_hashes, codes, level_count](std::size_t i) {
        const int code = codes[i];
        // NA_INTEGER is the smallest int, so without this test it would fail the range check and
        // be hashed as a number.
        if (code == NA_INTEGER) return kelto::missing_value_hash();
        // Codes count levels from 1. With three levels, code 3 reads level_hashes[2], while codes
        // 0 and 4 name no level and go on to the integer hash.
        if (code >= 1 && code <= level_count) {
          return level_hashes[static_cast<std::size_t>(code - 1)];
        }
        return kelto::integer_value_hash(code);
      },
      sink);
}

// The hash of every label of an atomic vector, handed to sink(i, hash).
template <typename Sink>
void hash_vector(SEXP labels, std::size_t count, std::size_t threads, Sink& sink) {
  using kelto::integer_value_hash;
  using kelto::missing_value_hash;
  switch (TYPEOF(labels)) {
    case INTSXP:
    case LGLSXP: {
      // Factors are integer vectors underneath, so they must be caught before the codes are read
      // as plain numbers. Hashing their level strings gives a factor the same parts as the
      // character vector it stands for.
      if (Rf_inherits(labels, "factor")) return hash_factor(labels, count, threads, sink);
      const int* const values = elements_of<int>(labels);
      return for_each_item(
          count, threads,
          [values](std::size_t i) {
            // Logical values take this path too, so TRUE hashes as the integer 1 does, and as the
            // raw byte 01 does below.
            return values[i] == NA_INTEGER ? missing_value_hash() : integer_value_hash(values[i]);
          },
          sink);
    }
    case RAWSXP: {
      const Rbyte* const values = elements_of<Rbyte>(labels);
      return for_each_item(
          count, threads, [values](std::size_t i) { return integer_value_hash(values[i]); }, sink);
    }
    case REALSXP: {
      const double* const values = elements_of<double>(labels);
      // The class has to be tested before the elements are taken as doubles, because the bits of
      // an integer64 element mean something else when read as a floating-point number.
      if (kelto::is_integer64(labels)) {
        // bit64's NA is -2^63, whose hash is that of NA.
        return for_each_item(
            count, threads,
            [values](std::size_t i) {
              return integer_value_hash(kelto::integer64_value(values[i]));
            },
            sink);
      }
      return for_each_item(
          count, threads, [values](std::size_t i) { return double_hash(values[i]); }, sink);
    }
    case CPLXSXP: {
      const Rcomplex* const values = elements_of<Rcomplex>(labels);
      return for_each_item(
          count, threads,
          [values](std::size_t i) {
            const Rcomplex z = values[i];
            if (is_na_real(z.r) || is_na_real(z.i)) return missing_value_hash();
            // The chain starts from 2, just as hash_labels() starts from its number of columns. A
            // complex number without an NA part therefore hashes like a row of two double columns
            // holding its parts.
            return kelto::combined_hash(kelto::combined_hash(2, double_hash(z.r)),
                                        double_hash(z.i));
          },
          sink);
    }
    case STRSXP:
      return hash_strings(labels, count, threads, sink);
    default:
      // A list nested as a column, or a NULL, also ends here, since hash_labels() passes its
      // columns on without checking their types.
      throw std::invalid_argument(std::string("labels must be an atomic vector, not of type ") +
                                  Rf_type2char(static_cast<SEXPTYPE>(TYPEOF(labels))));
  }
}

// The number of items of labels or of a list of label columns.
std::size_t item_count(SEXP labels) {
  std::size_t count = 0;
  if (TYPEOF(labels) == VECSXP) {
    // This comes first because the common length is taken from column 0, which an empty list does
    // not have.
    if (Rf_xlength(labels) == 0) throw std::invalid_argument("labels need at least one column");
    count = static_cast<std::size_t>(Rf_xlength(VECTOR_ELT(labels, 0)));
    for (R_xlen_t c = 1; c < Rf_xlength(labels); ++c) {
      if (static_cast<std::size_t>(Rf_xlength(VECTOR_ELT(labels, c))) != count) {
        throw std::invalid_argument("label columns must have the same length");
      }
    }
  } else {
    count = static_cast<std::size_t>(Rf_xlength(labels));
  }
  kelto::check_item_count(count, "labels");
  return count;
}

// The hash of every label, handed to sink(i, hash): of an atomic vector,
// or of a list of columns, whose rows are combinations.
template <typename Sink>
void hash_labels(SEXP labels, std::size_t count, std::size_t threads, Sink sink) {
  // A bare vector's hashes go to the sink unchanged, whereas a list of one column combines them
  // with the column count 1. The same labels may thus fall in different parts in the two forms.
  if (TYPEOF(labels) != VECSXP) return hash_vector(labels, count, threads, sink);
  const auto columns = static_cast<std::uint64_t>(Rf_xlength(labels));
  kelto::LargeVector<std::uint64_t> combined(count);
  std::uint64_t* const so_far = combined.data();
  // Each row starts from the number of columns. The hash argument is ignored, and the constant 0
  // is passed just to fit the sink's signature.
  auto start = [so_far, columns](std::size_t i, std::uint64_t) { so_far[i] = columns; };
  for_each_item(
      count, threads, [](std::size_t) { return std::uint64_t{0}; }, start);
  auto add = [so_far](std::size_t i, std::uint64_t hash) {
    so_far[i] = kelto::combined_hash(so_far[i], hash);
  };
  // Columns are folded in one after another, each pass ending before the next begins, so no two
  // threads update the same so_far[i]. For two columns with hashes h0 and h1 a row ends as
  // combined_hash(combined_hash(2, h0), h1), so column order matters.
  for (R_xlen_t c = 0; c < Rf_xlength(labels); ++c) {
    hash_vector(VECTOR_ELT(labels, c), count, threads, add);
  }
  for_each_item(
      count, threads, [so_far](std::size_t i) { return so_far[i]; }, sink);
}

std::uint64_t whole_number(SEXP x, double lowest, double highest, const char* expected) {
  // NaN fails every comparison below, so a wrong type, a wrong length and an NA all end in the
  // same error as a number out of range. A fraction such as 2.5 fails against its floor, 2.
  double value = NAN;
  if (TYPEOF(x) == INTSXP && Rf_xlength(x) == 1) {
    const int integer = *elements_of<int>(x);
    if (integer != NA_INTEGER) value = integer;
  } else if (TYPEOF(x) == REALSXP && !OBJECT(x) && Rf_xlength(x) == 1) {
    value = *elements_of<double>(x);
  }
  if (!(value >= lowest && value <= highest && value == std::floor(value))) {
    throw std::invalid_argument(expected);
  }
  return static_cast<std::uint64_t>(value);
}

constexpr const char* kParts = "parts must be a whole number from 1 to 2147483647";

}  // namespace

// The part, 1..parts, of every label.
extern "C" SEXP _kelto_label_parts(SEXP labels, SEXP parts_sexp) {
  return kelto::in_error_bracket([=] {
    const std::uint64_t parts = whole_number(parts_sexp, 1, INT_MAX, kParts);
    const std::size_t count = item_count(labels);
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    Rcpp::IntegerVector result =
        kelto::unwind_protected::allocate_integers(static_cast<R_xlen_t>(count));
    int* const out = result.begin();
    // The sink holds a raw pointer taken beforehand, so the threads that run it do not touch the
    // Rcpp object.
    hash_labels(labels, count, threads, [out, parts](std::size_t i, std::uint64_t hash) {
      out[i] = kelto::part_of(hash, parts);
    });
    return result;
  });
}

// The 1-based positions, ascending, of the items whose label falls in part
// `part` of `parts`.
extern "C" SEXP _kelto_part_items(SEXP labels, SEXP part_sexp, SEXP parts_sexp) {
  return kelto::in_error_bracket([=] {
    const std::uint64_t parts = whole_number(parts_sexp, 1, INT_MAX, kParts);
    const auto part = static_cast<int>(
        whole_number(part_sexp, 1, static_cast<double>(parts), "part must be from 1 to parts"));
    const std::size_t count = item_count(labels);
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    kelto::LargeVector<std::uint8_t> in_part(count);
    std::uint8_t* const mask = in_part.data();
    hash_labels(labels, count, threads, [mask, part, parts](std::size_t i, std::uint64_t hash) {
      mask[i] = kelto::part_of(hash, parts) == part ? 1 : 0;
    });
    const kelto::Stretches stretches(count, threads);
    std::vector<std::size_t> at(stretches.count());
    kelto::run_tasks(threads, stretches.count(), [&](std::size_t s) {
      std::size_t items = 0;
      for (std::size_t i = stretches.begin(s), end = stretches.end(s); i < end; ++i)
        items += mask[i];
      at[s] = items;
    });
    std::size_t total = 0;
    for (std::size_t& offset : at) total += std::exchange(offset, total);
    Rcpp::IntegerVector result =
        kelto::unwind_protected::allocate_integers(static_cast<R_xlen_t>(total));
    int* const out = result.begin();
    kelto::run_tasks(threads, stretches.count(), [&](std::size_t s) {
      std::size_t next = at[s];
      for (std::size_t i = stretches.begin(s), end = stretches.end(s); i < end; ++i) {
        if (mask[i] != 0) out[next++] = static_cast<int>(i + 1);
      }
    });
    return result;
  });
}

namespace {

// The elements of a plain integer or double vector of positions.
struct Positions {
  explicit Positions(SEXP x) {
    if (TYPEOF(x) == INTSXP && !OBJECT(x)) {
      integers = elements_of<int>(x);
    } else if (TYPEOF(x) == REALSXP && !OBJECT(x)) {
      doubles = elements_of<double>(x);
    } else {
      throw std::invalid_argument("positions must be a plain integer or double vector");
    }
    size = static_cast<std::size_t>(Rf_xlength(x));
  }
  double operator[](std::size_t k) const {
    return doubles != nullptr ? doubles[k] : static_cast<double>(integers[k]);
  }
  // The largest, which decides whether the mapped rows fit in integers.
  // R's callers have checked the positions; a NaN, or a value that no int
  // or double row can hold, would make the casts of map_rows() undefined.
  double largest() const {
    double most = 0;
    for (std::size_t k = 0; k < size; ++k) {
      const double position = (*this)[k];
      if (!(position >= 1 && position <= kLargestPosition)) {
        throw std::invalid_argument("positions must be whole numbers from 1 to 2^53");
      }
      most = std::max(most, position);
    }
    return most;
  }
  static constexpr double kLargestPosition = 9007199254740992.0;

  const int* integers = nullptr;
  const double* doubles = nullptr;
  std::size_t size = 0;
};

// `local` and `out` may be the same memory: each value is read before its own slot is written, and
// no other slot is looked at. The two columns need no separate handling, since every cell is
// mapped alike.
template <typename Out>
void map_rows(const int* local, std::size_t values, const Positions& positions, double offset,
              Out* out, std::size_t threads) {
  kelto::InterruptibleWork work;
  const kelto::Stretches stretches(values, threads);
  work.run_tasks(threads, stretches.count(), [&](std::size_t s) {
    work.for_each(stretches.begin(s), stretches.end(s), [&](std::size_t v) {
      const auto k = static_cast<std::size_t>(local[v]);
      // The sign is tested on the int itself, as the conversion to size_t turns a negative number
      // into a huge one.
      if (local[v] < 0 || k >= positions.size) {
        throw std::out_of_range("a listed position past the positions given");
      }
      // With positions 5, 9, 12 and offset 1, the local value 2 becomes 11. With offset 0 it
      // becomes 12.
      out[v] = static_cast<Out>(positions[k] - offset);
    });
  });
}

}  // namespace

// The rows of `pairs`, 0-based positions of the items, as the items'
// `positions` (1-based, ascending, whole numbers below 2^53): an integer
// matrix, written in place when nothing else refers to `pairs`, when all
// fit, else a double matrix.
extern "C" SEXP _kelto_mapped_pairs(SEXP pairs, SEXP positions_sexp, SEXP one_based_sexp) {
  // The return type is spelled out because the branches return different types, a SEXP and a
  // NumericMatrix, from which the lambda could not deduce one.
  return kelto::in_error_bracket([=]() -> SEXP {
    if (TYPEOF(pairs) != INTSXP || !Rf_isMatrix(pairs) || Rf_ncols(pairs) != 2) {
      throw std::invalid_argument("pairs must be an integer matrix of two columns");
    }
    if (TYPEOF(one_based_sexp) != LGLSXP || Rf_xlength(one_based_sexp) != 1 ||
        *elements_of<int>(one_based_sexp) == NA_LOGICAL) {
      throw std::invalid_argument("one_based must be TRUE or FALSE");
    }
    // The given positions count from 1, so 1 is taken off for a 0-based result and nothing for a
    // 1-based one.
    const double offset = *elements_of<int>(one_based_sexp) != 0 ? 0 : 1;
    const Positions positions(positions_sexp);
    const std::size_t threads = listing_threads();
    const kelto::InterruptCheck interrupts(check_user_interrupt);
    const int rows = Rf_nrows(pairs);
    // Widened before doubling, since twice the row count can exceed the range of int.
    const auto values = static_cast<std::size_t>(rows) * 2;
    const int* const local = elements_of<int>(pairs);
    // The test is on the value that will be written, so position 2147483648 still fits in an
    // integer matrix when the result is 0-based.
    if (positions.largest() - offset <= INT_MAX) {
      // Writing into a shared matrix would change it for its other holders, so a shared or ALTREP
      // one gets a new matrix to write to.
      const SEXP result = MAYBE_SHARED(pairs) || ALTREP(pairs)
                              ? kelto::unwind_protected::unshared_integer_matrix(rows, 2)
                              : pairs;
      const Rcpp::Shield<SEXP> guard(result);
      map_rows(local, values, positions, offset, INTEGER(result), threads);
      return result;
    }
    Rcpp::NumericMatrix result = kelto::unwind_protected::allocate_double_matrix(rows, 2);
    // A double matrix cannot reuse the integer storage of `pairs`, so this branch reads from one
    // matrix and writes to another.
    map_rows(local, values, positions, offset, result.begin(), threads);
    return result;
  });
}
