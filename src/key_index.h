// Numbering of distinct 64-bit keys: the common ground on which labels of
// any type (doubles by value, strings by their interned pointer, 64-bit
// integers) become dense integer codes.
#ifndef KELTO_KEY_INDEX_H
#define KELTO_KEY_INDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "large_vector.h"
#include "parallel.h"
#include "prefetch.h"

namespace kelto {

// The order of the ids that number distinct keys: of their first
// appearance, or any order, the same keys sharing an id all the same, for
// work that only asks which keys are equal.
enum class IdOrder { first_appearance, any };

// Distinct keys, by id; filled on the threads that find them, without a
// serial fill of zeros first.
using KeyList = LargeVector<std::uint64_t>;

// The finaliser of MurmurHash3, a bijection of 64-bit integers: every input
// bit changes every output bit with probability close to one half, so the
// top bits that pick a slot depend on all the bits of the key.
inline std::uint64_t mix(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  key *= 0xC4CEB9FE1A85EC53ull;
  key ^= key >> 33;
  return key;
}

// Gives every distinct key a dense id 0, 1, 2, ... in order of first
// appearance, key by key across calls of add(). An open-addressing table
// holds the keys; every key is mixed with a salt drawn per index before it
// picks its slot, so regular key sets (arithmetic progressions, multiples of
// powers of two, pointers a fixed stride apart) spread like random ones and
// no input can be made slow ahead of time. The ids do not depend on the salt.
class KeyIndex {
 public:
  KeyIndex();

  // Forgets every key, keeping the memory, and makes room for
  // `expected_keys` distinct keys before the table grows.
  void clear(std::size_t expected_keys);

  // Writes the id of keys[i] to ids[i] for i < count, numbering new keys
  // after those seen before.
  void add(const std::uint64_t* keys, std::size_t count, std::int32_t* ids);

  // Number of distinct keys seen so far.
  std::size_t size() const { return keys_.size(); }
  // Key of each id, in order of first appearance.
  const std::vector<std::uint64_t>& keys() const { return keys_; }

 private:
  struct Slot {
    std::uint64_t key;
    std::int32_t id;
  };

  std::uint64_t hash(std::uint64_t key) const { return mix(key ^ salt_); }
  std::int32_t find_or_insert(std::uint64_t key, std::uint64_t hash);
  std::int32_t insert(Slot& slot, std::uint64_t key);
  void grow();

  std::vector<Slot> slots_;
  unsigned shift_;
  std::uint64_t salt_;
  std::vector<std::uint64_t> keys_;
};

// Keys are handed over in blocks of this many, small enough to stay in the
// first-level cache while they are made and indexed.
constexpr std::size_t kKeyBlock = 2048;

// While this many distinct keys at most have been seen, the table of a
// KeyIndex stays in the second-level cache.
constexpr std::size_t kKeysInCache = std::size_t{1} << 15;

// Up to this many distinct keys a KeyIndex numbers them faster than
// partitions do; past it, its table (64 MB here) costs a cache and TLB miss
// per key.
constexpr std::size_t kKeysForTable = std::size_t{1} << 21;

// An estimate of the number of distinct keys, within a few percent, from
// one pass over their mixed values in a few kilobytes (HyperLogLog).
class DistinctKeyEstimate {
 public:
  DistinctKeyEstimate();
  // Counts a key by its value through mix() or another bijection as strong.
  void add(std::uint64_t mixed);
  // Counts the keys counted by `other` too.
  void merge(const DistinctKeyEstimate& other);
  double value() const;

 private:
  std::vector<std::uint8_t> ranks_;
};

// Numbering by radix partitioning, for many distinct keys: the keys are
// hashed into partitions small enough to be numbered within the caches, and
// the partitions are then read back in step with the keys, so that every
// pass over memory larger than the caches is sequential but one lookup per
// key in a table of one entry per distinct key.
//
// The keys come in consecutive stretches, each handed over in order, three
// times (count, place, number), and the stretches may be handed over at the
// same time from different threads. Within a partition the keys of each
// stretch follow those of the stretches before it, so every key keeps its
// place in the order of all keys, whatever the number of stretches.
class KeyPartitions {
 public:
  KeyPartitions(std::size_t count, std::size_t stretches);

  std::size_t stretches() const { return stretches_.size(); }

