// Counting checks of the native test programs: a failed check is printed
// (the first 20 of them) and counted, and the program goes on. Each program
// also adds the results it checked (rows, counts, ids) to its digest, which
// make native-test compares between C++ libraries.
#ifndef KELTO_TESTS_EXPECT_H
#define KELTO_TESTS_EXPECT_H

#include <cstdint>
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

// A hash of a sequence of integers. Each value is mixed into the state by
// a bijection (MurmurHash3's finaliser), so two sequences that differ in
// one value always end in different states, and in more values almost
// always.
class Digest {
 public:
  void add(std::int64_t value) {
    std::uint64_t z = state_ ^ static_cast<std::uint64_t>(value);
    z = (z ^ (z >> 33)) * 0xFF51AFD7ED558CCDull;
    z = (z ^ (z >> 33)) * 0xC4CEB9FE1A85EC53ull;
    state_ = z ^ (z >> 33);
    ++values_;
  }

  // The length of `values`, then each of them.
  template <typename Values>
  void add_all(const Values& values) {
    add(static_cast<std::int64_t>(values.size()));
    for (const auto value : values) add(static_cast<std::int64_t>(value));
  }

  std::uint64_t state() const { return state_; }
  std::uint64_t values() const { return values_; }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ull;
  std::uint64_t values_ = 0;
};

// The digest of the program.
inline Digest& digest() {
  static Digest results;
  return results;
}

// Prints "<name> digest: <hash> of N values" and "<name>: N passed, N
// failed", and returns the exit status: a program that digested nothing
// fails, as its digest would compare nothing.
inline int report(const char* name) {
  const Tally& counts = tally();
  const Digest& results = digest();
  std::printf("%s digest: %016llx of %llu values\n", name,
              static_cast<unsigned long long>(results.state()),
              static_cast<unsigned long long>(results.values()));
  std::printf("%s: %d passed, %d failed\n", name, counts.checks - counts.failures, counts.failures);
  if (results.values() == 0) std::fprintf(stderr, "FAILED: %s digested no result\n", name);
  return counts.failures == 0 && results.values() > 0 ? 0 : 1;
}

}  // namespace kelto_checks

#endif
