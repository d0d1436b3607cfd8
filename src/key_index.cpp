#include "key_index.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "prefetch.h"

namespace kelto {

namespace {

constexpr std::int32_t kNoId = -1;
constexpr unsigned kInitialBits = 10;

// Differs from index to index and from run to run: the time and where the
// index lives.
std::uint64_t fresh_salt(const void* where) {
  const auto ticks =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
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

// 2^12 registers: a relative error of about 1.6%.
constexpr unsigned kRegisterBits = 12;
constexpr std::size_t kRegisters = std::size_t{1} << kRegisterBits;

// One more than the number of leading zero bits of the low 52 bits of
// `hash`, at most 53.
std::uint8_t leading_rank(std::uint64_t hash) {
  const std::uint64_t low = hash << kRegisterBits | std::uint64_t{1} << (kRegisterBits - 1);
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<std::uint8_t>(__builtin_clzll(low) + 1);
#else
  std::uint8_t rank = 1;
  for (std::uint64_t bit = std::uint64_t{1} << 63; (low & bit) == 0; bit >>= 1) ++rank;
  return rank;
#endif
}

// Partitions of about this many keys are numbered within the caches.
constexpr std::size_t kKeysPerPartition = std::size_t{1} << 15;
constexpr unsigned kMaxPartitionBits = 12;

// Each partition is read or written in order, but the partitions take turns
// at random, too many streams for the processor to foresee: the next cache
// line of the one just used is asked for ahead.
template <typename Element>
void prefetch_stream(const LargeVector<Element>& stream, std::size_t at) {
  constexpr std::size_t kLineAhead = 64 / sizeof(Element);
  prefetch(stream.data() + std::min(at + kLineAhead, stream.size() - 1));
}

unsigned partition_bits(std::size_t count) {
  unsigned bits = 1;
  while (bits < kMaxPartitionBits && (count >> bits) > kKeysPerPartition) ++bits;
  return bits;
}

}  // namespace

DistinctKeyEstimate::DistinctKeyEstimate() : ranks_(kRegisters, 0) {}

void DistinctKeyEstimate::add(std::uint64_t mixed) {
  std::uint8_t& rank = ranks_[static_cast<std::size_t>(mixed >> (64 - kRegisterBits))];
  rank = std::max(rank, leading_rank(mixed));
}

// The harmonic mean of the registers, with the correction for small counts
// of Flajolet, Fusy, Gandouet and Meunier.
double DistinctKeyEstimate::value() const {
  double sum = 0;
  std::size_t empty = 0;
  for (const std::uint8_t rank : ranks_) {
    sum += std::ldexp(1.0, -rank);
    empty += rank == 0;
  }
  const double registers = static_cast<double>(kRegisters);
  const double raw = 0.7213 / (1 + 1.079 / registers) * registers * registers / sum;
  if (raw <= 2.5 * registers && empty > 0) {
    return registers * std::log(registers / static_cast<double>(empty));
  }
  return raw;
}

void DistinctKeyEstimate::merge(const DistinctKeyEstimate& other) {
  for (std::size_t r = 0; r < kRegisters; ++r) ranks_[r] = std::max(ranks_[r], other.ranks_[r]);
}

KeyPartitions::KeyPartitions(std::size_t count, std::size_t stretches)
    : partition_shift_(64 - partition_bits(count)),
      salt_(fresh_salt(this)),
      stretches_(stretches),
      starts_((std::size_t{1} << (64 - partition_shift_)) + 1, 0) {
  for (Stretch& stretch : stretches_) stretch.cursors.assign(partitions(), 0);
}

void KeyPartitions::count(std::size_t stretch, const std::uint64_t* keys, std::size_t size) {
  Stretch& counting = stretches_[stretch];
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t hashed = hash(keys[i]);
    ++counting.cursors[partition_of(hashed)];
    counting.estimate.add(hashed);
  }
}

double KeyPartitions::distinct_estimate() const {
  DistinctKeyEstimate all;
  for (const Stretch& stretch : stretches_) all.merge(stretch.estimate);
  return all.value();
}

void KeyPartitions::start_placing() {
  std::size_t at = 0;
  for (std::size_t p = 0; p < partitions(); ++p) {
    starts_[p] = at;
    for (Stretch& stretch : stretches_) {
      const std::size_t counted = stretch.cursors[p];
      stretch.cursors[p] = at;
      stretch.size += counted;
      at += counted;
    }
  }
  starts_.back() = at;
  for (Stretch& stretch : stretches_) stretch.begins = stretch.cursors;
  hashes_.resize(at);
}

void KeyPartitions::place(std::size_t stretch, const std::uint64_t* keys, std::size_t size) {
  std::vector<std::size_t>& cursors = stretches_[stretch].cursors;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t hashed = hash(keys[i]);
    const std::size_t at = cursors[partition_of(hashed)]++;
    hashes_[at] = hashed;
    prefetch_stream(hashes_, at);
  }
}

