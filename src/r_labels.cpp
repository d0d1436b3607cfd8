// Coding of R label vectors: every element becomes a 64-bit key that is
// equal for equal labels, and a KeyIndex numbers the keys.
#include "r_labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation.h"
#include "interruption.h"
#include "key_index.h"
#include "label_span.h"
#include "prefetch.h"
#include "r_integer64.h"
#include "radix.h"
#include "unwind_protected.h"

namespace {

// R's NA_real_ is the NaN whose low 32 bits are 1954; every other NaN is
// NaN. These are the keys of the two.
constexpr std::uint32_t kNaPayload = 1954;
constexpr std::uint64_t kNaKey = 0x7FF0000000000000ull | kNaPayload;
constexpr std::uint64_t kNanKey = 0x7FF8000000000000ull;

std::uint64_t bits_of(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

bool is_na(double x) {
  return std::isnan(x) && static_cast<std::uint32_t>(bits_of(x)) == kNaPayload;
}

bool is_na(Rcomplex z) { return is_na(z.r) || is_na(z.i); }

// 0 and -0 share a key, and so do all the NaNs that are not NA.
std::uint64_t double_key(double x) {
  if (x == 0) return 0;
  if (std::isnan(x)) return is_na(x) ? kNaKey : kNanKey;
  return bits_of(x);
}

std::uint64_t pointer_key(SEXP x) { return reinterpret_cast<std::uintptr_t>(x); }

SEXP pointer_of(std::uint64_t key) {
  return reinterpret_cast<SEXP>(static_cast<std::uintptr_t>(key));
}

// The memory for coding `count` labels at most, for the message when it
// cannot be had: their codes, their hashes in partitions, their ids within
// partitions, the ids of the distinct ones and, for strings, their
// addresses; complex numbers number each part on its own first.
std::uint64_t coding_bytes(SEXP labels, std::size_t count) {
  const std::uint64_t per_label = TYPEOF(labels) == CPLXSXP ? 36 : 28;
  return per_label * count;
}

// How labels are coded: on how many threads, and in which order of ids.
struct Coding {
  std::size_t threads;
  kelto::IdOrder order;
};

// Writes the id of key_at(i) to ids[i] and, unless `distinct` is null,
// stores the key of each id there.
template <typename KeyAt>
void number_labels(std::size_t count, KeyAt key_at, std::int32_t* ids, const Coding& coding,
                   kelto::KeyList* distinct = nullptr) {
  kelto::number_keys(count, key_at, ids, distinct, coding.threads, coding.order);
}

// body(i) for every i < count, on up to `threads` threads, stopping soon
// after an interrupt.
template <typename Body>
void for_each_label(std::size_t count, std::size_t threads, Body body) {
  kelto::InterruptibleWork work;
  const kelto::Stretches stretches(count, threads);
  work.run_tasks(threads, stretches.count(), [&](std::size_t s) {
    work.for_each(stretches.begin(s), stretches.begin(s + 1), body);
  });
}

template <typename Element>
const Element* elements_of(SEXP x) {
  return static_cast<const Element*>(kelto::unwind_protected::elements(x));
}

template <typename Element, typename KeyOf>
void code_by_key(SEXP labels, std::size_t count, const Coding& coding, KeyOf key_of,
                 std::int32_t* ids) {
  const Element* const values = elements_of<Element>(labels);
  number_labels(
      count, [values, key_of](std::size_t i) { return key_of(values[i]); }, ids, coding);
}

// Each part is numbered on its own, a number with an NA part as NA; the
// pair of the two numbers is then the key of the complex value.
void code_complex(SEXP labels, std::size_t count, const Coding& coding, std::int32_t* ids) {
  const Rcomplex* const values = elements_of<Rcomplex>(labels);
  kelto::LargeVector<std::int32_t> part_ids[2];
  for (const bool imaginary : {false, true}) {
    kelto::LargeVector<std::int32_t>& part = part_ids[imaginary ? 1 : 0];
    part.resize(count);
    number_labels(
        count,
        [values, imaginary](std::size_t i) {
          const Rcomplex z = values[i];
          return is_na(z) ? kNaKey : double_key(imaginary ? z.i : z.r);
        },
        part.data(), coding);
  }
  const std::int32_t* const real = part_ids[0].data();
  const std::int32_t* const imaginary = part_ids[1].data();
  number_labels(
      count,
      [real, imaginary](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(real[i])) << 32 |
               static_cast<std::uint32_t>(imaginary[i]);
      },
      ids, coding);
}

bool is_ascii(const char* text) {
  for (auto c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    if (*c >= 0x80) return false;
  }
  return true;
}

}  // namespace

