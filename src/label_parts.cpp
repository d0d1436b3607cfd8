/*
 * Reduces doubles and strings to 64-bit hashes through part_mix, whole doubles by way of their
 * integer value.
 */
#include "label_parts.h"

#include <cmath>

namespace kelto {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr std::uint64_t kCanonicalNan = 0x7FF8000000000000ull;

}  // namespace

std::uint64_t double_value_hash(double value) {
  if (std::isnan(value)) return part_mix(kCanonicalNan);
  // The range test guards the cast, which is undefined outside int64, and turns away infinities,
  // which equal their own floor.
  if (value >= -kTwoTo63 && value < kTwoTo63 && value == std::floor(value)) {
    return integer_value_hash(static_cast<std::int64_t>(value));
  }
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return part_mix(bits);
}

std::uint64_t string_hash(const char* bytes, std::size_t length) {
  std::uint64_t hash = length;
  for (std::size_t at = 0; at < length; at += 8) {
    std::uint64_t word = 0;
    const std::size_t word_bytes = length - at < 8 ? length - at : 8;
    for (std::size_t k = 0; k < word_bytes; ++k) {
      // Without unsigned char, bytes above 0x7F could sign-extend over the word's higher bytes.
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    }
    hash = part_mix(hash ^ word);
  }
  return part_mix(hash);
}

}  // namespace kelto
