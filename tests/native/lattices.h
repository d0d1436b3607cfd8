// Label sets built to defeat a weak hash: the lattices i * a + j * b for
// i, j in 1..side, in the order R's outer() lists them, with steps (a, b)
// that are consecutive Fibonacci numbers, powers of two or bucket counts of
// libstdc++'s map. Such labels once flooded a multiplicative hash.
#ifndef KELTO_TESTS_LATTICES_H
#define KELTO_TESTS_LATTICES_H

#include <cstdint>
#include <string>
#include <vector>

namespace kelto_checks {

struct LatticeSteps {
  std::int64_t a;
  std::int64_t b;
};

constexpr LatticeSteps kHostileLattices[] = {
    {46368, 75025},     {75025, 121393}, {317811, 514229},   {1 << 16, 1 << 20},
    {1 << 12, 3 << 20}, {5087, 10273},   {12117689, 1447153}};

inline std::vector<std::int64_t> lattice(LatticeSteps steps, std::int64_t side) {
  std::vector<std::int64_t> values;
  for (std::int64_t j = 1; j <= side; ++j) {
    for (std::int64_t i = 1; i <= side; ++i) values.push_back(i * steps.a + j * steps.b);
  }
  return values;
}

inline std::string lattice_name(LatticeSteps steps) {
  return "lattice " + std::to_string(steps.a) + ", " + std::to_string(steps.b);
}

}  // namespace kelto_checks

#endif
