// Checks of the core at scale, without R: the group order against
// libstdc++'s real unordered map up to millions of keys and around every
// growth of its bucket array; labels built to defeat hashing; and the same
// results for every thread count. The digest holds the group orders, rows
// and counts checked.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "expect.h"
#include "grouping.h"
#include "hash_map_order.h"
#include "label_map.h"
#include "lattices.h"
#include "listing_plan.h"
#include "pair_counts.h"
#include "radix.h"
#include "random.h"
#include "row_ranges.h"

namespace {

using Labels = std::vector<std::int32_t>;

using kelto_checks::digest;
using kelto_checks::expect;
using kelto_checks::Random;

#if defined(__GLIBCXX__)
constexpr bool kHaveGnuMap = true;
#else
constexpr bool kHaveGnuMap = false;
#endif

kelto::LabelSpan span(const Labels& labels) { return {labels.data(), labels.size()}; }

void add_to_digest(const kelto::PairCounts& counts) {
  for (const std::uint64_t count : {counts.both, counts.gs, counts.sg, counts.neither})
    digest().add(static_cast<std::int64_t>(count));
}

// Inserts `keys` (distinct) one by one into the library's map and, each
// time the map holds a checked number of keys, compares its iteration order
// with the reproduced one: one key below, at and above every bucket count
// up to `limit`, and at `limit` itself. The order of all keys goes into the
// digest, with every library.
void check_order_while_growing(const Labels& keys, const std::string& name) {
  if (!kHaveGnuMap) {
    digest().add_all(kelto::hash_map_iteration_order(keys, 4));
    return;
  }
  std::unordered_set<std::size_t> sizes = {keys.size()};
  for (const std::uint64_t count : kelto::kHashMapBucketCounts) {
    for (std::uint64_t size = count - 1; size <= count + 1; ++size) {
      if (size <= keys.size()) sizes.insert(static_cast<std::size_t>(size));
    }
  }
  kelto::LabelMap map;
  for (std::size_t inserted = 0; inserted < keys.size();) {
    map[keys[inserted++]];
    if (sizes.count(inserted) == 0) continue;
    const Labels prefix(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(inserted));
    const std::vector<std::int32_t> order = kelto::hash_map_iteration_order(prefix, 4);
    bool same = order.size() == map.size();
    std::size_t k = 0;
    for (auto entry = map.begin(); same && entry != map.end(); ++entry, ++k) {
      same = entry->first == prefix[static_cast<std::size_t>(order[k])];
    }
    expect(same, "group order of " + name + " at " + std::to_string(inserted) + " keys");
    if (inserted == keys.size()) digest().add_all(order);
  }
}

// `count` distinct keys in a random order: 0, 1, 2, ... shifted by a
// random offset and put through MurmurHash3's 32-bit finaliser, a
// bijection.
Labels distinct_random(Random& random, std::size_t count) {
  const auto offset = static_cast<std::uint32_t>(random.next());
  Labels keys(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t key = static_cast<std::uint32_t>(k) + offset;
    key = (key ^ (key >> 16)) * 0x85EBCA6Bu;
    key = (key ^ (key >> 13)) * 0xC2B2AE35u;
    keys[k] = static_cast<std::int32_t>(key ^ (key >> 16));
  }
  return keys;
}

// A lattice of 32-bit labels, wrapped past 2^31 as int32_t wraps.
Labels labels_of_lattice(kelto_checks::LatticeSteps steps, std::int64_t side) {
  Labels labels;
  for (const std::int64_t value : kelto_checks::lattice(steps, side))
    labels.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
  return labels;
}

Labels distinct_in_order(const Labels& labels) {
  std::unordered_set<std::int32_t> seen;
  Labels keys;
  for (const std::int32_t label : labels) {
    if (seen.insert(label).second) keys.push_back(label);
  }
  return keys;
}

void check_orders(Random& random, std::size_t most_keys) {
  check_order_while_growing(distinct_random(random, most_keys),
                            std::to_string(most_keys) + " random keys");
  Labels consecutive(1500000);
  for (std::size_t k = 0; k < consecutive.size(); ++k)
    consecutive[k] = static_cast<std::int32_t>(k) - 700000;
  random.shuffle(consecutive);
  check_order_while_growing(consecutive, "1,500,000 shuffled consecutive keys");
  // Many keys per bucket, at several bucket counts at once.
  for (const std::int64_t step : {13LL, 29LL * 59LL, 1024LL, 65536LL}) {
    const std::int64_t most = std::min<std::int64_t>(300000, INT32_MAX / step);
    Labels multiples;
    for (std::int64_t k = -most; k <= most; ++k)
      multiples.push_back(static_cast<std::int32_t>(k * step));
    random.shuffle(multiples);
    check_order_while_growing(
        multiples, std::to_string(multiples.size()) + " multiples of " + std::to_string(step));
  }
  check_order_while_growing(distinct_in_order(labels_of_lattice({46368, 75025}, 400)),
                            "a Fibonacci lattice");
}

// Labels that defeat a weak hash: the listing and the counting give what
// the pairs of equal labels give.
void check_hostile_labels() {
  for (const kelto_checks::LatticeSteps steps : kelto_checks::kHostileLattices) {
    const std::string name = kelto_checks::lattice_name(steps);
    const Labels labels = labels_of_lattice(steps, 400);
    // One group whose compared labels are the lattice: every pair is listed
    // but the ones of equal labels.
    std::uint64_t equal_pairs = 0;
    std::unordered_map<std::int32_t, std::uint64_t> sizes;
    for (const std::int32_t label : labels) ++sizes[label];
    for (const auto& entry : sizes) equal_pairs += entry.second * (entry.second - 1) / 2;
    const std::uint64_t items = labels.size();
    const Labels one_group(labels.size(), 7);
    const kelto::ListingPlan plan(span(one_group), span(labels), kelto::GroupOrder::hash_map);
    expect(plan.size() == items * (items - 1) / 2 - equal_pairs,
           "pairs in one group compared by the " + name);
    digest().add(static_cast<std::int64_t>(plan.size()));
    const kelto::PairCounts counts = kelto::count_pairs(span(labels), span(labels));
    expect(counts.both == equal_pairs && counts.gs == 0 && counts.sg == 0,
           "counts of the " + name + " with itself");
    add_to_digest(counts);
    const kelto::ListingPlan self(span(labels), span(labels), kelto::GroupOrder::hash_map);
    expect(self.size() == 0, "no pairs of the " + name + " with itself");
  }
}

struct Rows {
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> second;
  bool operator==(const Rows& other) const {
    return first == other.first && second == other.second;
  }
};

Rows listed(const Labels& grouping, const Labels& compared, std::size_t threads) {
  const kelto::ListingPlan plan(span(grouping), span(compared), kelto::GroupOrder::hash_map,
                                threads);
  Rows rows{std::vector<std::int32_t>(plan.size()), std::vector<std::int32_t>(plan.size())};
  plan.write(rows.first.data(), rows.second.data());
  return rows;
}

// Rows [from, to) of `rows`, as far as they go.
Rows sorted_by_position(const Rows& rows) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs(rows.first.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) pairs[k] = {rows.first[k], rows.second[k]};
  std::sort(pairs.begin(), pairs.end());
  Rows sorted;
  for (const auto& pair : pairs) {
    sorted.first.push_back(pair.first);
    sorted.second.push_back(pair.second);
  }
  return sorted;
}