// R keeps one string object per spelling and declared encoding, so the
// same word in latin1 and in UTF-8 are two objects. ASCII strings are never
// declared in an encoding, and strings declared as bytes are compared as
// they are; every other string is looked up in its UTF-8 spelling.
bool needs_utf8_spelling(SEXP string) {
  switch (Rf_getCharCE(string)) {
    case CE_UTF8:
    case CE_BYTES:
      return false;
    case CE_LATIN1:
      return true;
    default:
      return !is_ascii(CHAR(string));
  }
}

namespace {

// What a string's header says of its encoding. R keeps, in the general-
// purpose bits of every string's header, the encoding it is declared in and
// whether its bytes are all ASCII, so that the header alone tells whether
// the string needs its UTF-8 spelling, with no look at its bytes and no
// call into R: that can be done on any thread, while R waits for them.
namespace header {

// The general-purpose bits of R's headers follow the 5 bits of the type and
// 3 others in the first 32 bits.
constexpr unsigned kTypeBits = 5;
constexpr unsigned kFlagsShift = 8;
constexpr std::uint32_t kFlagsMask = 0xFFFF;
constexpr std::uint32_t kBytes = 1u << 1;
constexpr std::uint32_t kLatin1 = 1u << 2;
constexpr std::uint32_t kUtf8 = 1u << 3;
constexpr std::uint32_t kAscii = 1u << 6;

std::uint32_t first_word(SEXP string) {
  std::uint32_t word;
  std::memcpy(&word, static_cast<const void*>(string), sizeof word);
  return word;
}

std::uint32_t type_of(SEXP string) { return first_word(string) & ((1u << kTypeBits) - 1); }

std::uint32_t flags_of(SEXP string) { return first_word(string) >> kFlagsShift & kFlagsMask; }

// needs_utf8_spelling() from the flags, in the order of precedence that
// Rf_getCharCE() gives them.
bool needs_utf8_spelling(std::uint32_t flags) {
  if ((flags & kUtf8) != 0) return false;
  if ((flags & kLatin1) != 0) return true;
  if ((flags & kBytes) != 0) return false;
  return (flags & kAscii) == 0;
}

// Whether the headers of this R are laid out as read here: strings made in
// every encoding, ASCII or not, must have the type and the flags that R's
// own accessors give, and lead to the same answer as needs_utf8_spelling().
// Asked once per process, on R's thread.
bool read_as_r_lays_out() {
  const std::vector<const char*> spellings{"kelto",    "kelto",    "k\xc3\xa9lto",
                                           "k\xe9lto", "k\xe9lto", "k\xc3\xa9lto"};
  const std::vector<cetype_t> encodings{CE_NATIVE, CE_UTF8,  CE_UTF8,
                                        CE_LATIN1, CE_BYTES, CE_NATIVE};
  const Rcpp::CharacterVector strings =
      kelto::unwind_protected::strings_in_encodings(spellings, encodings);
  for (R_xlen_t k = 0; k < strings.size(); ++k) {
    const SEXP string = STRING_ELT(strings, k);
    if (type_of(string) != CHARSXP ||
        flags_of(string) != static_cast<std::uint32_t>(LEVELS(string)) ||
        needs_utf8_spelling(flags_of(string)) != ::needs_utf8_spelling(string)) {
      return false;
    }
  }
  return true;
}

bool readable() {
  static const bool layout_known = read_as_r_lays_out();
  return layout_known;
}

}  // namespace header

// Positions in `strings` of those that need their UTF-8 spelling, in
// order: read from their headers on up to `threads` threads where this R's
// headers can be read so, else through R's API on R's thread. R's NA is a
// string of its own that no spelling stands for.
std::vector<std::size_t> foreign_spellings(const kelto::KeyList& strings, std::size_t threads) {
  const std::size_t count = strings.size();
  auto fetch = [&strings](std::size_t k) { kelto::prefetch(pointer_of(strings[k])); };
  if (!header::readable()) {
    std::vector<std::size_t> foreign;
    kelto::InterruptibleWork work;
    work.for_each(0, count, [&](std::size_t k) {
      if (k + kelto::kPrefetchDistance < count) fetch(k + kelto::kPrefetchDistance);
      if (needs_utf8_spelling(pointer_of(strings[k]))) foreign.push_back(k);
    });
    return foreign;
  }
  const SEXP na = NA_STRING;
  // Each header is a miss of the caches: many are asked for ahead.
  constexpr std::size_t kHeadersAhead = 4 * kelto::kPrefetchDistance;
  const kelto::Stretches stretches(count, threads);
  std::vector<std::vector<std::size_t>> found(stretches.count());
  kelto::InterruptibleWork work;
  work.run_tasks(threads, stretches.count(), [&](std::size_t s) {
    const std::size_t end = stretches.end(s);
    work.for_each(stretches.begin(s), end, [&](std::size_t k) {
      if (k + kHeadersAhead < end) fetch(k + kHeadersAhead);
      const SEXP string = pointer_of(strings[k]);
      if (string != na && header::needs_utf8_spelling(header::flags_of(string))) {
        found[s].push_back(k);
      }
    });
  });
  std::vector<std::size_t> foreign;
  for (const std::vector<std::size_t>& part : found) {
    foreign.insert(foreign.end(), part.begin(), part.end());
  }
  return foreign;
}

// Strings are first numbered by address, which reads no string; only the
// distinct ones are then looked at, and ids whose strings differ only in
// their declared encoding are merged.
void code_strings(SEXP labels, std::size_t count, const Coding& coding, std::int32_t* ids) {
  const SEXP* const strings = elements_of<SEXP>(labels);
  kelto::KeyList addresses;
  number_labels(
      count, [strings](std::size_t i) { return pointer_key(strings[i]); }, ids, coding, &addresses);
  const std::vector<std::size_t> foreign = foreign_spellings(addresses, coding.threads);
  if (foreign.empty()) return;
  std::vector<SEXP> foreign_strings(foreign.size());
  for (std::size_t k = 0; k < foreign.size(); ++k) {
    foreign_strings[k] = pointer_of(addresses[foreign[k]]);
  }
  // The spellings stay alive, and their addresses with them, while they
  // are keys.
  const Rcpp::CharacterVector spellings = kelto::unwind_protected::utf8_spellings(foreign_strings);
  kelto::KeyList& spelling_keys = addresses;
  for (std::size_t k = 0; k < foreign.size(); ++k) {
    spelling_keys[foreign[k]] = pointer_key(STRING_ELT(spellings, static_cast<R_xlen_t>(k)));
  }
  // Numbering the spellings in the order of the ids keeps the order of
  // first appearance, when the ids are in that order.
  kelto::LargeVector<std::int32_t> merged(spelling_keys.size());
  number_labels(
      spelling_keys.size(), [&spelling_keys](std::size_t k) { return spelling_keys[k]; },
      merged.data(), coding);
  const std::int32_t* const merged_ids = merged.data();
  for_each_label(count, coding.threads, [ids, merged_ids](std::size_t i) {
    ids[i] = merged_ids[static_cast<std::size_t>(ids[i])];
  });
}

// What one pass over the addresses of strings finds: the lowest and the
// highest, the bits in which any differs from the first, and whether any
// string needs its UTF-8 spelling.
struct AddressSpan {
  std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t highest = 0;
  std::uint64_t varying = 0;
  bool any_foreign = false;

