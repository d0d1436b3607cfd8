// Checks of the numbering of 64-bit keys without R: ids against a plain
// std::unordered_map numbering, for regular key sets, lattices and random ones,
// on the three ways number_keys() takes (a small table, a table sized by the
// estimate, partitions), and the estimate of the distinct count. The digest
// holds the ids, distinct counts and estimates checked.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "expect.h"
#include "key_index.h"
#include "lattices.h"
#include "random.h"

namespace {

using Keys = std::vector<std::uint64_t>;

using kelto_checks::digest;
using kelto_checks::expect;
using kelto_checks::Random;

struct Numbering {
  std::vector<std::int32_t> ids;
  kelto::KeyList distinct;
};

Numbering numbered_by_map(const Keys& keys) {
  Numbering numbering;
  std::unordered_map<std::uint64_t, std::int32_t> seen;
  for (const std::uint64_t key : keys) {
    const auto inserted = seen.emplace(key, static_cast<std::int32_t>(numbering.distinct.size()));
    if (inserted.second) numbering.distinct.push_back(key);
    numbering.ids.push_back(inserted.first->second);
  }
  return numbering;
}

void check_numbering(const Keys& keys, const std::string& name) {
  const Numbering expected = numbered_by_map(keys);
  Numbering got;
  got.ids.assign(keys.size(), -1);
  const std::size_t count = kelto::number_keys(
      keys.size(), [&keys](std::size_t i) { return keys[i]; }, got.ids.data(), &got.distinct);
  expect(got.ids == expected.ids, name + ": ids");
  expect(got.distinct == expected.distinct, name + ": keys of the ids");
  expect(count == expected.distinct.size(), name + ": distinct count");
  digest().add_all(got.ids);
  digest().add(static_cast<std::int64_t>(count));
  std::vector<std::int32_t> without_keys(keys.size(), -1);
  kelto::number_keys(
      keys.size(), [&keys](std::size_t i) { return keys[i]; }, without_keys.data());
  expect(without_keys == expected.ids, name + ": ids without the keys");
  for (const std::size_t threads : {2ul, 3ul, 8ul}) {
    Numbering threaded;
    threaded.ids.assign(keys.size(), -1);
    kelto::number_keys(
        keys.size(), [&keys](std::size_t i) { return keys[i]; }, threaded.ids.data(),
        &threaded.distinct, threads);
    const std::string on = name + " on " + std::to_string(threads) + " threads";
    expect(threaded.ids == expected.ids, on + ": ids");
    expect(threaded.distinct == expected.distinct, on + ": keys of the ids");
  }
  for (const std::size_t threads : {1ul, 3ul}) {
    // In any order, ids are still dense and name one key each.
    Numbering unordered;
    unordered.ids.assign(keys.size(), -1);
    const std::size_t distinct = kelto::number_keys(
        keys.size(), [&keys](std::size_t i) { return keys[i]; }, unordered.ids.data(),
        &unordered.distinct, threads, kelto::IdOrder::any);
    bool named = unordered.distinct.size() == distinct && distinct == expected.distinct.size();
    for (std::size_t i = 0; named && i < keys.size(); ++i) {
      const auto id = static_cast<std::size_t>(unordered.ids[i]);
      named = id < distinct && unordered.distinct[id] == keys[i];
    }
    Keys sorted(unordered.distinct.begin(), unordered.distinct.end());
    std::sort(sorted.begin(), sorted.end());
    const bool once = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    expect(named && once, name + " in any order on " + std::to_string(threads) + " threads");
  }
}

// The k-th key of a regular set of distinct keys.
std::uint64_t regular_key(int shape, std::uint64_t k) {
  switch (shape) {
    case 0:
      return k;  // consecutive
    case 1:
      return k << 40;  // multiples of a power of two
    case 2:
      return k * 0x9E3779B97F4A7C15ull;  // a Fibonacci lattice
    case 3:
      return 0x7F0000001000ull + 48 * k;  // pointers a fixed stride apart
    default:
      return ~k;  // from the top down
  }
}

const char* const kShapes[] = {"consecutive", "powers of two", "Fibonacci", "stride", "top"};

// `items` keys drawn from `distinct` regular keys.
Keys drawn_keys(Random& random, int shape, std::size_t items, std::uint64_t distinct) {
  Keys keys(items);
  for (std::uint64_t& key : keys) key = regular_key(shape, random.below(distinct));
  return keys;
}

void check_shapes_and_sizes(Random& random) {
  struct Size {
    std::size_t items;
    std::size_t distinct;
  };
  // On one thread: a table in the caches; tables sized by the estimate;
  // partitions (over 2^21 distinct keys). On threads, partitions as soon as
  // the first stretch holds many distinct keys, such as 60,000 keys that
  // each come back about 16 times, in other stretches too.
  const Size sizes[] = {
      {0, 1},          {1, 1},           {5000, 3},        {400000, 1000},
      {100000, 40000}, {300000, 250000}, {1000000, 60000}, {2600000, std::size_t{1} << 40}};
  for (int shape = 0; shape < 5; ++shape) {
    for (const Size& size : sizes) {
      if (size.items > 1000000 && shape % 2 == 1) continue;  // a few large cases are enough
      check_numbering(drawn_keys(random, shape, size.items, size.distinct),
                      std::string(kShapes[shape]) + ", " + std::to_string(size.items) + " keys");
    }
  }
  // One key 2.4 million times among as many distinct ones: a lopsided
  // partition.
  Keys lopsided = drawn_keys(random, 2, 4800000, std::size_t{1} << 40);
  for (std::size_t i = 0; i < lopsided.size(); i += 2) lopsided[i] = 42;
  check_numbering(lopsided, "one frequent key among many");
  // Few distinct keys at the start, so that threads number stretches, and
  // many later: the later stretches take a table sized by the estimate or,
  // past 2^21 distinct in a stretch, partitions.
  for (const std::size_t items : {std::size_t{300000}, std::size_t{5000000}}) {
    Keys few_then_many = drawn_keys(random, 0, items, std::size_t{1} << 40);
    for (std::size_t i = 0; i < 70000; ++i) few_then_many[i] %= 100;
    check_numbering(few_then_many, "few then many, " + std::to_string(items) + " keys");
  }
}

// Lattices as R hands them over: doubles, keyed by their bits, and bit64's
// 64-bit integers, keyed by their value.
void check_lattices() {
  for (const kelto_checks::LatticeSteps steps : kelto_checks::kHostileLattices) {
    const std::vector<std::int64_t> values = kelto_checks::lattice(steps, 400);
    Keys doubles(values.size());
    Keys integers(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto value = static_cast<double>(values[i]);
      std::memcpy(&doubles[i], &value, sizeof value);
      integers[i] = static_cast<std::uint64_t>(values[i]);
    }
    check_numbering(doubles, kelto_checks::lattice_name(steps) + " of doubles");
    check_numbering(integers, kelto_checks::lattice_name(steps) + " of 64-bit integers");
  }
}

void check_incremental_index() {
  kelto::KeyIndex index;
  const Keys first = {7, 9, 7, 0};
  const Keys second = {9, 11, 0, 7};
  std::vector<std::int32_t> ids(4);
  index.add(first.data(), first.size(), ids.data());
  expect(ids == std::vector<std::int32_t>({0, 1, 0, 2}), "first block ids");
  index.add(second.data(), second.size(), ids.data());
  expect(ids == std::vector<std::int32_t>({1, 3, 2, 0}), "later block goes on numbering");
  expect(index.keys() == Keys({7, 9, 0, 11}), "keys of the ids");
  index.clear(10);
  index.add(second.data(), second.size(), ids.data());
  expect(ids == std::vector<std::int32_t>({0, 1, 2, 3}) && index.size() == 4, "cleared index");
}

void check_estimates() {
  for (int shape = 0; shape < 5; ++shape) {
    for (const std::size_t distinct : {1ul, 100ul, 5000ul, 300000ul, 3000000ul}) {
      kelto::DistinctKeyEstimate estimate;
      Keys keys(distinct);
      for (std::size_t k = 0; k < distinct; ++k) keys[k] = regular_key(shape, k);
      // Each key twice: repeats do not count.
      for (int twice = 0; twice < 2; ++twice) {
        for (const std::uint64_t key : keys) estimate.add(kelto::mix(key));
      }
      const double error = std::fabs(estimate.value() / static_cast<double>(distinct) - 1);
      digest().add(std::llround(estimate.value()));
      expect(error < 0.06, std::string("estimate of ") + std::to_string(distinct) + " " +
                               kShapes[shape] + " keys: " + std::to_string(estimate.value()));
    }
  }
}

}  // namespace

int main() {
  Random random(20261221);
  check_incremental_index();
  check_shapes_and_sizes(random);
  check_lattices();
  check_estimates();
  return kelto_checks::report("key index");
}