// The salted hash is a bijection of the key, so equal hashes are equal keys.
// Each thread numbers its share of the partitions in turn with one table,
// sized for the distinct keys expected in a partition.
std::size_t KeyPartitions::number_partitions(std::size_t threads) {
  local_ids_.resize(hashes_.size());
  id_starts_.assign(partitions() + 1, 0);
  for (Stretch& stretch : stretches_) stretch.next_local_ids.assign(partitions(), 0);
  const auto expected =
      static_cast<std::size_t>(1.25 * distinct_estimate() / static_cast<double>(partitions()));
  const std::size_t shares = std::min(threads, partitions());
  run_tasks(shares, shares, [&](std::size_t share) {
    KeyIndex table;
    for (std::size_t p = partitions() * share / shares; p < partitions() * (share + 1) / shares;
         ++p) {
      number_partition(p, expected, table);
    }
  });
  LargeVector<std::uint64_t>().swap(hashes_);
  for (std::size_t p = 0; p < partitions(); ++p) id_starts_[p + 1] += id_starts_[p];
  return id_starts_.back();
}

// Notes for each stretch how many distinct keys the partition has before
// it: the local ids of the keys it sees first count on from there.
void KeyPartitions::number_partition(std::size_t p, std::size_t expected, KeyIndex& table) {
  table.clear(std::min(starts_[p + 1] - starts_[p], expected));
  for (Stretch& stretch : stretches_) {
    const std::size_t begin = stretch.begins[p];
    stretch.next_local_ids[p] = static_cast<std::int32_t>(table.size());
    table.add(hashes_.data() + begin, stretch.cursors[p] - begin, local_ids_.data() + begin);
    stretch.cursors[p] = begin;
  }
  id_starts_[p + 1] = table.size();
}

// Keys come in the order in which they were placed, so the next key of a
// partition is its next entry, and a local id met for the first time is the
// next new one of its partition.
void KeyPartitions::number(std::size_t stretch, const std::uint64_t* keys, std::size_t size,
                           std::int32_t* ids, bool keep_keys) {
  Stretch& numbering = stretches_[stretch];
  if (numbering.first_ids.capacity() == 0) {
    // Room for every key of the stretch, which costs only address space
    // until it is written, so that the lists never move while they grow.
    numbering.first_ids.reserve(numbering.size);
    if (keep_keys) numbering.first_keys.reserve(numbering.size);
  }
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t p = partition_of(hash(keys[i]));
    const std::size_t at = numbering.cursors[p]++;
    const std::int32_t local_id = local_ids_[at];
    prefetch_stream(local_ids_, at);
    const auto id = static_cast<std::int32_t>(id_starts_[p] + static_cast<std::size_t>(local_id));
    ids[i] = id;
    if (local_id == numbering.next_local_ids[p]) {
      ++numbering.next_local_ids[p];
      numbering.first_ids.push_back(id);
      if (keep_keys) numbering.first_keys.push_back(keys[i]);
    }
  }
}

}  // namespace kelto
