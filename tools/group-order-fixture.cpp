// Writes the order in which GNU libstdc++'s own std::unordered_map hands out
// label sets just past three growths of its bucket array (2,357 -> 5,087,
// 5,087 -> 10,273 and 10,273 -> 20,753 buckets), for the test suite to
// compare with the group order the package reproduces in plain arithmetic
// (tests/testthat/test-group-order.R). R CMD check runs that test; the
// native checks, which compare with the real map directly, it does not.
//
// Rerun it only when libstdc++ changes its map: `make group-order-fixture`
// builds it, runs it and writes the fixture, xz-compressed.
//
// One line a set: its name, its size, then its labels in the map's order. The
// labels are inserted in the order the test makes them:
// - consecutive: 1, 2, ..., n, every label alone in its bucket, so that only
//   the growths shape the order;
// - multiples: j, c + j, 2c + j, 3c + j for j = 0, 1, ..., with c the
//   bucket count after the last growth, four labels to a bucket there and
//   other collisions before it (multiples of one bucket count alone fill one
//   bucket at one stage and are ordered as if each had a bucket of its own);
// - negative: -1, 0, -2, 1, -3, 2, ..., so that where the negative labels
//   fall among the others depends on their sign extension to 64 bits.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "label_map.h"

#ifndef __GLIBCXX__
#error "the fixture is libstdc++'s order: compile with g++ and libstdc++"
#endif

namespace {

struct LabelSet {
  const char* name;
  std::int32_t (*label)(std::int64_t k, std::int64_t bucket_count);
};

const LabelSet kLabelSets[] = {
    {"consecutive", [](std::int64_t k, std::int64_t) { return static_cast<std::int32_t>(k + 1); }},
    {"multiples",
     [](std::int64_t k, std::int64_t bucket_count) {
       return static_cast<std::int32_t>(bucket_count * (k % 4) + k / 4);
     }},
    {"negative",
     [](std::int64_t k, std::int64_t) {
       return static_cast<std::int32_t>(k % 2 == 0 ? -(k / 2) - 1 : k / 2);
     }},
};

// One more label than a bucket count makes the map grow to the next one.
struct Size {
  std::int64_t labels;
  std::int64_t bucket_count_after;
};
const Size kSizes[] = {{2358, 5087}, {5088, 10273}, {10274, 20753}};

}  // namespace

int main() {
  for (const Size& size : kSizes) {
    for (const LabelSet& set : kLabelSets) {
      std::vector<std::int32_t> labels(static_cast<std::size_t>(size.labels));
      for (std::size_t k = 0; k < labels.size(); ++k) {
        labels[k] = set.label(static_cast<std::int64_t>(k), size.bucket_count_after);
      }
      const kelto::LabelMap map =
          kelto::map_positions_by_label([&](std::size_t i) { return labels[i]; }, labels.size());
      std::printf("%s %lld", set.name, static_cast<long long>(size.labels));
      for (const auto& group : map) std::printf(" %d", group.first);
      std::printf("\n");
    }
  }
  return 0;
}