Rows slice(const Rows& rows, std::size_t from, std::size_t to) {
  to = std::min(to, rows.first.size());
  from = std::min(from, to);
  const auto cut = [&](const std::vector<std::int32_t>& column) {
    return std::vector<std::int32_t>(column.begin() + static_cast<std::ptrdiff_t>(from),
                                     column.begin() + static_cast<std::ptrdiff_t>(to));
  };
  return {cut(rows.first), cut(rows.second)};
}

// Rows [from, to) in `order` of a plan whose rows were indexed on `threads`
// threads, written on them in pieces of 97 rows: each piece starts where a
// row range may, within the targets of a position.
// Rows [from, to) of `order`, from a plan grouped as that order needs.
Rows rows_in_order(const Labels& grouping, const Labels& compared, kelto::RowOrder order,
                   std::uint64_t from, std::uint64_t to, std::size_t threads) {
  kelto::ListingPlan plan(span(grouping), span(compared), kelto::group_order_for(order), threads);
  plan.index_rows(order, threads);
  to = std::min(to, plan.size());
  from = std::min(from, to);
  Rows rows{std::vector<std::int32_t>(to - from), std::vector<std::int32_t>(to - from)};
  kelto::write_rows_on_threads(
      plan, order, from, to, rows.first.data(), rows.second.data(), 0, threads, [] {}, 97);
  return rows;
}

