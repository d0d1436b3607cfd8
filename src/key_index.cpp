#include "key_index.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "interruption.h"
#include "parallel.h"
#include "prefetch.h"
#include "radix.h"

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
      // Most keys that repeat are found in their first slot, without a call.
      const Slot& first = slots_[hashes[i] >> shift_];
      const std::uint64_t key = keys[start + i];
      ids[start + i] =
          first.key == key && first.id != kNoId ? first.id : find_or_insert(key, hashes[i]);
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

namespace {

// While this many distinct keys at most have been seen, the table of a
// KeyIndex stays in the second-level cache.
constexpr std::size_t kKeysInCache = std::size_t{1} << 15;

// Up to this many distinct keys a KeyIndex numbers them faster than
// partitions do; past it, its table (64 MB here) costs a cache and TLB miss
// per key.
constexpr std::size_t kKeysForTable = std::size_t{1} << 21;

// On several threads the first keys are numbered alone first, to see
// whether they repeat enough for each thread to number its stretch in a
// small table of its own.
constexpr std::size_t kSampleKeys = std::size_t{1} << 16;
constexpr std::size_t kMaxDistinctInSample = kSampleKeys / 16;

// Items first, ..., first + size - 1 of `blocks`, numbered as if they were
// all the items: positions and ids count from `first`.
struct KeySpan {
  const KeyBlocks& blocks;
  std::size_t first;
  std::size_t size;
};

// Calls use(keys, size, start) for consecutive blocks of the keys of items
// [begin, end) of `span` while it returns true, with work.check() before
// each block.
template <typename Use>
void for_each_block(const KeySpan& span, std::size_t begin, std::size_t end,
                    InterruptibleWork& work, Use use) {
  std::uint64_t block[kKeyBlock];
  for (std::size_t start = begin; start < end; start += kKeyBlock) {
    work.check();
    const std::size_t size = std::min(end - start, kKeyBlock);
    span.blocks.fill(span.first + start, size, block);
    if (!use(block, size, start)) return;
  }
}

// Numbering by radix partitioning, for many distinct keys: the keys are
// hashed into partitions small enough to be numbered within the caches, and
// the partitions are then read back in step with the keys, so that every
// pass over memory larger than the caches is sequential but one lookup per
// key in a table of one entry per distinct key.
//
// Each thread hands over the keys of its stretch in order, three times
// (count, place, number), the threads at the same time. Within a partition
// the keys of each stretch follow those of the stretches before it, so
// every key keeps its place in the order of all keys, whatever the number of
// stretches.
class KeyPartitions {
 public:
  KeyPartitions(std::size_t count, const Stretches& stretches);

  const Stretches& stretches() const { return stretches_; }

  // First pass: counts the keys of each partition, and estimates how many
  // are distinct.
  void count(std::size_t stretch, const std::uint64_t* keys, std::size_t size);
  double distinct_estimate() const;
  // Second pass, after start_placing(): stores the keys, by their hash, in
  // their partitions.
  void start_placing();
  void place(std::size_t stretch, const std::uint64_t* keys, std::size_t size);
  // Numbers the keys within each partition, in order of first appearance,
  // on one thread a stretch, and returns the number of distinct keys.
  // Unless `distinct` is null, stores there the key of each id of number().
  std::size_t number_partitions(KeyList* distinct, InterruptibleWork& work);
  // Third pass: writes to ids[i] an id of keys[i] that is dense over all
  // distinct keys but in partition order. In IdOrder::any those are the
  // ids; in the other order the ids seen first are noted and, if
  // `keep_keys`, their keys.
  void number(std::size_t stretch, const std::uint64_t* keys, std::size_t size, std::int32_t* ids,
              IdOrder order, bool keep_keys);
  // Turns the ids of number(), ids[i] for every key i, into ids in `order`.
  // Unless `distinct` is null, stores there the key of each id.
  void renumber(std::int32_t* ids, KeyList* distinct, IdOrder order, InterruptibleWork& work);

 private:
  // What each stretch's thread keeps, on cache lines of its own, as the
  // threads write them side by side.
  struct alignas(64) StretchState {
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
  std::uint64_t key_of(std::uint64_t hash) const { return unmix(hash) ^ salt_; }
  void number_partition(std::size_t p, std::size_t expected, KeyIndex& table, bool keep_keys);
  void keys_of_partitions(KeyList& distinct, InterruptibleWork& work);