  void merge(const AddressSpan& other) {
    lowest = std::min(lowest, other.lowest);
    highest = std::max(highest, other.highest);
    varying |= other.varying;
    any_foreign = any_foreign || other.any_foreign;
  }
};

// Each string's header is read where it lies, a miss of the caches for most
// of them, so many are asked for ahead; the addresses themselves are read
// in order.
AddressSpan span_of_addresses(const SEXP* strings, std::size_t count, std::size_t threads) {
  constexpr std::size_t kHeadersAhead = 4 * kelto::kPrefetchDistance;
  const SEXP na = NA_STRING;
  const std::uint64_t first = pointer_key(strings[0]);
  const kelto::Stretches stretches(count, threads);
  std::vector<AddressSpan> spans(stretches.count());
  kelto::InterruptibleWork work;
  work.run_tasks(threads, stretches.count(), [&](std::size_t s) {
    AddressSpan span;
    const std::size_t end = stretches.end(s);
    work.for_each(stretches.begin(s), end, [&](std::size_t i) {
      if (i + kHeadersAhead < end) kelto::prefetch(strings[i + kHeadersAhead]);
      const SEXP string = strings[i];
      const std::uint64_t address = pointer_key(string);
      span.lowest = std::min(span.lowest, address);
      span.highest = std::max(span.highest, address);
      span.varying |= address ^ first;
      span.any_foreign |= string != na && header::needs_utf8_spelling(header::flags_of(string));
    });
    spans[s] = span;
  });
  AddressSpan all;
  for (const AddressSpan& span : spans) all.merge(span);
  return all;
}

// 0 for 0.
unsigned trailing_zero_bits(std::uint64_t bits) {
  unsigned zeros = 0;
  while (bits != 0 && (bits & 1) == 0) {
    bits >>= 1;
    ++zeros;
  }
  return zeros;
}

// R keeps one string per spelling and declared encoding, so strings that
// need no other spelling are equal exactly when their addresses are: each
// is coded by its address's offset from the lowest, in steps of the
// alignment all the offsets share, and nothing is numbered. Returns false,
// having written nothing that counts, where that cannot be done: the
// headers cannot be read here, a string needs its UTF-8 spelling, or the
// offsets do not fit 31 bits.
bool code_strings_by_address(SEXP labels, std::size_t count, std::size_t threads,
                             std::int32_t* codes) {
  if (count == 0 || !header::readable()) return false;
  const SEXP* const strings = elements_of<SEXP>(labels);
  const AddressSpan span = span_of_addresses(strings, count, threads);
  if (span.any_foreign) return false;
  const unsigned step_bits = trailing_zero_bits(span.varying);
  const std::uint64_t widest = (span.highest - span.lowest) >> step_bits;
  if (widest > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
  const std::uint64_t lowest = span.lowest;
  for_each_label(count, threads, [=](std::size_t i) {
    codes[i] = static_cast<std::int32_t>((pointer_key(strings[i]) - lowest) >> step_bits);
  });
  return true;
}

// The number of labels, once they are known to be of a type that can be
// coded.
std::size_t checked_label_count(SEXP labels) {
  const auto type = static_cast<SEXPTYPE>(TYPEOF(labels));
  if (!is_label_type(type)) {
    throw std::invalid_argument(std::string("labels must be an atomic vector, not of type ") +
                                Rf_type2char(type));
  }
  const auto count = static_cast<std::size_t>(Rf_xlength(labels));
  kelto::check_item_count(count, "labels");
  return count;
}

// Writes ids 0, 1, 2, ... for labels of any type but integer.
void number_by_type(SEXP labels, std::size_t count, const Coding& coding, std::int32_t* ids) {
  switch (TYPEOF(labels)) {
    case LGLSXP:
      return code_by_key<int>(
          labels, count, coding, [](int x) { return static_cast<std::uint32_t>(x); }, ids);
    case RAWSXP:
      return code_by_key<Rbyte>(
          labels, count, coding, [](Rbyte x) { return std::uint64_t{x}; }, ids);
    case REALSXP:
      if (kelto::is_integer64(labels)) {
        return code_by_key<double>(
            labels, count, coding, [](double x) { return bits_of(x); }, ids);
      }
      return code_by_key<double>(
          labels, count, coding, [](double x) { return double_key(x); }, ids);
    case CPLXSXP:
      return code_complex(labels, count, coding, ids);
    default:
      return code_strings(labels, count, coding, ids);
  }
}

// Writes codes 1, 2, 3, ... of labels of any type but integer to the
// `count` integers that codes() gives, which may allocate them: a failure
// to allocate anything the coding needs names the coding.
template <typename Codes>
void code_labels(SEXP labels, std::size_t count, const Coding& coding, Codes codes) {
  std::int32_t* ids = nullptr;
  kelto::with_memory_for(coding_bytes(labels, count), "coding", count, [&] {
    ids = codes();
    number_by_type(labels, count, coding, ids);
  });
  // Codes count from 1, as match() numbers labels.
  for_each_label(count, coding.threads, [ids](std::size_t i) { ids[i] += 1; });
}

}  // namespace

bool is_label_type(SEXPTYPE type) {
  switch (type) {
    case INTSXP:
    case LGLSXP:
    case REALSXP:
    case CPLXSXP:
    case STRSXP:
    case RAWSXP:
      return true;
    default:
      return false;
  }
}

Rcpp::RObject label_codes(SEXP labels, std::size_t threads) {
  const std::size_t count = checked_label_count(labels);
  if (TYPEOF(labels) == INTSXP) return labels;
  Rcpp::IntegerVector codes =
      kelto::unwind_protected::allocate_integers(static_cast<R_xlen_t>(count));
  code_labels(labels, count, Coding{threads, kelto::IdOrder::first_appearance},
              [&codes] { return codes.begin(); });
  return codes;
}

kelto::LabelSpan native_label_codes(SEXP labels, std::size_t threads, kelto::IdOrder order,
                                    kelto::LargeVector<std::int32_t>& storage) {
  const std::size_t count = checked_label_count(labels);
  if (TYPEOF(labels) == INTSXP) return {elements_of<int>(labels), count};
  code_labels(labels, count, Coding{threads, order}, [&storage, count] {
    storage.resize(count);
    return storage.data();
  });
  return {storage.data(), count};
}

kelto::LabelSpan native_comparable_codes(SEXP labels, std::size_t threads,
                                         kelto::LargeVector<std::int32_t>& storage) {
  const std::size_t count = checked_label_count(labels);
  if (TYPEOF(labels) == STRSXP) {
    const bool coded = kelto::with_memory_for(count * sizeof(std::int32_t), "coding", count, [&] {
      storage.resize(count);
      return code_strings_by_address(labels, count, threads, storage.data());
    });
    if (coded) return {storage.data(), count};
  }
  return native_label_codes(labels, threads, kelto::IdOrder::any, storage);
}