  // First pass: counts the keys of each partition, and estimates how many
  // are distinct.
  void count(std::size_t stretch, const std::uint64_t* keys, std::size_t size);
  double distinct_estimate() const;
  // Second pass, after start_placing(): stores the keys, by their hash, in
  // their partitions.
  void start_placing();
  void place(std::size_t stretch, const std::uint64_t* keys, std::size_t size);
  // Numbers the keys within each partition, in order of first appearance,
  // on up to `threads` threads, and returns the number of distinct keys.
  std::size_t number_partitions(std::size_t threads);
  // Third pass: writes to ids[i] an id of keys[i] that is dense over all
  // distinct keys but in partition order, and notes the ids seen first and,
  // if `keep_keys`, their keys.
  void number(std::size_t stretch, const std::uint64_t* keys, std::size_t size, std::int32_t* ids,
              bool keep_keys);
  // Turns the ids of number() into ids in `order`, on up to `threads`
  // threads; `ids_of_stretch(s)` gives where the ids of stretch s begin and
  // `stretch_size(s)` how many there are. Unless `distinct` is null, stores
  // there the key of each id.
  template <typename IdsOfStretch, typename StretchSize>
  void renumber(IdsOfStretch ids_of_stretch, StretchSize stretch_size, std::size_t threads,
                KeyList* distinct, IdOrder order);

 private:
  // Each on cache lines of its own, as the threads write them side by
  // side.
  struct alignas(64) Stretch {
    std::size_t size = 0;
    DistinctKeyEstimate estimate;
    // Per partition: the keys counted, then where the next key goes or
    // comes from.
    std::vector<std::size_t> cursors;
    // Per partition: where this stretch's keys begin.
    std::vector<std::size_t> begins;
    // Per partition: the local id the next new key will have.
    std::vector<std::int32_t> next_local_ids;
    // The ids of number(), and the keys, of the keys seen first in this
    // stretch, in order.
    std::vector<std::int32_t> first_ids;
    std::vector<std::uint64_t> first_keys;
  };

  std::size_t partitions() const { return starts_.size() - 1; }
  std::size_t partition_of(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> partition_shift_);
  }
  std::uint64_t hash(std::uint64_t key) const { return mix(key ^ salt_); }
  void number_partition(std::size_t p, std::size_t expected, KeyIndex& table);

  unsigned partition_shift_;
  std::uint64_t salt_;
  std::vector<Stretch> stretches_;
  std::vector<std::size_t> starts_;
  LargeVector<std::uint64_t> hashes_;
  // The id of each key within its partition, in the order of the hashes.
  LargeVector<std::int32_t> local_ids_;
  // Where the ids of each partition begin among those of number().
  std::vector<std::size_t> id_starts_;
};

// Calls use(block, size, start) for consecutive blocks of key_at(i) while
// it returns true.
template <typename KeyAt, typename Use>
void for_each_key_block(std::size_t count, KeyAt& key_at, Use use) {
  std::uint64_t block[kKeyBlock];
  for (std::size_t start = 0; start < count; start += kKeyBlock) {
    const std::size_t size = count - start < kKeyBlock ? count - start : kKeyBlock;
    for (std::size_t i = 0; i < size; ++i) block[i] = key_at(start + i);
    if (!use(block, size, start)) return;
  }
}

template <typename IdsOfStretch, typename StretchSize>
void KeyPartitions::renumber(IdsOfStretch ids_of_stretch, StretchSize stretch_size,
                             std::size_t threads, KeyList* distinct, IdOrder order) {
  if (order == IdOrder::any) {
    // The ids of number() are dense already: only their keys are wanted.
    if (distinct == nullptr) return;
    distinct->resize(id_starts_.back());
    run_tasks(threads, stretches(), [&](std::size_t s) {
      const Stretch& stretch = stretches_[s];
      for (std::size_t j = 0; j < stretch.first_ids.size(); ++j) {
        (*distinct)[static_cast<std::size_t>(stretch.first_ids[j])] = stretch.first_keys[j];
      }
    });
    return;
  }
  // A key seen first in a stretch was not seen in the stretches before, so
  // the first keys of the stretches, one after the other, are all distinct
  // keys in order of first appearance.
  std::vector<std::size_t> offsets(stretches() + 1, 0);
  for (std::size_t s = 0; s < stretches(); ++s) {
    offsets[s + 1] = offsets[s] + stretches_[s].first_ids.size();
  }
  LargeVector<std::int32_t> id_of(offsets.back());
  if (distinct != nullptr) distinct->resize(offsets.back());
  run_tasks(threads, stretches(), [&](std::size_t s) {
    const std::vector<std::int32_t>& first = stretches_[s].first_ids;
    for (std::size_t j = 0; j < first.size(); ++j) {
      id_of[static_cast<std::size_t>(first[j])] = static_cast<std::int32_t>(offsets[s] + j);
    }
    if (distinct != nullptr) {
      std::copy(stretches_[s].first_keys.begin(), stretches_[s].first_keys.end(),
                distinct->begin() + static_cast<std::ptrdiff_t>(offsets[s]));
    }
  });
  run_tasks(threads, stretches(), [&](std::size_t s) {
    std::int32_t* const ids = ids_of_stretch(s);
    const std::size_t size = stretch_size(s);
    for (std::size_t i = 0; i < size; ++i) {
      if (i + kPrefetchDistance < size) {
        prefetch(&id_of[static_cast<std::size_t>(ids[i + kPrefetchDistance])]);
      }
      ids[i] = id_of[static_cast<std::size_t>(ids[i])];
    }
  });
}