  unsigned partition_shift_;
  std::uint64_t salt_;
  Stretches stretches_;
  std::vector<StretchState> states_;
  std::vector<std::size_t> starts_;
  LargeVector<std::uint64_t> hashes_;
  // The id of each key within its partition, in the order of the hashes.
  LargeVector<std::int32_t> local_ids_;
  // Where the ids of each partition begin among those of number().
  std::vector<std::size_t> id_starts_;
};

KeyPartitions::KeyPartitions(std::size_t count, const Stretches& stretches)
    : partition_shift_(64 - partition_bits(count)),
      salt_(fresh_salt(this)),
      stretches_(stretches),
      states_(stretches.count()),
      starts_((std::size_t{1} << (64 - partition_shift_)) + 1, 0) {
  for (StretchState& state : states_) state.cursors.assign(partitions(), 0);
}

void KeyPartitions::count(std::size_t stretch, const std::uint64_t* keys, std::size_t size) {
  StretchState& counting = states_[stretch];
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t hashed = hash(keys[i]);
    ++counting.cursors[partition_of(hashed)];
    counting.estimate.add(hashed);
  }
}

double KeyPartitions::distinct_estimate() const {
  DistinctKeyEstimate all;
  for (const StretchState& state : states_) all.merge(state.estimate);
  return all.value();
}

void KeyPartitions::start_placing() {
  std::size_t at = 0;
  for (std::size_t p = 0; p < partitions(); ++p) {
    starts_[p] = at;
    for (StretchState& state : states_) {
      const std::size_t counted = state.cursors[p];
      state.cursors[p] = at;
      state.size += counted;
      at += counted;
    }
  }
  starts_.back() = at;
  for (StretchState& state : states_) state.begins = state.cursors;
  hashes_.resize(at);
}

void KeyPartitions::place(std::size_t stretch, const std::uint64_t* keys, std::size_t size) {
  std::vector<std::size_t>& cursors = states_[stretch].cursors;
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
std::size_t KeyPartitions::number_partitions(KeyList* distinct, InterruptibleWork& work) {
  local_ids_.resize(hashes_.size());
  id_starts_.assign(partitions() + 1, 0);
  for (StretchState& state : states_) state.next_local_ids.assign(partitions(), 0);
  const auto expected =
      static_cast<std::size_t>(1.25 * distinct_estimate() / static_cast<double>(partitions()));
  const std::size_t shares = std::min(stretches_.count(), partitions());
  work.run_tasks(shares, shares, [&](std::size_t share) {
    KeyIndex table;
    for (std::size_t p = partitions() * share / shares; p < partitions() * (share + 1) / shares;
         ++p) {
      work.check();
      number_partition(p, expected, table, distinct != nullptr);
    }
  });
  for (std::size_t p = 0; p < partitions(); ++p) id_starts_[p + 1] += id_starts_[p];
  if (distinct != nullptr) keys_of_partitions(*distinct, work);
  LargeVector<std::uint64_t>().swap(hashes_);
  return id_starts_.back();
}

// number_partition() left the hashes of each partition's distinct keys at
// its start, by local id; the hash undone gives the key.
void KeyPartitions::keys_of_partitions(KeyList& distinct, InterruptibleWork& work) {
  distinct.resize(id_starts_.back());
  const std::size_t shares = std::min(stretches_.count(), partitions());
  work.run_tasks(shares, shares, [&](std::size_t share) {
    for (std::size_t p = partitions() * share / shares; p < partitions() * (share + 1) / shares;
         ++p) {
      work.check();
      const std::size_t size = id_starts_[p + 1] - id_starts_[p];
      for (std::size_t j = 0; j < size; ++j) {
        distinct[id_starts_[p] + j] = key_of(hashes_[starts_[p] + j]);
      }
    }
  });
}

// Notes for each stretch how many distinct keys the partition has before
// it: the local ids of the keys it sees first count on from there.
void KeyPartitions::number_partition(std::size_t p, std::size_t expected, KeyIndex& table,
                                     bool keep_keys) {
  table.clear(std::min(starts_[p + 1] - starts_[p], expected));
  for (StretchState& state : states_) {
    const std::size_t begin = state.begins[p];
    state.next_local_ids[p] = static_cast<std::int32_t>(table.size());
    table.add(hashes_.data() + begin, state.cursors[p] - begin, local_ids_.data() + begin);
    state.cursors[p] = begin;
  }
  id_starts_[p + 1] = table.size();
  // A key's first place in the partition comes no sooner than its local id,
  // so the hashes read so far can give way to those of the distinct keys.
  if (keep_keys) {
    std::copy(table.keys().begin(), table.keys().end(),
              hashes_.begin() + static_cast<std::ptrdiff_t>(starts_[p]));
  }
}

// Keys come in the order in which they were placed, so the next key of a
// partition is its next entry, and a local id met for the first time is the
// next new one of its partition.
void KeyPartitions::number(std::size_t stretch, const std::uint64_t* keys, std::size_t size,
                           std::int32_t* ids, IdOrder order, bool keep_keys) {
  StretchState& numbering = states_[stretch];
  const bool note_first = order != IdOrder::any;
  if (note_first && numbering.first_ids.capacity() == 0) {
    // Room for every key of the stretch, which costs only address space
    // until it is written, so that the lists never move while they grow.
    numbering.first_ids.reserve(numbering.size);
    if (keep_keys) numbering.first_keys.reserve(numbering.size);
  }
  // The partitions of the block first, so that the local id each key will
  // read is asked for while the keys before it are numbered.
  std::uint16_t partitions_of_block[kKeyBlock];
  for (std::size_t i = 0; i < size; ++i) {
    partitions_of_block[i] = static_cast<std::uint16_t>(partition_of(hash(keys[i])));
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (i + kPrefetchDistance < size) {
      prefetch(local_ids_.data() + numbering.cursors[partitions_of_block[i + kPrefetchDistance]]);
    }
    const std::size_t p = partitions_of_block[i];
    const std::size_t at = numbering.cursors[p]++;
    const std::int32_t local_id = local_ids_[at];
    const auto id = static_cast<std::int32_t>(id_starts_[p] + static_cast<std::size_t>(local_id));
    ids[i] = id;
    if (note_first && local_id == numbering.next_local_ids[p]) {
      ++numbering.next_local_ids[p];
      numbering.first_ids.push_back(id);
      if (keep_keys) numbering.first_keys.push_back(keys[i]);
    }
  }
}

void KeyPartitions::renumber(std::int32_t* ids, KeyList* distinct, IdOrder order,
                             InterruptibleWork& work) {
  const std::size_t count = stretches_.count();
  // The ids of number() are dense already, and number_partitions() wrote
  // their keys.
  if (order == IdOrder::any) return;
  // A key seen first in a stretch was not seen in the stretches before, so
  // the first keys of the stretches, one after the other, are all distinct
  // keys in order of first appearance.
  std::vector<std::size_t> offsets(count + 1, 0);
  for (std::size_t s = 0; s < count; ++s) offsets[s + 1] = offsets[s] + states_[s].first_ids.size();
  LargeVector<std::int32_t> id_of(offsets.back());
  if (distinct != nullptr) distinct->resize(offsets.back());
  work.run_tasks(count, count, [&](std::size_t s) {
    const std::vector<std::int32_t>& first = states_[s].first_ids;
    work.for_each(0, first.size(), [&](std::size_t j) {
      id_of[static_cast<std::size_t>(first[j])] = static_cast<std::int32_t>(offsets[s] + j);
    });
    if (distinct != nullptr) {
      std::copy(states_[s].first_keys.begin(), states_[s].first_keys.end(),
                distinct->begin() + static_cast<std::ptrdiff_t>(offsets[s]));
    }
  });
  work.run_tasks(count, count, [&](std::size_t s) {
    std::int32_t* const stretch_ids = ids + stretches_.begin(s);
    const std::size_t size = stretches_.begin(s + 1) - stretches_.begin(s);
    work.for_each(0, size, [&](std::size_t i) {
      if (i + kPrefetchDistance < size) {
        prefetch(&id_of[static_cast<std::size_t>(stretch_ids[i + kPrefetchDistance])]);
      }
      stretch_ids[i] = id_of[static_cast<std::size_t>(stretch_ids[i])];
    });
  });
}

// Numbering in partitions, one stretch of keys a thread: the keys are made
// three times, or twice when `counted` says that the partitions have counted
// them already.
std::size_t number_keys_in_partitions(KeyPartitions& partitions, const KeySpan& keys,
                                      std::int32_t* ids, KeyList* distinct, bool counted,
                                      IdOrder order, InterruptibleWork& work) {
  const Stretches& stretches = partitions.stretches();
  const std::size_t threads = stretches.count();
  auto each_stretch_block = [&](auto use) {
    work.run_tasks(threads, threads, [&](std::size_t s) {
      for_each_block(keys, stretches.begin(s), stretches.begin(s + 1), work,
                     [&](const std::uint64_t* block, std::size_t size, std::size_t start) {
                       use(s, block, size, ids + start);
                       return true;
                     });
    });
  };
  if (!counted) {
    each_stretch_block([&](std::size_t s, const std::uint64_t* block, std::size_t size,
                           std::int32_t*) { partitions.count(s, block, size); });
  }
  partitions.start_placing();
  each_stretch_block([&](std::size_t s, const std::uint64_t* block, std::size_t size,
                         std::int32_t*) { partitions.place(s, block, size); });
  const std::size_t distinct_count =
      partitions.number_partitions(order == IdOrder::any ? distinct : nullptr, work);
  each_stretch_block(
      [&](std::size_t s, const std::uint64_t* block, std::size_t size, std::int32_t* block_ids) {
        partitions.number(s, block, size, block_ids, order, distinct != nullptr);
      });
  partitions.renumber(ids, distinct, order, work);
  return distinct_count;
}

// On one thread. A KeyIndex numbers the keys while it holds few. Should it
// outgrow the caches, the keys are counted into partitions, which estimates
// how many are distinct, and the numbering starts again: in a KeyIndex of
// that size up to kKeysForTable keys, in the partitions above. The keys are
// made block by block, so that no copy of all of them is held.
std::size_t number_keys_on_one_thread(const KeySpan& keys, std::int32_t* ids, KeyList* distinct,
                                      IdOrder order, InterruptibleWork& work) {
  auto each_block = [&](auto use) {
    for_each_block(keys, 0, keys.size, work,
                   [&](const std::uint64_t* block, std::size_t size, std::size_t start) {
                     return use(block, size, ids + start);
                   });
  };
  KeyIndex index;
  each_block([&](const std::uint64_t* block, std::size_t size, std::int32_t* block_ids) {
    index.add(block, size, block_ids);
    return index.size() <= kKeysInCache;
  });
  if (index.size() > kKeysInCache) {
    KeyPartitions partitions(keys.size, Stretches(keys.size, 1));
    each_block([&](const std::uint64_t* block, std::size_t size, std::int32_t*) {
      partitions.count(0, block, size);
      return true;
    });
    const double expected = partitions.distinct_estimate();
    if (expected > static_cast<double>(kKeysForTable)) {
      return number_keys_in_partitions(partitions, keys, ids, distinct, true, order, work);
    }
    index.clear(static_cast<std::size_t>(expected * 1.05));
    each_block([&](const std::uint64_t* block, std::size_t size, std::int32_t* block_ids) {
      index.add(block, size, block_ids);
      return true;
    });
  }
  if (distinct != nullptr) distinct->assign(index.keys().begin(), index.keys().end());
  return index.size();
}

// Each stretch is numbered on its own; the keys of the stretches' ids, in
// stretch order, are then numbered once more. A key first seen in an earlier
// stretch, or earlier in the same one, comes first there too, so the ids are
// those of one pass over all keys, whatever the number of stretches.
std::size_t number_keys_in_stretches(const KeySpan& keys, std::int32_t* ids, KeyList* distinct,
                                     const Stretches& stretches, InterruptibleWork& work) {
  const std::size_t count = stretches.count();
  std::vector<KeyList> stretch_keys(count);
  work.run_tasks(count, count, [&](std::size_t s) {
    const std::size_t first = stretches.begin(s);
    const KeySpan stretch{keys.blocks, keys.first + first, stretches.begin(s + 1) - first};
    number_keys_on_one_thread(stretch, ids + first, &stretch_keys[s], IdOrder::first_appearance,
                              work);
  });
  KeyIndex index;
  std::vector<std::vector<std::int32_t>> global_ids(count);
  for (std::size_t s = 0; s < count; ++s) {
    global_ids[s].resize(stretch_keys[s].size());
    for (std::size_t from = 0; from < stretch_keys[s].size(); from += kKeyBlock) {
      work.check();
      index.add(stretch_keys[s].data() + from, std::min(kKeyBlock, stretch_keys[s].size() - from),
                global_ids[s].data() + from);
    }
  }
  work.run_tasks(count, count, [&](std::size_t s) {
    const std::int32_t* const global = global_ids[s].data();
    work.for_each(stretches.begin(s), stretches.begin(s + 1),
                  [&](std::size_t i) { ids[i] = global[static_cast<std::size_t>(ids[i])]; });
  });
  if (distinct != nullptr) distinct->assign(index.keys().begin(), index.keys().end());
  return index.size();
}

}  // namespace

// On several threads the first keys tell the two cases apart. Keys that
// repeat among them are numbered stretch by stretch, each in a small table.
// Others are numbered in partitions, each thread making the keys of its
// stretch and numbering a share of the partitions: 8 bytes per key for the
// hashes, then 4 for the ids within partitions and about 12 per distinct
// key.
std::size_t number_key_blocks(const KeyBlocks& keys, std::int32_t* ids, KeyList* distinct,
                              std::size_t threads, IdOrder order) {
  InterruptibleWork work;
  const KeySpan all{keys, 0, keys.size()};
  const Stretches stretches(keys.size(), threads);
  if (stretches.count() > 1) {
    KeyIndex sample;
    for_each_block(all, 0, std::min(kSampleKeys, keys.size()), work,
                   [&](const std::uint64_t* block, std::size_t size, std::size_t start) {
                     sample.add(block, size, ids + start);
                     return sample.size() <= kMaxDistinctInSample;
                   });
    if (sample.size() <= kMaxDistinctInSample) {
      return number_keys_in_stretches(all, ids, distinct, stretches, work);
    }
    KeyPartitions partitions(keys.size(), stretches);
    return number_keys_in_partitions(partitions, all, ids, distinct, false, order, work);
  }
  return number_keys_on_one_thread(all, ids, distinct, order, work);
}

}  // namespace kelto
