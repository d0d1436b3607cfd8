// Checks of the enumeration core on its own, without R: the group order
// against the C++ library's real unordered map (with libstdc++), the rows
// and out-of-range reads against the pair-by-pair algorithm, and the counts
// against every pair. The digest holds the group orders, rows and counts
// checked, the same with every C++ library.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "allocation.h"
#include "expect.h"
#include "hash_map_order.h"
#include "interruption.h"
#include "label_map.h"
#include "large_vector.h"
#include "listing_plan.h"
#include "pair_counts.h"
#include "pair_metrics.h"
#include "parallel.h"
#include "radix.h"
#include "random.h"
#include "thread_pool.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using Labels = std::vector<std::int32_t>;

using kelto_checks::digest;
using kelto_checks::expect;
using kelto_checks::Random;

// The map serves as a set: emplace() reports whether the label was new, and the empty positions
// stay unused. The order of the result comes from `labels`, not from the map.
Labels distinct_in_first_appearance_order(const Labels& labels) {
  std::vector<std::int32_t> keys;
  kelto::LabelMap seen;
  for (const std::int32_t label : labels) {
    if (seen.emplace(label, std::vector<std::int32_t>()).second) keys.push_back(label);
  }
  return keys;
}

// Keys in the order kelto reproduces.
Labels reproduced_order(const Labels& labels) {
  // The iteration order of a hash map depends on the order of insertion, so the keys are handed
  // over as a map filled from `labels` would meet them. What comes back are indices into `keys`,
  // not labels.
  const Labels keys = distinct_in_first_appearance_order(labels);
  Labels order;
  for (const std::int32_t index : kelto::hash_map_iteration_order(keys))
    order.push_back(keys[index]);
  return order;
}

// The reader refers to `labels` without copying them, so they must outlive it.
auto label_reader(const Labels& labels) {
  return [&labels](std::size_t i) { return labels[i]; };
}

#if defined(__GLIBCXX__)
// The macro comes from libstdc++'s own headers, so this test has to stay below the includes.
constexpr bool kHaveGnuMap = true;
#else
constexpr bool kHaveGnuMap = false;
#endif

// Keys in the order of the C++ library's own map.
Labels library_order(const Labels& labels) {
  Labels order;
  for (const auto& entry : kelto::map_positions_by_label(label_reader(labels), labels.size()))
    order.push_back(entry.first);
  return order;
}

// The order goes into the digest with every library, but is compared with the real map only under
// libstdc++. Elsewhere, comparing digests between builds is what shows a difference.
void check_order(const Labels& labels, const std::string& name) {
  const Labels order = reproduced_order(labels);
  digest().add_all(order);
  if (kHaveGnuMap) expect(order == library_order(labels), "group order: " + name);
}

// Bucket count of a default-constructed map once it holds `key_count` keys.
std::uint64_t hash_map_bucket_count(std::uint64_t key_count) {
  if (key_count == 0) return 1;
  // The map holds at most one key per bucket, so its array is the smallest tabled size that is not
  // below the number of keys: 13 keys fit 13 buckets, and a 14th moves the map to 29. The search
  // needs the table in ascending order.
  const auto* found = std::lower_bound(std::begin(kelto::kHashMapBucketCounts),
                                       std::end(kelto::kHashMapBucketCounts), key_count);
  // 0 stands for a number of keys beyond the table. No map reports that many buckets, so the
  // comparison fails instead of reading past the end.
  return found == std::end(kelto::kHashMapBucketCounts) ? 0 : *found;
}

void check_bucket_counts() {
  if (!kHaveGnuMap) return;
  kelto::LabelMap map;
  for (std::int32_t key = 0; key < 3000000; ++key) {
    map[key];
    // A map as full as its bucket array is at the last size before it grows, so a wrong threshold
    // shows there. Other sizes are sampled, because a check builds its message even when it
    // passes.
    if (key % 9973 == 0 || map.size() == map.bucket_count() ||
        map.size() == map.bucket_count() + 1) {
      expect(hash_map_bucket_count(map.size()) == map.bucket_count(),
             "bucket count at " + std::to_string(map.size()) + " keys");
    }
  }
}

