// The part of a label: a fixed hash of its value, the same on every platform,
// version and thread count, so that a database or another program can split
// items the way kelto does.
//
// Every value is first made a 64-bit hash H, and its part of k is
// H mod k + 1 (H read as an unsigned 64-bit integer). With
//
//   mix(z) = splitmix64's output function:
//     z += 0x9E3779B97F4A7C15
//     z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9
//     z = (z ^ (z >> 27)) * 0x94D049BB133111EB
//     return z ^ (z >> 31)
//
// (arithmetic modulo 2^64), H is:
//   - a missing value (NA) of any type: mix(0x8000000000000000), the hash of
//     the 64-bit integer -2^63, which is bit64's NA;
//   - an integer, a logical (FALSE 0, TRUE 1), a raw byte or an integer64:
//     mix(v) of the value v as a two's complement 64-bit integer;
//   - a double that is a whole number from -2^63 up to (not including) 2^63
//     (-0 among them): the hash of that integer, so 3 and 3L share a part;
//     any other double: mix(b) of its IEEE 754 bits b, every NaN but NA
//     taken as 0x7FF8000000000000;
//   - a string: its UTF-8 bytes, whatever their declared encoding (strings
//     declared as bytes as they are), in words w_1..w_m of 8 bytes read
//     little-endian, the last padded with zero bytes: h = L, the number of
//     bytes, then h = mix(h ^ w_j) for each word, and H = mix(h);
//   - a factor level: the hash of its level's string;
//   - a combination of values c_1..c_m (the two parts of a complex number,
//     the columns of a data frame's row): h = m, then h = mix(h ^ H(c_j))
//     for each; a complex number with an NA part is NA.
#ifndef KELTO_LABEL_PARTS_H
#define KELTO_LABEL_PARTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelto {

inline std::uint64_t part_mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline std::uint64_t integer_value_hash(std::int64_t value) {
  return part_mix(static_cast<std::uint64_t>(value));
}

constexpr std::int64_t kMissingValue = INT64_MIN;

inline std::uint64_t missing_value_hash() { return integer_value_hash(kMissingValue); }

// Doubles other than NA (which the caller recognises by its payload).
std::uint64_t double_value_hash(double value);

std::uint64_t string_hash(const char* bytes, std::size_t length);

// One step of the hash of a combination that starts at its number of parts.
inline std::uint64_t combined_hash(std::uint64_t so_far, std::uint64_t part) {
  return part_mix(so_far ^ part);
}

// The part, 1..parts, of a label of hash `hash`.
inline int part_of(std::uint64_t hash, std::uint64_t parts) {
  return static_cast<int>(hash % parts) + 1;
}

}  // namespace kelto

#endif
