// Numbering of distinct 64-bit keys: the common ground on which labels of
// any type (doubles by value, strings by their interned pointer, 64-bit
// integers) become dense integer codes.
#ifndef KELTO_KEY_INDEX_H
#define KELTO_KEY_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelto {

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

  std::uint64_t hash(std::uint64_t key) const;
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

// Above this many distinct keys the table of a KeyIndex outgrows the
// second-level cache, and every key costs a miss.
constexpr std::size_t kKeysInCache = std::size_t{1} << 15;

// Numbering by radix partitioning, for many distinct keys: the keys are
// hashed into partitions small enough to be numbered within the caches, and
// the partitions are then read back in step with the keys, so that every
// pass over memory larger than the caches is sequential. The keys are handed
// over three times, in the same order each time.
class KeyPartitions {
 public:
  explicit KeyPartitions(std::size_t count);

  // First pass: counts the keys of each partition.
  void count(const std::uint64_t* keys, std::size_t size);
  // Second pass: stores the keys, by their hash, in their partitions.
  void place(const std::uint64_t* keys, std::size_t size);
  // Numbers the keys within each partition, in order of first appearance,
  // and returns the number of distinct keys.
  std::size_t number_partitions();
  // Third pass: writes the id of keys[i] to ids[i], appending the keys seen
  // for the first time to `distinct`.
  void number(const std::uint64_t* keys, std::size_t size, std::int32_t* ids,
              std::vector<std::uint64_t>& distinct);

 private:
  std::size_t partition_of(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> partition_shift_);
  }
  std::uint64_t hash(std::uint64_t key) const;

  unsigned partition_shift_;
  std::uint64_t salt_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> cursors_;
  std::vector<std::int32_t> next_local_ids_;
  std::vector<std::uint64_t> hashes_;
  // Within each partition, first the local id of each key; once a local id
  // has been given its id, that id, at the place of the local id.
  std::vector<std::int32_t> local_ids_;
};

// Calls use(block, size, start) for consecutive blocks of key_at(i).
template <typename KeyAt, typename Use>
void for_each_key_block(std::size_t count, KeyAt& key_at, Use use) {
  std::uint64_t block[kKeyBlock];
  for (std::size_t start = 0; start < count; start += kKeyBlock) {
    const std::size_t size = count - start < kKeyBlock ? count - start : kKeyBlock;
    for (std::size_t i = 0; i < size; ++i) block[i] = key_at(start + i);
    if (!use(block, size, start)) return;
  }
}

// Writes the id of key_at(i) to ids[i] for every i < count, ids counting
// distinct keys 0, 1, 2, ... in order of first appearance, and returns the
// key of each id. The keys are made block by block, so that no copy of all
// of them is held: a table in the caches numbers them while there are few
// distinct ones, partitions take over when there are more.
template <typename KeyAt>
std::vector<std::uint64_t> number_keys(std::size_t count, KeyAt key_at, std::int32_t* ids) {
  KeyIndex index;
  bool fits = true;
  for_each_key_block(count, key_at, [&](const std::uint64_t* keys, std::size_t size,
                                        std::size_t start) {
    index.add(keys, size, ids + start);
    fits = index.size() <= kKeysInCache;
    return fits;
  });
  if (fits) return index.keys();
  index = KeyIndex();
  KeyPartitions partitions(count);
  for_each_key_block(count, key_at, [&](const std::uint64_t* keys, std::size_t size, std::size_t) {
    partitions.count(keys, size);
    return true;
  });
  for_each_key_block(count, key_at, [&](const std::uint64_t* keys, std::size_t size, std::size_t) {
    partitions.place(keys, size);
    return true;
  });
  std::vector<std::uint64_t> distinct;
  distinct.reserve(partitions.number_partitions());
  for_each_key_block(count, key_at, [&](const std::uint64_t* keys, std::size_t size,
                                        std::size_t start) {
    partitions.number(keys, size, ids + start, distinct);
    return true;
  });
  return distinct;
}

}  // namespace kelto

#endif