void check_orders(Random& random) {
  const std::vector<std::int32_t> bucket_counts = {13, 29, 59, 127, 257, 541, 1109, 2357};
  check_order({5, 5, 5, 7}, "5 5 5 7");
  check_order({3, 1, 3, 2, 1, 3, 2}, "3 1 3 2 1 3 2");
  // 0 and 13 share bucket 0 of 13, so the order within one bucket matters here.
  check_order({0, 1, 13, 0, 1, 13}, "0 1 13");
  check_order({INT_MIN, 5, -1, 2, INT_MIN, 5, -1, 2}, "negative keys and NA");
  // Every growth threshold, one key either side.
  for (const std::int32_t count : bucket_counts) {
    // For 13 buckets these are 12, 13, 14 and 15 keys: not yet full, full, just grown and one key
    // later.
    for (std::int32_t size = count - 1; size <= count + 2; ++size) {
      Labels ascending(static_cast<std::size_t>(size));
      for (std::int32_t k = 0; k < size; ++k) ascending[static_cast<std::size_t>(k)] = k;
      check_order(ascending, "0..n-1 with n = " + std::to_string(size));
      // The same keys inserted in another order; the set alone does not settle the order of
      // iteration.
      random.shuffle(ascending);
      check_order(ascending, "shuffled 0..n-1 with n = " + std::to_string(size));
    }
  }
  // Keys that collide in one or several bucket arrays.
  for (const std::int32_t count : bucket_counts) {
    Labels colliding;
    // While the array has `count` buckets, multiples from 0 up fall into bucket 0. A negative key
    // is sign-extended to 64 bits first, which moves the negative multiples together into another
    // bucket, 2^64 mod `count`.
    for (std::int32_t k = -300; k < 300; ++k) colliding.push_back(k * count);
    random.shuffle(colliding);
    check_order(colliding, "multiples of " + std::to_string(count));
    Labels mixed = colliding;
    // Multiples of 13 * 29 = 377 collide both in 13 and in 29 buckets, and the 0 to 2 added
    // spreads them over three neighbouring buckets. Some keys may repeat those already there.
    for (std::int32_t k = 0; k < 200; ++k)
      mixed.push_back(k * 13 * 29 + static_cast<std::int32_t>(random.below(3)));
    random.shuffle(mixed);
    check_order(mixed, "multiples of " + std::to_string(count) + " and of 13 * 29");
  }
  // Extremes of the key range, where the sign extension shows.
  Labels extremes = {INT_MIN, INT_MAX, -1, 0, 1, INT_MIN + 1, INT_MAX - 1};
  for (int k = 0; k < 100; ++k) extremes.push_back(random.any_label());
  check_order(extremes, "extremes");
  // Random sequences with repeats, few or many distinct keys.
  for (int round = 0; round < 400; ++round) {
    const std::size_t size = random.below(3000);
    // The range runs from 1, where each label is 0, to 2^32, which covers the whole int32 range
    // once half of it is subtracted. The arithmetic is in 64 bits because 2^32 does not fit in 32.
    const std::uint64_t range = std::uint64_t{1} << random.below(33);
    Labels labels(size);
    for (auto& label : labels)
      label = static_cast<std::int32_t>(static_cast<std::int64_t>(random.below(range)) -
                                        static_cast<std::int64_t>(range / 2));
    check_order(labels, "random round " + std::to_string(round));
  }
  // A million distinct keys, spread and dense.
  Labels spread(1000000);
  for (auto& label : spread) label = random.any_label();
  check_order(spread, "1,000,000 random keys");
  Labels dense(1200000);
  for (std::size_t k = 0; k < dense.size(); ++k) dense[k] = static_cast<std::int32_t>(k) - 600000;
  random.shuffle(dense);
  check_order(dense, "1,200,000 shuffled consecutive keys");
}

struct Rows {
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> second;
  std::vector<std::int32_t> out_of_range_reads;
  // Vectors compare element by element, so rows and reads must agree in their order as well as in
  // their contents.
  bool operator==(const Rows& other) const {
    return first == other.first && second == other.second &&
           out_of_range_reads == other.out_of_range_reads;
  }
};

