// Counting checks of the native test programs: a failed check is printed
// (the first 20 of them) and counted, and the program goes on.
#ifndef KELTO_TESTS_EXPECT_H
#define KELTO_TESTS_EXPECT_H

#include <cstdio>
#include <string>

namespace kelto_checks {

struct Tally {
  int checks = 0;
  int failures = 0;
};

inline Tally& tally() {
  static Tally counts;
  return counts;
}

inline void expect(bool ok, const std::string& what) {
  Tally& counts = tally();
  ++counts.checks;
  if (ok) return;
  ++counts.failures;
  if (counts.failures <= 20) std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

// Prints "<name>: N passed, N failed" and returns the exit status.
inline int report(const char* name) {
  const Tally& counts = tally();
  std::printf("%s: %d passed, %d failed\n", name, counts.checks - counts.failures, counts.failures);
  return counts.failures == 0 ? 0 : 1;
}

}  // namespace kelto_checks

#endif