// The pair-by-pair algorithm over the library's own map.
Rows pair_by_pair(const Labels& grouping, const Labels& compared) {
  Rows rows;
  for (const auto& entry : kelto::map_positions_by_label(
           [&grouping](std::size_t i) { return grouping[i]; }, grouping.size())) {
    const std::vector<std::int32_t>& positions = entry.second;
    for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
      for (std::size_t j = i + 1; j < positions.size(); ++j) {
        const auto p = static_cast<std::size_t>(positions[i]);
        const auto q = static_cast<std::size_t>(positions[j]);
        if (compared[p] != compared[q]) {
          rows.first.push_back(positions[i]);
          rows.second.push_back(positions[j]);
        }
      }
    }
  }
  return rows;
}

bool operator==(const kelto::PairCounts& x, const kelto::PairCounts& y) {
  return x.both == y.both && x.gs == y.gs && x.sg == y.sg && x.neither == y.neither;
}

bool operator==(const kelto::GroupedPositions& x, const kelto::GroupedPositions& y) {
  return x.positions == y.positions && x.group_ends == y.group_ends;
}

// The groups of `labels` in ascending order of label, through an ordered map.
kelto::GroupedPositions groups_in_label_order(const Labels& labels) {
  std::map<std::int32_t, std::vector<std::int32_t>> by_label;
  for (std::size_t i = 0; i < labels.size(); ++i)
    by_label[labels[i]].push_back(static_cast<std::int32_t>(i));
  kelto::GroupedPositions grouped;
  for (const auto& entry : by_label) {
    grouped.positions.insert(grouped.positions.end(), entry.second.begin(), entry.second.end());
    grouped.group_ends.push_back(static_cast<std::int32_t>(grouped.positions.size()));
  }
  return grouped;
}

// Random grouping and compared labels, each below its range.
struct RandomCase {
  const char* name;
  std::uint64_t grouping_range;
  std::uint64_t compared_range;
};

Labels random_labels(Random& random, std::size_t size, std::uint64_t range) {
  Labels labels(size);
  for (auto& label : labels) label = static_cast<std::int32_t>(random.below(range));
  return labels;
}