// The pair-by-pair algorithm: every pair of every group, both labels read.
Rows pair_by_pair(const Labels& grouping, const Labels& compared) {
  const kelto::LabelMap map =
      kelto::map_positions_by_label(label_reader(grouping), grouping.size());
  // Pointers to the groups inside `map`, which must therefore stay alive and unchanged until the
  // loops end.
  std::vector<const std::vector<std::int32_t>*> groups;
  if (kHaveGnuMap) {
    for (const auto& entry : map) groups.push_back(&entry.second);
  } else {
    // Without libstdc++ the map's own order is a different one, so the groups are visited in the
    // reproduced order. The rows are still checked pair by pair, but the group order is then taken
    // as given.
    for (const std::int32_t key : reproduced_order(grouping)) groups.push_back(&map.at(key));
  }
  Rows rows;
  // A position past the end of `compared` is recorded and reads as INT_MIN, the value of NA. Two
  // such reads are equal and give no row, and neither does one paired with a real INT_MIN label.
  auto read = [&](std::int32_t position) {
    if (static_cast<std::size_t>(position) < compared.size())
      return compared[static_cast<std::size_t>(position)];
    rows.out_of_range_reads.push_back(position);
    return INT_MIN;
  };
  for (const auto* positions : groups) {
    for (std::size_t i = 0; i + 1 < positions->size(); ++i) {
      for (std::size_t j = i + 1; j < positions->size(); ++j) {
        const std::int32_t p = (*positions)[i];
        const std::int32_t q = (*positions)[j];
        // Reads p in a statement of its own: C++ does not fix which operand of != is evaluated
        // first, and the order of the recorded reads is part of the result.
        const std::int32_t label_p = read(p);
        if (label_p != read(q)) {
          rows.first.push_back(p);
          rows.second.push_back(q);
        }
      }
    }
  }
  return rows;
}

Rows enumerated(const Labels& grouping, const Labels& compared) {
  const kelto::ListingPlan pairs({grouping.data(), grouping.size()},
                                 {compared.data(), compared.size()}, kelto::GroupOrder::hash_map);
  Rows rows;
  // write() gets bare pointers, so both vectors must already have the full number of rows, which
  // the plan knows once it is built.
  rows.first.resize(pairs.size());
  rows.second.resize(pairs.size());
  pairs.write(rows.first.data(), rows.second.data());
  pairs.for_each_out_of_range_read(
      [&](std::int32_t position) { rows.out_of_range_reads.push_back(position); });
  return rows;
}

// Every pair of items examined in both labellings.
kelto::PairCounts counted_pair_by_pair(const Labels& a, const Labels& b) {
  // The counts start at zero and each pair adds to exactly one of them, so for n items they sum to
  // n(n - 1)/2.
  kelto::PairCounts counts{};
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = i + 1; j < a.size(); ++j) {
      const bool same_a = a[i] == a[j];
      const bool same_b = b[i] == b[j];
      // A pair together in b alone counts as gs, one together in a alone as sg. Exchanging the two
      // labellings exchanges these counts, so callers must pass them in the same order as to
      // count_pairs().
      if (same_a && same_b)
        ++counts.both;
      else if (same_b)
        ++counts.gs;
      else if (same_a)
        ++counts.sg;
      else
        ++counts.neither;
    }
  }
  return counts;
}

// Compares the four counts in turn; a count added to the struct has to be added here too, or
// differences in it pass unnoticed.
bool operator==(const kelto::PairCounts& x, const kelto::PairCounts& y) {
  return x.both == y.both && x.gs == y.gs && x.sg == y.sg && x.neither == y.neither;
}

Labels random_labels(Random& random, std::size_t size, int style) {
  Labels labels(size);
  // Style 0 keeps to four values at most, for a few large groups. The other styles range up to one
  // value per item and one more.
  const std::uint64_t distinct = 1 + random.below(style == 0 ? 4 : size + 1);
  const std::int32_t collide = std::vector<std::int32_t>{13, 29, 59, 127, 257}[random.below(5)];
  for (auto& label : labels) {
    const auto draw = static_cast<std::int32_t>(random.below(distinct));
    switch (style) {
      case 0:
        label = draw;
        break;
      case 1:
        // Multiples of a bucket count, so that labels collide in the hash map while its array has
        // that size.
        label = draw * collide;
        break;
      case 2:
        // Negative labels with NA among them; 0 still occurs, as -0 is 0.
        label = random.one_in(8) ? INT_MIN : -draw;
        break;
      default:
        label = random.one_in(5) ? random.any_label() : draw;
        break;
    }
  }
  return labels;
}

