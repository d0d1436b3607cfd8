// Numbering of distinct 64-bit keys: the common ground on which labels of
// any type (doubles by value, strings by their interned pointer, 64-bit
// integers) become dense integer codes.
#ifndef KELTO_KEY_INDEX_H
#define KELTO_KEY_INDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parallel.h"

namespace kelto {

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
  double value() const;

 private:
  std::vector<std::uint8_t> ranks_;
};

// Numbering by radix partitioning, for many distinct keys: the keys are
// hashed into partitions small enough to be numbered within the caches, and
// the partitions are then read back in step with the keys, so that every
// pass over memory larger than the caches is sequential but one lookup per
// key in a table of one entry per distinct key. The keys are handed over
// three times, in the same order each time.
class KeyPartitions {
 public:
  explicit KeyPartitions(std::size_t count);

  // First pass: counts the keys of each partition, and estimates how many
  // are distinct.
  void count(const std::uint64_t* keys, std::size_t size);
  double distinct_estimate() const { return estimate_.value(); }
  // Second pass: stores the keys, by their hash, in their partitions.
  void place(const std::uint64_t* keys, std::size_t size);
  // Numbers the keys within each partition, in order of first appearance,
  // and returns the number of distinct keys.
  std::size_t number_partitions();
  // Third pass: writes the id of keys[i] to ids[i] and, unless `distinct` is
  // null, appends the keys seen for the first time to it.
  void number(const std::uint64_t* keys, std::size_t size, std::int32_t* ids,
              std::vector<std::uint64_t>* distinct);

 private:
  std::size_t partition_of(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> partition_shift_);
  }
  std::uint64_t hash(std::uint64_t key) const { return mix(key ^ salt_); }

  unsigned partition_shift_;
  std::uint64_t salt_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> cursors_;
  std::vector<std::int32_t> next_local_ids_;
  DistinctKeyEstimate estimate_;
  std::vector<std::uint64_t> hashes_;
  // The id of each key within its partition, in the order of the hashes.
  std::vector<std::int32_t> local_ids_;
  // The id of each distinct key, partition by partition, by local id.
  std::vector<std::size_t> id_starts_;
  std::vector<std::int32_t> ids_by_local_id_;
  std::int32_t next_id_ = 0;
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

// number_keys() by partitions that have counted the keys, `each_block`
// handing over the blocks of keys with the ids of each.
template <typename EachBlock>
std::size_t number_in_partitions(KeyPartitions& partitions, EachBlock& each_block,
                                 std::vector<std::uint64_t>* distinct) {
  each_block([&](const std::uint64_t* keys, std::size_t size, std::int32_t*) {
    partitions.place(keys, size);
    return true;
  });
  const std::size_t distinct_count = partitions.number_partitions();
  if (distinct != nullptr) {
    distinct->clear();
    distinct->reserve(distinct_count);
  }
  each_block([&](const std::uint64_t* keys, std::size_t size, std::int32_t* block_ids) {
    partitions.number(keys, size, block_ids, distinct);
    return true;
  });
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
                                      std::vector<std::uint64_t>* distinct) {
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
    KeyPartitions partitions(count);
    each_block([&](const std::uint64_t* keys, std::size_t size, std::int32_t*) {
      partitions.count(keys, size);
      return true;
    });
    const double expected = partitions.distinct_estimate();
    if (expected > static_cast<double>(kKeysForTable)) {
      return number_in_partitions(partitions, each_block, distinct);
    }
    index.clear(static_cast<std::size_t>(expected * 1.05));
    each_block([&](const std::uint64_t* keys, std::size_t size, std::int32_t* block_ids) {
      index.add(keys, size, block_ids);
      return true;
    });
  }
  if (distinct != nullptr) *distinct = index.keys();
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
                                     std::vector<std::uint64_t>* distinct, std::size_t stretches) {
  auto begin = [count, stretches](std::size_t s) { return count * s / stretches; };
  std::vector<std::vector<std::uint64_t>> stretch_keys(stretches);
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
  if (distinct != nullptr) *distinct = index.keys();
  return index.size();
}

// Writes the id of key_at(i) to ids[i] for every i < count, ids counting
// distinct keys 0, 1, 2, ... in order of first appearance, and, unless
// `distinct` is null, stores the key of each id there. Returns the number
// of distinct keys. Up to `threads` threads make and number the keys, with
// the same ids for any thread count; key_at must be safe to call from any
// of them.
template <typename KeyAt>
std::size_t number_keys(std::size_t count, KeyAt key_at, std::int32_t* ids,
                        std::vector<std::uint64_t>* distinct = nullptr, std::size_t threads = 1) {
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
  }
  return number_keys_on_one_thread(count, key_at, ids, distinct);
}

}  // namespace kelto

#endif
