// The random numbers of the native test programs: splitmix64, and every
// draw made from its words by arithmetic of its own. The C++ standard leaves
// the algorithms of std::uniform_int_distribution, std::shuffle and the
// like to each library, and libstdc++ and libc++ differ, so with them the
// two libraries would check different cases and print different digests.
#ifndef KELTO_TESTS_RANDOM_H
#define KELTO_TESTS_RANDOM_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kelto_checks {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // The next 64 random bits.
  std::uint64_t next() {
    std::uint64_t z = state_ += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound), bound > 0. Words below 2^64 mod bound are drawn
  // again, so that every remainder has as many words as the others.
  std::uint64_t below(std::uint64_t bound) {
    const std::uint64_t redrawn = (0 - bound) % bound;
    for (;;) {
      const std::uint64_t word = next();
      if (word >= redrawn) return word % bound;
    }
  }

  // True once in `n` draws, on average.
  bool one_in(std::uint64_t n) { return below(n) == 0; }

  // Any 32-bit label, the extremes included.
  std::int32_t any_label() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(next())); }

  // Fisher-Yates: every order of `values` equally likely.
  template <typename T>
  void shuffle(std::vector<T>& values) {
    for (std::size_t i = values.size(); i > 1; --i) {
      std::swap(values[i - 1], values[static_cast<std::size_t>(below(i))]);
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace kelto_checks

#endif