void add_to_digest(const kelto::PairCounts& counts) {
  // The order of this list is part of the digest, so changing it changes the digest even when the
  // counts agree.
  for (const std::uint64_t count : {counts.both, counts.gs, counts.sg, counts.neither})
    digest().add(static_cast<std::int64_t>(count));
}

void check_random_rows(Random& random, int cases) {
  for (int c = 0; c < cases; ++c) {
    const std::size_t size = random.below(120);
    const Labels grouping = random_labels(random, size, static_cast<int>(random.below(4)));
    std::size_t compared_size = size;
    // A compared labelling that can be shorter than the grouping, down to empty, so that pairs
    // read past its end.
    if (random.one_in(5)) compared_size = random.below(size + 1);
    // This draw replaces the one above when both happen. The up to three labels beyond the
    // grouping belong to no item, so they must not show in the rows.
    if (random.one_in(10)) compared_size = size + random.below(4);
    const Labels compared = random_labels(random, compared_size, static_cast<int>(random.below(4)));
    const Rows got = enumerated(grouping, compared);
    // count_pairs() refuses labellings of unequal length, so these cases check the rows alone.
    if (compared.size() == grouping.size()) {
      const kelto::PairCounts counts = kelto::count_pairs({compared.data(), compared.size()},
                                                          {grouping.data(), grouping.size()});
      expect(counts == counted_pair_by_pair(compared, grouping),
             "random counts, case " + std::to_string(c));
      add_to_digest(counts);
    }
    expect(got == pair_by_pair(grouping, compared), "random rows, case " + std::to_string(c));
    digest().add_all(got.first);
    digest().add_all(got.second);
    digest().add_all(got.out_of_range_reads);
  }
}

void check_limits() {
  // The count is known before any row is written.
  Labels one_group(65537, 7);
  Labels distinct(65537);
  for (std::size_t k = 0; k < distinct.size(); ++k) distinct[k] = static_cast<std::int32_t>(k);
  const kelto::ListingPlan pairs({one_group.data(), one_group.size()},
                                 {distinct.data(), distinct.size()}, kelto::GroupOrder::hash_map);
  // One group of 65,537 items with distinct compared labels turns each pair into a row: 65537 *
  // 65536 / 2 = 2,147,516,416, just above 2^31 - 1 = 2,147,483,647. No row is written, so the
  // check needs no memory for them.
  expect(pairs.size() == 65537ull * 65536ull / 2, "row count beyond 2^31 - 1");
  digest().add(static_cast<std::int64_t>(pairs.size()));
  bool refused = false;
  try {
    // The span claims far more labels than the array holds, so the length has to be checked before
    // an element is read.
    const kelto::ListingPlan overlong({one_group.data(), kelto::kMaxItems + 1},
                                      {distinct.data(), 0}, kelto::GroupOrder::hash_map);
  } catch (const std::length_error&) {
    refused = true;
  }
  expect(refused, "2^31 items are refused before any element is read");
  bool unequal_refused = false;
  try {
    kelto::count_pairs({one_group.data(), 3}, {distinct.data(), 2});
  } catch (const std::invalid_argument&) {
    unequal_refused = true;
  }
  expect(unequal_refused, "counting needs labellings of equal length");
}

// Larger cases with many labels on both sides, and small ones of every style.
void check_counts_of_many_labels(Random& random) {
  for (int c = 0; c < 400; ++c) {
    const bool many_labels = c % 10 == 0;
    const std::size_t size = many_labels ? 1500 + random.below(1000) : random.below(120);
    // Style 0 is left out of the large cases, as its four values at most would not give many
    // labels.
    const auto style = [&] {
      return static_cast<int>(many_labels ? 1 + random.below(3) : random.below(4));
    };
    const Labels a = random_labels(random, size, style());
    const Labels b = random_labels(random, size, style());
    const kelto::PairCounts counts =
        kelto::count_pairs({a.data(), a.size()}, {b.data(), b.size()}, 1 + c % 3);
    expect(counts == counted_pair_by_pair(a, b),
           "counts of many labels, case " + std::to_string(c));
    add_to_digest(counts);
  }
}

bool close_to(double got, double expected) {
  // The bound is a few units in the last place of a double. For an expected value of 0 it is 0, so
  // the result must be exact.
  return std::fabs(got - expected) <= 1e-15 * std::fabs(expected);
}