// Large enough that every pass is split between threads.
void check_thread_counts(Random& random) {
  const std::size_t size = 400000;
  const RandomCase cases[] = {{"small groups", size / 3, 5},
                              {"groups of about 50", size / 50, 3},
                              {"spread labels", std::uint64_t{1} << 32, std::uint64_t{1} << 32}};
  for (const RandomCase& c : cases) {
    const Labels grouping = random_labels(random, size, c.grouping_range);
    const Labels compared = random_labels(random, size, c.compared_range);
    const std::string name = c.name;
    const Rows single = listed(grouping, compared, 1);
    if (kHaveGnuMap) expect(single == pair_by_pair(grouping, compared), "rows of " + name);
    const kelto::PairCounts counts = kelto::count_pairs(span(compared), span(grouping));
    expect(counts.gs == single.first.size(), "counted and listed pairs agree for " + name);
    expect(kelto::group_positions(span(grouping), kelto::GroupOrder::by_label, 1) ==
               groups_in_label_order(grouping),
           "groups by label of " + name + " in ascending order of label");
    digest().add_all(single.first);
    digest().add_all(single.second);
    add_to_digest(counts);
    // Row ranges start from the row index, whose passes the threads share:
    // whole listings, and a range that starts inside a chain of runs.
    const std::uint64_t middle = single.first.size() / 3;
    const auto ranges_in_order = [&](kelto::RowOrder order, std::size_t threads) {
      return std::make_pair(
          rows_in_order(grouping, compared, order, 0, single.first.size(), threads),
          rows_in_order(grouping, compared, order, middle + 7, middle + 5007, threads));
    };
    const auto by_position = ranges_in_order(kelto::RowOrder::position, 1);
    expect(by_position.first == sorted_by_position(single), "position order of " + name);
    expect(ranges_in_order(kelto::RowOrder::group, 1).first == single, "indexed rows of " + name);
    for (const std::size_t threads : {2, 3, 8, 15}) {
      const std::string with = name + " on " + std::to_string(threads) + " threads";
      expect(listed(grouping, compared, threads) == single, "rows of " + with);
      const auto by_group = ranges_in_order(kelto::RowOrder::group, threads);
      expect(by_group.first == single, "group order indexed on " + with);
      expect(by_group.second == slice(single, middle + 7, middle + 5007),
             "a range of the group order indexed on " + with);
      expect(ranges_in_order(kelto::RowOrder::position, threads) == by_position,
             "position order indexed on " + with);
      expect(kelto::count_pairs(span(compared), span(grouping), threads) == counts,
             "counts of " + with);
      expect(kelto::group_positions(span(grouping), kelto::GroupOrder::first_appearance, threads) ==
                 kelto::group_positions(span(grouping), kelto::GroupOrder::first_appearance, 1),
             "groups in order of first appearance of " + with);
      expect(kelto::group_positions(span(grouping), kelto::GroupOrder::by_label, threads) ==
                 kelto::group_positions(span(grouping), kelto::GroupOrder::by_label, 1),
             "groups by label of " + with);
    }
  }
}

// Groups of many runs whose labels repeat, the largest spanning every
// thread's share of the runs: the row count, which rests on each run's link
// to the next run of its label, must match the counting, which links
// nothing, on every thread count. Groups interleave, so that runs of one
// label in different groups lie side by side when sorted by label.
void check_many_runs_per_group(Random& random) {
  const std::size_t size = 600000;
  const RandomCase cases[] = {{"one group of two labels", 1, 2},
                              {"three interleaved groups", 3, 4},
                              {"groups of about 33 runs", size / 48, 3}};
  for (const RandomCase& c : cases) {
    const Labels grouping = random_labels(random, size, c.grouping_range);
    const Labels compared = random_labels(random, size, c.compared_range);
    const kelto::PairCounts counts = kelto::count_pairs(span(compared), span(grouping));
    add_to_digest(counts);
    for (const std::size_t threads : {1, 2, 8}) {
      const std::string with = std::string(c.name) + " on " + std::to_string(threads) + " threads";
      const kelto::ListingPlan plan(span(grouping), span(compared), kelto::GroupOrder::hash_map,
                                    threads);
      expect(plan.size() == counts.gs, "listed and counted pairs agree for " + with);
      expect(plan.grouped_pairs() == counts.gs + counts.both, "grouped pairs of " + with);
    }
  }
}

// Listings of few rows per item sort their rows by position, each thread
// writing the rows of its share of the groups: the rows and any range of
// them must not depend on how the groups are shared out, with many groups
// per thread (record pairs, a quarter of the items moved) or one group
// holding most rows among singletons.
void check_rows_sorted_on_threads(Random& random) {
  const std::size_t size = 400000;
  Labels pairs(size);
  for (std::size_t i = 0; i < size; ++i) pairs[i] = static_cast<std::int32_t>(i / 2);
  Labels moved = pairs;
  for (std::size_t i = 0; i < size; i += 4) moved[i] = static_cast<std::int32_t>(size + i);
  Labels one_large_group(size);
  Labels two_labels(size);
  for (std::size_t i = 0; i < size; ++i) {
    const bool in_group = random.below(1000) == 0;
    one_large_group[i] = in_group ? -1 : static_cast<std::int32_t>(i);
    two_labels[i] = static_cast<std::int32_t>(random.below(2));
  }
  const struct {
    const char* name;
    const Labels& grouping;
    const Labels& compared;
  } cases[] = {{"record pairs", pairs, moved}, {"one large group", one_large_group, two_labels}};
  for (const auto& c : cases) {
    const Rows reference = sorted_by_position(listed(c.grouping, c.compared, 1));
    expect(!reference.first.empty() && 2 * reference.first.size() <= size,
           std::string("few rows per item in ") + c.name);
    const std::uint64_t from = reference.first.size() / 3 + 5;
    const std::uint64_t to = from + 4001;
    for (const std::size_t threads : {1, 2, 8}) {
      const std::string with = std::string(c.name) + " on " + std::to_string(threads) + " threads";
      expect(rows_in_order(c.grouping, c.compared, kelto::RowOrder::position, 0,
                           reference.first.size(), threads) == reference,
             "rows sorted by position of " + with);
      expect(rows_in_order(c.grouping, c.compared, kelto::RowOrder::position, from, to, threads) ==
                 slice(reference, from, to),
             "a range of the rows sorted by position of " + with);
    }
  }
}

