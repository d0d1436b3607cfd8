#include "key_index.h"

#include <algorithm>
#include <chrono>

#include "prefetch.h"

namespace kelto {

namespace {

constexpr std::int32_t kNoId = -1;
constexpr unsigned kInitialBits = 10;

// The finaliser of MurmurHash3: every input bit changes every output bit
// with probability close to one half, so the top bits that pick a slot
// depend on all the bits of the key.
std::uint64_t mix(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  key *= 0xC4CEB9FE1A85EC53ull;
  key ^= key >> 33;
  return key;
}

// Differs from index to index and from run to run: the time and where the
// index lives.
std::uint64_t fresh_salt(const void* where) {
  const auto ticks = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  return mix(ticks ^ mix(reinterpret_cast<std::uintptr_t>(where)));
}

}  // namespace

KeyIndex::KeyIndex()
    : slots_(std::size_t{1} << kInitialBits, Slot{0, kNoId}),
      shift_(64 - kInitialBits),
      salt_(fresh_salt(this)) {}

void KeyIndex::clear(std::size_t expected_keys) {
  unsigned bits = kInitialBits;
  while ((std::size_t{1} << bits) < 2 * expected_keys) ++bits;
  slots_.assign(std::size_t{1} << bits, Slot{0, kNoId});
  shift_ = 64 - bits;
  keys_.clear();
}

std::uint64_t KeyIndex::hash(std::uint64_t key) const { return mix(key ^ salt_); }

void KeyIndex::add(const std::uint64_t* keys, std::size_t count, std::int32_t* ids) {
  std::uint64_t hashes[kKeyBlock];
  for (std::size_t start = 0; start < count; start += kKeyBlock) {
    const std::size_t size = std::min(count - start, kKeyBlock);
    for (std::size_t i = 0; i < size; ++i) hashes[i] = hash(keys[start + i]);
    // Looking ahead keeps several cache misses in flight while the table
    // is larger than the caches.
    for (std::size_t i = 0; i < size; ++i) {
      if (i + kPrefetchDistance < size) prefetch(&slots_[hashes[i + kPrefetchDistance] >> shift_]);
      ids[start + i] = find_or_insert(keys[start + i], hashes[i]);
    }
  }
}

// Linear probing over a power-of-two table kept at most half full.
std::int32_t KeyIndex::find_or_insert(std::uint64_t key, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (auto i = static_cast<std::size_t>(hash >> shift_);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.key == key && slot.id != kNoId) return slot.id;
    if (slot.id == kNoId) return insert(slot, key);
  }
}

std::int32_t KeyIndex::insert(Slot& slot, std::uint64_t key) {
  const auto id = static_cast<std::int32_t>(keys_.size());
  slot = Slot{key, id};
  keys_.push_back(key);
  if (keys_.size() * 2 > slots_.size()) grow();
  return id;
}

void KeyIndex::grow() {
  std::vector<Slot> old(2 * slots_.size(), Slot{0, kNoId});
  old.swap(slots_);
  --shift_;
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.id == kNoId) continue;
    auto i = static_cast<std::size_t>(hash(slot.key) >> shift_);
    while (slots_[i].id != kNoId) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

namespace {

// Partitions of about this many keys are numbered within the caches.
constexpr std::size_t kKeysPerPartition = std::size_t{1} << 13;
constexpr unsigned kMaxPartitionBits = 12;

unsigned partition_bits(std::size_t count) {
  unsigned bits = 1;
  while (bits < kMaxPartitionBits && (count >> bits) > kKeysPerPartition) ++bits;
  return bits;
}

}  // namespace

KeyPartitions::KeyPartitions(std::size_t count)
    : partition_shift_(64 - partition_bits(count)),
      salt_(fresh_salt(this)),
      starts_((std::size_t{1} << (64 - partition_shift_)) + 1, 0),
      cursors_(starts_.size() - 1, 0),
      next_local_ids_(cursors_.size(), 0) {}

std::uint64_t KeyPartitions::hash(std::uint64_t key) const { return mix(key ^ salt_); }

void KeyPartitions::count(const std::uint64_t* keys, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) ++cursors_[partition_of(hash(keys[i]))];
}

void KeyPartitions::place(const std::uint64_t* keys, std::size_t size) {
  const bool first_block = hashes_.empty();
  if (first_block) {
    for (std::size_t p = 0; p < cursors_.size(); ++p) {
      starts_[p + 1] = starts_[p] + cursors_[p];
      cursors_[p] = starts_[p];
    }
    hashes_.resize(starts_.back());
  }
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t hashed = hash(keys[i]);
    hashes_[cursors_[partition_of(hashed)]++] = hashed;
  }
}

// The salted hash is a bijection of the key, so equal hashes are equal keys.
// One table, sized for the largest partition that is not lopsided, serves
// every partition in turn.
std::size_t KeyPartitions::number_partitions() {
  local_ids_.resize(hashes_.size());
  std::size_t distinct = 0;
  KeyIndex partition;
  for (std::size_t p = 0; p < cursors_.size(); ++p) {
    const std::size_t size = starts_[p + 1] - starts_[p];
    partition.clear(std::min(size, 4 * kKeysPerPartition));
    partition.add(hashes_.data() + starts_[p], size, local_ids_.data() + starts_[p]);
    distinct += partition.size();
    cursors_[p] = starts_[p];
  }
  std::vector<std::uint64_t>().swap(hashes_);
  return distinct;
}

// Keys come in the order in which they were placed, so the next key of a
// partition is its next entry. A local id met for the first time is the
// next of its partition; its place, already read, then keeps its id. The
// places are found for a whole block first, so that their cache misses
// overlap.
void KeyPartitions::number(const std::uint64_t* keys, std::size_t size, std::int32_t* ids,
                           std::vector<std::uint64_t>& distinct) {
  std::size_t partitions[kKeyBlock];
  std::int32_t local_ids[kKeyBlock];
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t p = partition_of(hash(keys[i]));
    partitions[i] = p;
    local_ids[i] = local_ids_[cursors_[p]++];
    prefetch(&local_ids_[starts_[p] + static_cast<std::size_t>(local_ids[i])]);
  }
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t p = partitions[i];
    std::int32_t& id = local_ids_[starts_[p] + static_cast<std::size_t>(local_ids[i])];
    if (local_ids[i] == next_local_ids_[p]) {
      ++next_local_ids_[p];
      id = static_cast<std::int32_t>(distinct.size());
      distinct.push_back(keys[i]);
    }
    ids[i] = id;
  }
}

}  // namespace kelto