void check_pair_metrics() {
  // One false merge and two missed links among four items.
  const kelto::PairMetrics small = kelto::pair_metrics({1, 2, 1, 2});
  expect(*small.precision == 0.5 && close_to(*small.recall, 1.0 / 3) && close_to(*small.f1, 0.4),
         "precision, recall and F1 of a small case");
  // Rand is (1 + 2) / 6. The pairs together number 2 and 3, so chance alone gives 2 * 3 / 6 = 1
  // pair together in both, just what is found, and the adjusted index is 0. Fowlkes-Mallows is 1 /
  // sqrt(2 * 3), Jaccard 1 / 4.
  expect(small.rand == 0.5 && small.adjusted_rand == 0 &&
             close_to(small.fowlkes_mallows, std::sqrt(1.0 / 6)) && *small.jaccard == 0.25,
         "Rand, adjusted Rand, Fowlkes-Mallows and Jaccard of a small case");
  const kelto::PairMetrics none = kelto::pair_metrics({0, 0, 0, 0});
  expect(!none.precision && !none.recall && !none.f1 && !none.jaccard,
         "no pair: the ratios are undefined");
  expect(none.rand == 1 && none.adjusted_rand == 1 && none.fowlkes_mallows == 0,
         "no pair: limiting values");
  // Counts past 2^60 whose products differ by one: in doubles both products
  // round to 2^120 and the index would come out as 0.
  const std::uint64_t big = std::uint64_t{1} << 60;
  // With B = 2^60, (B + 1)(B - 1) - B * B = -1, and the index reduces to -1 / (4B^2 - 1). The
  // difference of the products has to be exact before it becomes a double.
  const double below = kelto::pair_metrics({big + 1, big, big, big - 1}).adjusted_rand;
  expect(close_to(below, -1 / (std::ldexp(1.0, 122) - 1)),
         "adjusted Rand index of -1 / (2^122 - 1)");
  // The other sign: B * B - (B - 1)(B + 1) = 1, over 4B^2 + 1.
  const double above = kelto::pair_metrics({big, big - 1, big + 1, big}).adjusted_rand;
  expect(close_to(above, 1 / (std::ldexp(1.0, 122) + 1)), "adjusted Rand index of 1 / (2^122 + 1)");
}

void check_allocation_messages() {
  expect(kelto::format_bytes(1200000000) == "1.2 GB", "1.2 GB");
  expect(kelto::format_bytes(999) == "999 bytes", "999 bytes");
  // Rounded to one decimal this would read 1000.0 of the smaller unit, so the unit has to be
  // chosen with the rounding in mind.
  expect(kelto::format_bytes(999960) == "1.0 MB", "999960 bytes round up to 1.0 MB");
  expect(kelto::format_count(30000000) == "30,000,000", "30,000,000");
  expect(kelto::format_count(999) == "999", "999");
  const std::string message =
      kelto::allocation_failure(1200000000, "grouping of 30,000,000 labels").what();
  expect(message == "cannot allocate 1.2 GB for the grouping of 30,000,000 labels", message);
}