// Where stretch s of `stretches` equal stretches of `count` keys begins.
inline std::size_t stretch_begin(std::size_t count, std::size_t stretches, std::size_t s) {
  return count * s / stretches;
}

// number_keys() by partitions, one stretch of keys per thread: the keys
// are made three times, or twice when `counted` says that the partitions
// have counted them already.
template <typename KeyAt>
std::size_t number_keys_in_partitions(KeyPartitions& partitions, std::size_t count, KeyAt& key_at,
                                      std::int32_t* ids, KeyList* distinct, bool counted,
                                      IdOrder order) {
  const std::size_t stretches = partitions.stretches();
  auto begin = [count, stretches](std::size_t s) { return stretch_begin(count, stretches, s); };
  auto each_stretch_block = [&](auto use) {
    run_tasks(stretches, stretches, [&](std::size_t s) {
      const std::size_t first = begin(s);
      auto stretch_key_at = [&key_at, first](std::size_t i) { return key_at(first + i); };
      for_each_key_block(begin(s + 1) - first, stretch_key_at,
                         [&](const std::uint64_t* keys, std::size_t size, std::size_t start) {
                           use(s, keys, size, ids + first + start);
                           return true;
                         });
    });
  };
  if (!counted) {
    each_stretch_block([&](std::size_t s, const std::uint64_t* keys, std::size_t size,
                           std::int32_t*) { partitions.count(s, keys, size); });
  }
  partitions.start_placing();
  each_stretch_block([&](std::size_t s, const std::uint64_t* keys, std::size_t size,
                         std::int32_t*) { partitions.place(s, keys, size); });
  const std::size_t distinct_count = partitions.number_partitions(stretches);
  each_stretch_block(
      [&](std::size_t s, const std::uint64_t* keys, std::size_t size, std::int32_t* block_ids) {
        partitions.number(s, keys, size, block_ids, distinct != nullptr);
      });
  partitions.renumber([&](std::size_t s) { return ids + begin(s); },
                      [&](std::size_t s) { return begin(s + 1) - begin(s); }, stretches, distinct,
                      order);
  return distinct_count;
}

// On one thread: writes the id of key_at(i) to ids[i] for every i < count, ids counting
// distinct keys 0, 1, 2, ... in order of first appearance, and, unless
// `distinct` is null, stores the key of each id there. Returns the number
// of distinct keys. The keys are made block by block, so that no copy of
// all of them is held.
//
// A KeyIndex numbers the keys while it holds few. Should it outgrow the
// caches, the keys are counted into partitions, which estimates how many
// are distinct, and the numbering starts again: in a KeyIndex of that size
// up to kKeysForTable keys, in the partitions above.
template <typename KeyAt>
std::size_t number_keys_on_one_thread(std::size_t count, KeyAt key_at, std::int32_t* ids,
                                      KeyList* distinct,
                                      IdOrder order = IdOrder::first_appearance) {
  auto each_block = [&](auto use) {
    for_each_key_block(count, key_at,
                       [&](const std::uint64_t* keys, std::size_t size, std::size_t start) {
                         return use(keys, size, ids + start);
                       });
  };
  KeyIndex index;
  each_block([&](const std::uint64_t* keys, std::size_t size, std::int32_t* block_ids) {
    index.add(keys, size, block_ids);
    return index.size() <= kKeysInCache;
  });
  if (index.size() > kKeysInCache) {
    KeyPartitions partitions(count, 1);
    each_block([&](const std::uint64_t* keys, std::size_t size, std::int32_t*) {
      partitions.count(0, keys, size);
      return true;
    });
    const double expected = partitions.distinct_estimate();
    if (expected > static_cast<double>(kKeysForTable)) {
      return number_keys_in_partitions(partitions, count, key_at, ids, distinct, true, order);
    }
    index.clear(static_cast<std::size_t>(expected * 1.05));
    each_block([&](const std::uint64_t* keys, std::size_t size, std::int32_t* block_ids) {
      index.add(keys, size, block_ids);
      return true;
    });
  }
  if (distinct != nullptr) distinct->assign(index.keys().begin(), index.keys().end());
  return index.size();
}

