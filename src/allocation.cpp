/*
 * Builds the text of out-of-memory errors once, at construction, from a rounded byte size and the
 * purpose.
 */
#include "allocation.h"

#include <cstdio>

namespace kelto {

allocation_failure::allocation_failure(std::uint64_t bytes, const std::string& purpose)
    : message_("cannot allocate " + format_bytes(bytes) + " for the " + purpose) {}

std::string format_bytes(std::uint64_t bytes) {
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  double size = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  // From 999.95 on, one decimal would print as 1000.0, so 999,950 bytes becomes 1.0 MB.
  while (size >= 999.95 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    size /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", size, kUnits[unit]);
  return text;
}

std::string format_count(std::uint64_t count) {
  std::string digits = std::to_string(count);
  // Going right to left keeps the remaining offsets valid: 1234567, 1234,567, 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace kelto
