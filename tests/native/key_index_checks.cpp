// Checks of the numbering of 64-bit keys without R: ids against a
// numbering by sorting, for regular key sets, lattices and random ones, on
// the three ways number_keys() takes (a small table, a table sized by the
// estimate, partitions), and the estimate of the distinct count. The digest
// holds the ids, distinct counts and estimates checked.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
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
  std::size_t count = 0;
};

// Numbering by sorting rather than hashing: the keys sorted with their
// positions give each position the first position of its key, and the
// first positions, in order, take the ids.
Numbering numbered_by_sorting(const Keys& keys) {
  std::vector<std::pair<std::uint64_t, std::size_t>> sorted(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) sorted[i] = {keys[i], i};
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::size_t> first_of(keys.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const bool starts_run = k == 0 || sorted[k].first != sorted[k - 1].first;
    first_of[sorted[k].second] = starts_run ? sorted[k].second : first_of[sorted[k - 1].second];
  }
  Numbering numbering;
  numbering.ids.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (first_of[i] == i) {
      numbering.ids[i] = static_cast<std::int32_t>(numbering.distinct.size());
      numbering.distinct.push_back(keys[i]);
    } else {
      numbering.ids[i] = numbering.ids[first_of[i]];
    }
  }
  numbering.count = numbering.distinct.size();
  return numbering;
}

// Reads the keys of a vector. Every call of number_keys() here takes this
// one type, so that its templates are compiled once rather than once for
// each lambda.
struct KeysAt {
  const Keys* keys;
  std::uint64_t operator()(std::size_t i) const { return (*keys)[i]; }
};

Numbering numbered(const Keys& keys, std::size_t threads,
                   kelto::IdOrder order = kelto::IdOrder::first_appearance, bool with_keys = true) {
  Numbering got;
  got.ids.assign(keys.size(), -1);
  got.count = kelto::number_keys(keys.size(), KeysAt{&keys}, got.ids.data(),
                                 with_keys ? &got.distinct : nullptr, threads, order);
  return got;
}

// Whether `got` numbers the keys as `expected` does but for the order of
// the ids: dense, one id for equal keys and different ids for different
// ones, and, `with_keys`, the key of each id.
bool same_but_for_order(const Keys& keys, const Numbering& got, const Numbering& expected,
                        bool with_keys) {
  if (got.count != expected.count) return false;
  if (with_keys && got.distinct.size() != got.count) return false;
  std::vector<std::int32_t> renamed(expected.count, -1);
  std::vector<bool> taken(expected.count, false);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::int32_t id = got.ids[i];
    if (id < 0 || static_cast<std::size_t>(id) >= got.count) return false;
    std::int32_t& name = renamed[static_cast<std::size_t>(expected.ids[i])];
    if (name < 0) {
      if (taken[static_cast<std::size_t>(id)]) return false;
      taken[static_cast<std::size_t>(id)] = true;
      name = id;
    }
    if (name != id) return false;
    if (with_keys && got.distinct[static_cast<std::size_t>(id)] != keys[i]) return false;
  }
  return true;
}

void check_numbering(const Keys& keys, const std::string& name) {
  const Numbering expected = numbered_by_sorting(keys);
  const Numbering got = numbered(keys, 1);
  expect(got.ids == expected.ids, name + ": ids");
  expect(got.distinct == expected.distinct, name + ": keys of the ids");
  expect(got.count == expected.count, name + ": distinct count");
  digest().add_all(got.ids);
  digest().add(static_cast<std::int64_t>(got.count));
  expect(numbered(keys, 1, kelto::IdOrder::first_appearance, false).ids == expected.ids,
         name + ": ids without the keys");
  for (const std::size_t threads : {2ul, 3ul, 8ul}) {
    const Numbering threaded = numbered(keys, threads);
    const std::string on = name + " on " + std::to_string(threads) + " threads";
    expect(threaded.ids == expected.ids, on + ": ids");
    expect(threaded.distinct == expected.distinct, on + ": keys of the ids");
  }
  for (const std::size_t threads : {1ul, 3ul}) {
    expect(same_but_for_order(keys, numbered(keys, threads, kelto::IdOrder::any), expected, true),
           name + " in any order on " + std::to_string(threads) + " threads");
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

// Keys of one regular shape drawn from a set of any size, up to four
// stretches of them, on 1 to 8 threads, in either order, with or without
// their keys: every way of numbering meets sizes and repeats of all kinds.
void check_random_numberings(Random& random, int cases) {
  for (int c = 0; c < cases; ++c) {
    const std::size_t items = random.below((std::uint64_t{1} << random.below(19)) + 1);
    const std::uint64_t distinct = std::uint64_t{1} << random.below(41);
    const Keys keys = drawn_keys(random, static_cast<int>(random.below(5)), items, distinct);
    const auto threads = static_cast<std::size_t>(1 + random.below(8));
    const auto order = random.one_in(2) ? kelto::IdOrder::any : kelto::IdOrder::first_appearance;
    const bool with_keys = !random.one_in(4);
    const Numbering expected = numbered_by_sorting(keys);
    const Numbering got = numbered(keys, threads, order, with_keys);
    const bool same = order == kelto::IdOrder::any
                          ? same_but_for_order(keys, got, expected, with_keys)
                          : got.ids == expected.ids && got.count == expected.count &&
                                (!with_keys || got.distinct == expected.distinct);
    expect(same, "random numbering, case " + std::to_string(c) + ": " + std::to_string(items) +
                     " keys on " + std::to_string(threads) + " threads");
    if (order == kelto::IdOrder::first_appearance) digest().add_all(got.ids);
    digest().add(static_cast<std::int64_t>(got.count));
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

// The argument caps the number of random numberings.
int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::stoi(argv[1]) : 2000;
  Random random(20261221);
  check_incremental_index();
  check_shapes_and_sizes(random);
  check_lattices();
  check_random_numberings(random, cases);
  check_estimates();
  return kelto_checks::report("key index");
}