// Large arrays freed in a scope serve the next ones that fit, from the head
// of a kept block whose rest stays kept, or from the largest kept block made
// larger; they go back to the system when keeping them would hold more
// than the live arrays have needed, when asked, and when the outermost
// scope ends, but for the smaller ones kept for the next scope.
void check_reused_arrays() {
  using Words = kelto::LargeVector<std::uint64_t>;
  constexpr std::size_t kWords = std::size_t{1} << 20;
  const auto block = [](std::size_t words) {
    return kelto::large_blocks::block_bytes(words * sizeof(std::uint64_t));
  };
  const auto kept = [] { return kelto::large_blocks::kept_bytes(); };
  // Fresh blocks are faulted in by the threads that write them.
  constexpr std::size_t kThreads = 2;
  const auto holds = [](const Words& words, std::uint64_t value) {
    return std::count(words.begin(), words.end(), value) ==
           static_cast<std::ptrdiff_t>(words.size());
  };
  {
    const kelto::ReuseFreedArrays outer(kThreads);
    {
      const kelto::ReuseFreedArrays inner(kThreads);
      Words first(kWords);
      Words second(kWords);
    }
    expect(kept() == 2 * block(kWords), "two freed arrays kept past an inner scope");
    Words half(kWords / 2);
    expect(kept() == 2 * block(kWords) - block(kWords / 2),
           "a smaller array takes the head of a kept block, the rest stays kept");
    half.assign(half.size(), 7);
    Words three_times(3 * kWords);
    expect(kept() == 0, "a fresh array above the peak gives the kept blocks back");
    three_times.assign(three_times.size(), 5);
    expect(holds(half, 7), "a reused array keeps what was written into it");
    expect(holds(three_times, 5), "an array grown from a kept block holds all its words");
  }
  expect(kept() == block(kWords / 2) + block(3 * kWords),
         "the blocks of a scope stay kept after it, within the bytes kept between scopes");
  {
    const kelto::ReuseFreedArrays scope(kThreads);
    const Words first(5 * kWords);
    const Words second(5 * kWords);
  }
  // The two blocks may be one, when they were mapped side by side.
  expect(kept() <= kelto::large_blocks::kKeptBetweenScopes,
         "past the bytes kept between scopes, the largest blocks go back when a scope ends");
  kelto::large_blocks::give_back_kept();
  expect(kept() == 0, "kept blocks go back to the system when asked, outside a scope");
  {
    const kelto::ReuseFreedArrays scope(kThreads);
    const std::uint64_t* whole_data = nullptr;
    {
      Words whole(kWords);
      whole_data = whole.data();
    }
    {
      Words head(kWords / 2);
      Words next(kWords / 4);
      expect(next.data() > head.data() && next.data() < whole_data + kWords,
             "two smaller arrays share one kept block");
      // Freed head first: the next part joins a kept block before it, then
      // the rest after it.
      Words().swap(head);
    }
    expect(kept() == block(kWords) && kelto::large_blocks::kept_blocks() == 1,
           "the parts of a block, freed, are kept whole again");
    Words again(kWords);
    expect(again.data() == whole_data, "a block kept whole again serves an array of its size");
  }
#if defined(__linux__)
  {
    const kelto::ReuseFreedArrays scope(kThreads);
    {
      Words smaller(kWords);
      smaller.assign(smaller.size(), 9);
    }
    // Default-initialised: the words are those of the pages kept.
    const Words larger(2 * kWords);
    expect(std::count(larger.begin(), larger.begin() + kWords, 9) ==
               static_cast<std::ptrdiff_t>(kWords),
           "a larger array grows the kept block and keeps its pages");
  }
#endif
  kelto::large_blocks::give_back_kept();
  {
    const kelto::ReuseFreedArrays scope(kThreads);
    { Words freed(kWords); }
    expect(kept() == block(kWords), "an array freed in a scope is kept");
    kelto::large_blocks::give_back_kept();
    expect(kept() == 0, "kept blocks go back to the system when asked, inside a scope");
    Words fresh(kWords);
    fresh.assign(fresh.size(), 3);
    expect(holds(fresh, 3), "an array allocated after the kept blocks went back");
  }
  expect(kept() == block(kWords), "an array freed in the last scope stays kept after it");
  { Words alone(kWords); }
  expect(kept() == 0, "nothing kept outside a scope");
}

#if defined(__linux__)
// How many pages of `words` are in memory.
std::size_t pages_in_memory(const kelto::LargeVector<std::uint64_t>& words) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(words.data()) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(words.data() + words.size());
  std::vector<unsigned char> pages((end - begin + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0) return 0;
  return static_cast<std::size_t>(
      std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; }));
}

// A fresh block in a scope of one thread comes with its pages in memory;
// in a scope of more, its pages wait for the threads that write them.
void check_fresh_pages() {
  constexpr std::size_t kWords = std::size_t{1} << 21;
  const std::size_t pages =
      kWords * sizeof(std::uint64_t) / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  kelto::large_blocks::give_back_kept();
  {
    const kelto::ReuseFreedArrays scope(1);
    const kelto::LargeVector<std::uint64_t> fresh(kWords);
    expect(pages_in_memory(fresh) >= pages, "a fresh array of a one-thread scope is in memory");
  }
  kelto::large_blocks::give_back_kept();
  {
    const kelto::ReuseFreedArrays scope(2);
    const kelto::LargeVector<std::uint64_t> fresh(kWords);
    expect(pages_in_memory(fresh) < pages,
           "a fresh array of a scope of two threads is faulted in as it is written");
  }
}