// Threads take stretches of at least this many keys, and the first stretch
// is numbered alone first to see whether the keys repeat enough for
// numbering by stretches to pay.
constexpr std::size_t kKeysPerStretch = std::size_t{1} << 16;
constexpr std::size_t kMaxDistinctPerStretch = kKeysPerStretch / 16;

// Each stretch is numbered on its own; the keys of the stretches' ids, in
// stretch order, are then numbered once more. A key first seen in an earlier
// stretch, or earlier in the same one, comes first there too, so the ids are
// those of one pass over all keys, whatever the number of stretches.
template <typename KeyAt>
std::size_t number_keys_in_stretches(std::size_t count, KeyAt& key_at, std::int32_t* ids,
                                     KeyList* distinct, std::size_t stretches) {
  auto begin = [count, stretches](std::size_t s) { return stretch_begin(count, stretches, s); };
  std::vector<KeyList> stretch_keys(stretches);
  run_tasks(stretches, stretches, [&](std::size_t s) {
    const std::size_t first = begin(s);
    number_keys_on_one_thread(
        begin(s + 1) - first, [&key_at, first](std::size_t i) { return key_at(first + i); },
        ids + first, &stretch_keys[s]);
  });
  KeyIndex index;
  std::vector<std::vector<std::int32_t>> global_ids(stretches);
  for (std::size_t s = 0; s < stretches; ++s) {
    global_ids[s].resize(stretch_keys[s].size());
    index.add(stretch_keys[s].data(), stretch_keys[s].size(), global_ids[s].data());
  }
  run_tasks(stretches, stretches, [&](std::size_t s) {
    const std::int32_t* const global = global_ids[s].data();
    for (std::size_t i = begin(s); i < begin(s + 1); ++i) {
      ids[i] = global[static_cast<std::size_t>(ids[i])];
    }
  });
  if (distinct != nullptr) distinct->assign(index.keys().begin(), index.keys().end());
  return index.size();
}

// Writes the id of key_at(i) to ids[i] for every i < count, ids counting
// distinct keys 0, 1, 2, ... in order of first appearance (or in any order,
// if `order` allows), and, unless `distinct` is null, stores the key of each
// id there. Returns the number of distinct keys. Up to `threads` threads make and number the keys,
// with the same ids for any thread count; key_at must be safe to call from any of them.
//
// On several threads the first stretch of keys tells the two cases apart.
// Keys that repeat within it are numbered stretch by stretch, each in a
// small table. Others are numbered in partitions, each thread making the
// keys of its stretch and numbering a share of the partitions: 8 bytes per
// key for the hashes, then 4 for the ids within partitions and about 12 per
// distinct key.
template <typename KeyAt>
std::size_t number_keys(std::size_t count, KeyAt key_at, std::int32_t* ids,
                        KeyList* distinct = nullptr, std::size_t threads = 1,
                        IdOrder order = IdOrder::first_appearance) {
  const std::size_t stretches = std::min(threads, count / kKeysPerStretch);
  if (stretches > 1) {
    KeyIndex first_stretch;
    for_each_key_block(kKeysPerStretch, key_at,
                       [&](const std::uint64_t* keys, std::size_t size, std::size_t start) {
                         first_stretch.add(keys, size, ids + start);
                         return first_stretch.size() <= kMaxDistinctPerStretch;
                       });
    if (first_stretch.size() <= kMaxDistinctPerStretch) {
      return number_keys_in_stretches(count, key_at, ids, distinct, stretches);
    }
    KeyPartitions partitions(count, stretches);
    return number_keys_in_partitions(partitions, count, key_at, ids, distinct, false, order);
  }
  return number_keys_on_one_thread(count, key_at, ids, distinct, order);
}

}  // namespace kelto

#endif
