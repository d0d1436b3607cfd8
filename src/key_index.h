// Numbering of distinct 64-bit keys: the common ground on which labels of
// any type (doubles by value, strings by their interned pointer, 64-bit
// integers) become dense integer codes.
#ifndef KELTO_KEY_INDEX_H
#define KELTO_KEY_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "large_vector.h"

namespace kelto {

// The order of the ids that number distinct keys: of their first
// appearance, or any order, the same keys sharing an id all the same, for
// work that only asks which keys are equal.
enum class IdOrder { first_appearance, any };

// Distinct keys, by id; filled on the threads that find them, without a
// serial fill of zeros first.
using KeyList = LargeVector<std::uint64_t>;

// The factors of mix() and their inverses.
namespace mixing {
constexpr std::uint64_t kFirstFactor = 0xFF51AFD7ED558CCDull;
constexpr std::uint64_t kSecondFactor = 0xC4CEB9FE1A85EC53ull;

// The inverse of an odd factor modulo 2^64, by Newton's iteration: each
// step doubles the low bits that are right, from the 3 of `odd` itself.
constexpr std::uint64_t inverse_of(std::uint64_t odd) {
  std::uint64_t inverse = odd;
  for (int step = 0; step < 5; ++step) inverse *= 2 - odd * inverse;
  return inverse;
}
constexpr std::uint64_t kFirstInverse = inverse_of(kFirstFactor);
constexpr std::uint64_t kSecondInverse = inverse_of(kSecondFactor);
static_assert(kFirstFactor * kFirstInverse == 1 && kSecondFactor * kSecondInverse == 1,
              "the factors of mix() are inverted");
}  // namespace mixing

// x with its high bits xored into its low ones; as 33 of 64 bits shift,
// it undoes itself.
inline std::uint64_t fold(std::uint64_t x) { return x ^ x >> 33; }

// The finaliser of MurmurHash3, a bijection of 64-bit integers: every input
// bit changes every output bit with probability close to one half, so the
// top bits that pick a slot depend on all the bits of the key.
inline std::uint64_t mix(std::uint64_t key) {
  return fold(fold(fold(key) * mixing::kFirstFactor) * mixing::kSecondFactor);
}

// The key that mix() turned into `mixed`, its steps undone in turn.
inline std::uint64_t unmix(std::uint64_t mixed) {
  return fold(fold(fold(mixed) * mixing::kSecondInverse) * mixing::kFirstInverse);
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

// Keys are made in blocks of at most this many, small enough to stay in the
// first-level cache while they are made and indexed.
constexpr std::size_t kKeyBlock = 2048;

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

// The keys of `size()` items, made a block at a time where they are needed:
// fill(start, count, keys) writes the keys of items start, ...,
// start + count - 1 to keys[0], ..., keys[count - 1]. The numbering asks for
// each block several times, from any of its threads at once; one call per
// block keeps the making of each key inlined in a loop of the caller's type.
class KeyBlocks {
 public:
  template <typename KeyAt>
  KeyBlocks(std::size_t size, const KeyAt& key_at)
      : size_(size), key_at_(&key_at), fill_(&fill_from<KeyAt>) {}

  std::size_t size() const { return size_; }
  void fill(std::size_t start, std::size_t count, std::uint64_t* keys) const {
    fill_(key_at_, start, count, keys);
  }

 private:
  template <typename KeyAt>
  static void fill_from(const void* key_at, std::size_t start, std::size_t count,
                        std::uint64_t* keys) {
    const KeyAt& key_of = *static_cast<const KeyAt*>(key_at);
    for (std::size_t i = 0; i < count; ++i) keys[i] = key_of(start + i);
  }

  std::size_t size_;
  const void* key_at_;
  void (*fill_)(const void*, std::size_t, std::size_t, std::uint64_t*);
};

// Writes the id of item i's key to ids[i] for every item, ids counting
// distinct keys 0, 1, 2, ... in order of first appearance (or in any order,
// if `order` allows), and, unless `distinct` is null, stores the key of each
// id there. Returns the number of distinct keys. Up to `threads` threads
// make and number the keys, with the same ids for any thread count. The
// calling thread polls for an interrupt (poll_interrupt()) between blocks;
// when it is interrupted, the other threads stop at their next block.
std::size_t number_key_blocks(const KeyBlocks& keys, std::int32_t* ids, KeyList* distinct,
                              std::size_t threads, IdOrder order);

// number_key_blocks() for the keys key_at(0), ..., key_at(count - 1);
// key_at must be safe to call from any thread.
template <typename KeyAt>
std::size_t number_keys(std::size_t count, KeyAt key_at, std::int32_t* ids,
                        KeyList* distinct = nullptr, std::size_t threads = 1,
                        IdOrder order = IdOrder::first_appearance) {
  return number_key_blocks(KeyBlocks(count, key_at), ids, distinct, threads, order);
}

}  // namespace kelto

#endif