// Kilobytes of huge pages in the mapping that holds `address`, from the
// kernel's account of this process's mappings.
std::size_t huge_page_kb(const void* address) {
  std::ifstream maps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &begin, &end) == 2 &&
        line.find(':') > line.find(' ')) {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      return static_cast<std::size_t>(std::stoul(line.substr(14)));
    }
  }
  return 0;
}

// Large blocks ask for huge pages, where the system grants them on request,
// and keep them when a kept block grows.
void check_huge_pages() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  if (!std::getline(setting, modes) || modes.find("[never]") != std::string::npos) {
    std::printf("huge pages: not offered here, not checked\n");
    return;
  }
  using Words = kelto::LargeVector<std::uint64_t>;
  constexpr std::size_t kWords = std::size_t{1} << 23;
  kelto::large_blocks::give_back_kept();
  {
    Words fresh(kWords);
    std::fill(fresh.begin(), fresh.end(), 1);
    expect(huge_page_kb(fresh.data()) > 0, "a large fresh block is held in huge pages");
  }
  kelto::large_blocks::give_back_kept();
  {
    const kelto::ReuseFreedArrays scope(1);
    {
      Words whole(kWords);
      std::fill(whole.begin(), whole.end(), 1);
    }
    // The rest of the kept block starts off a huge page boundary, and is
    // grown, so moved, for the larger array.
    const Words head(kWords / 3);
    const std::size_t rest_kb = (kWords - kWords / 3) * sizeof(std::uint64_t) / 1024;
    const Words larger(kWords);
    expect(huge_page_kb(larger.data()) > rest_kb / 2,
           "a kept block grown off a huge page boundary keeps its huge pages");
  }
}
#endif

// Planning and counting poll the calling thread's interrupt check between
// passes; a check that throws stops them and the exception reaches the
// caller, whatever the thread count.
void check_interrupt_polls(Random& random) {
  struct Stop {};
  Labels grouping(200000);
  Labels compared(grouping.size());
  for (std::size_t i = 0; i < grouping.size(); ++i) {
    grouping[i] = static_cast<std::int32_t>(random.below(50000));
    compared[i] = static_cast<std::int32_t>(random.below(7));
  }
  const kelto::LabelSpan a{grouping.data(), grouping.size()};
  const kelto::LabelSpan b{compared.data(), compared.size()};
  int polls = 0;
  {
    const kelto::InterruptCheck counting([&polls] { ++polls; });
    kelto::ListingPlan plan(a, b, kelto::GroupOrder::hash_map, 4);
    plan.index_rows(kelto::RowOrder::position, 4);
    kelto::count_pairs(b, a, 4);
  }
  expect(polls >= 10, "planning, indexing and counting poll " + std::to_string(polls) + " times");
  for (const std::size_t threads : {1, 4}) {
    for (const int stop_at : {1, 3, polls / 2, polls - 1}) {
      int seen = 0;
      const kelto::InterruptCheck stopping([&seen, stop_at] {
        if (++seen == stop_at) throw Stop{};
      });
      bool stopped = false;
      try {
        kelto::ListingPlan plan(a, b, kelto::GroupOrder::hash_map, threads);
        plan.index_rows(kelto::RowOrder::position, threads);
        kelto::count_pairs(b, a, threads);
      } catch (const Stop&) {
        stopped = true;
      }
      expect(stopped && seen == stop_at, "stopped at poll " + std::to_string(stop_at) + " on " +
                                             std::to_string(threads) + " threads");
    }
  }
  // A sort of many words polls before its first pass and again while the
  // parts of its first digit are sorted in cache.
  // Drawn apart, so that the later checks' draws stay as they were.
  Random word_random(19);
  kelto::LargeVector<std::uint64_t> words(std::size_t{1} << 19);
  for (std::uint64_t& word : words) word = word_random.below(std::uint64_t{1} << 16);
  for (const std::size_t threads : {1, 4}) {
    int seen = 0;
    const kelto::InterruptCheck stopping([&seen] {
      if (++seen == 2) throw Stop{};
    });
    bool stopped = false;
    try {
      kelto::LargeVector<std::uint64_t> scratch;
      kelto::radix_sort(words, scratch, 0, 16, threads);
    } catch (const Stop&) {
      stopped = true;
    }
    expect(stopped && seen == 2,
           "a sort of many words stopped in cache on " + std::to_string(threads) + " threads");
  }
  int outer_polls = 0;
  int inner_polls = 0;
  {
    const kelto::InterruptCheck outer([&outer_polls] { ++outer_polls; });
    {
      const kelto::InterruptCheck inner([&inner_polls] { ++inner_polls; });
      kelto::poll_interrupt();
    }
    kelto::poll_interrupt();
    std::thread([] { kelto::poll_interrupt(); }).join();
  }
  kelto::poll_interrupt();
  expect(inner_polls == 1 && outer_polls == 1,
         "the innermost check of the polling thread runs, and no other");
}