// A sort that carries a value beside each record leaves the records as the
// plain sort does and each value beside its own record, whichever way the
// sort runs: top digit first with one or two passes in cache, every record
// of one top digit, least significant digit first, one pass, nothing to
// sort; and values past the end of their source, as for a compared vector
// shorter than the grouping one.
void check_sorts_carrying_values() {
  struct Case {
    const char* name;
    std::size_t size;
    unsigned bits;
    unsigned key_bits;
  };
  const Case cases[] = {{"top digit first, one pass in cache", 1 << 17, 16, 16},
                        {"top digit first, two passes in cache", 1 << 17, 24, 24},
                        {"one top digit for all", 1 << 17, 16, 7},
                        {"least significant digit first", 3000, 20, 20},
                        {"one pass", 5000, 8, 8},
                        {"one key", 100, 0, 0},
                        {"one record", 1, 12, 12}};
  Random random(23);
  for (const Case& c : cases) {
    kelto::LargeVector<std::uint64_t> words(c.size);
    for (std::size_t i = 0; i < c.size; ++i) {
      words[i] =
          kelto::pack_word(static_cast<std::uint32_t>(random.below(std::uint64_t{1} << c.key_bits)),
                           static_cast<std::uint32_t>(i));
    }
    std::vector<std::int32_t> source(c.size - c.size / 4);
    for (std::int32_t& value : source) value = static_cast<std::int32_t>(random.below(1000));
    const auto value_at = [&](std::size_t i) { return i < source.size() ? source[i] : -1; };
    const auto key = [](std::uint64_t word) { return kelto::high_half(word); };
    for (const std::size_t threads : {1, 4}) {
      const std::string with = std::string(c.name) + " on " + std::to_string(threads) + " threads";
      kelto::LargeVector<std::uint64_t> plain = words;
      kelto::LargeVector<std::uint64_t> carrying = words;
      kelto::LargeVector<std::uint64_t> scratch;
      kelto::radix_sort_by(plain, scratch, c.bits, threads, key);
      kelto::LargeVector<std::int32_t> carried;
      kelto::radix_sort_carrying(
          carrying, scratch, carried, c.bits, threads, key,
          [](std::uint64_t word) { return kelto::low_half(word); }, value_at);
      expect(carrying == plain, "records sorted carrying values: " + with);
      bool beside = carried.size() == c.size;
      for (std::size_t k = 0; beside && k < c.size; ++k)
        beside = carried[k] == value_at(kelto::low_half(carrying[k]));
      expect(beside, "each value beside its record: " + with);
    }
  }
}

}  // namespace

// The argument caps the number of random keys whose order is checked.
int main(int argc, char** argv) {
  const std::size_t most_keys = argc > 1 ? std::stoul(argv[1]) : 6000000;
  Random random(20261222);
  check_orders(random, most_keys);
  check_hostile_labels();
  check_thread_counts(random);
  check_many_runs_per_group(random);
  check_rows_sorted_on_threads(random);
  check_sorts_carrying_values();
  std::printf("C++ library: %s\n",
              kHaveGnuMap ? "libstdc++, group order checked against its map" : "not libstdc++");
  return kelto_checks::report("scale");
}