// Runs run_tasks(threads, tasks) and says whether every task ran once and
// the first on the calling thread.
bool tasks_run_once(std::size_t threads, std::size_t tasks) {
  std::vector<std::atomic<int>> runs(tasks);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> first_on_caller{false};
  kelto::run_tasks(threads, tasks, [&](std::size_t task) {
    if (task == 0) first_on_caller = std::this_thread::get_id() == caller;
    ++runs[task];
  });
  return first_on_caller &&
         std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; });
}

// The threads kept waiting between passes: every task once, the first on the
// calling thread; failures rethrown; calls from within a task, from other
// threads at once and from a forked child all served.
void check_waiting_threads() {
  struct Case {
    std::size_t threads;
    std::size_t tasks;
  };
  for (const Case c : {Case{2, 2}, Case{3, 2}, Case{4, 4}, Case{8, 8}, Case{8, 17}, Case{15, 15}}) {
    expect(tasks_run_once(c.threads, c.tasks), "each of " + std::to_string(c.tasks) +
                                                   " tasks once on " + std::to_string(c.threads) +
                                                   " threads");
  }
  const std::size_t kept = kelto::waiting_thread_count();
  for (int call = 0; call < 50; ++call) tasks_run_once(8, 8);
  expect(kelto::waiting_thread_count() == kept && kept >= 7,
         "the same waiting threads serve one call after another");
  for (const std::size_t failing : {std::size_t{0}, std::size_t{5}}) {
    bool thrown = false;
    try {
      kelto::run_tasks(8, 8, [failing](std::size_t task) {
        if (task == failing) throw std::runtime_error("task " + std::to_string(task));
      });
    } catch (const std::runtime_error& failure) {
      thrown = failure.what() == "task " + std::to_string(failing);
    }
    expect(thrown && tasks_run_once(8, 8),
           "task " + std::to_string(failing) + "'s failure rethrown, the threads still serve");
  }
  std::atomic<int> inner_runs{0};
  kelto::run_tasks(
      4, 4, [&](std::size_t) { kelto::run_tasks(3, 3, [&](std::size_t) { ++inner_runs; }); });
  expect(inner_runs == 12, "calls from within tasks run on threads of their own");
  std::atomic<int> callers_served{0};
  {
    std::vector<std::thread> callers;
    for (int k = 0; k < 4; ++k) {
      callers.emplace_back([&] {
        for (int call = 0; call < 20; ++call) callers_served += tasks_run_once(6, 6);
      });
    }
    for (std::thread& caller : callers) caller.join();
  }
  expect(callers_served == 80, "calls from several threads at once each run every task once");
#ifndef _WIN32
  const pid_t child = fork();
  if (child == 0) {
    // The parent's waiting threads do not exist here: waiting for them
    // would hang, which the alarm turns into a failure.
    alarm(20);
    _exit(tasks_run_once(8, 8) && tasks_run_once(4, 9) ? 0 : 1);
  }
  int status = 0;
  expect(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0,
         "a forked child runs its tasks on threads of its own");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::stoi(argv[1]) : 3000;
  Random random(20261220);
  check_bucket_counts();
  check_orders(random);
  check_limits();
  check_allocation_messages();
  check_reused_arrays();
#if defined(__linux__)
  check_fresh_pages();
  check_huge_pages();
#endif
  check_interrupt_polls(random);
  check_waiting_threads();
  check_counts_of_many_labels(random);
  check_pair_metrics();
  check_random_rows(random, cases);
  std::printf("C++ library: %s\n",
              kHaveGnuMap ? "libstdc++, group order checked against its map" : "not libstdc++");
  return kelto_checks::report("core");
}
