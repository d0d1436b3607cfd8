#include "hash_map_order.h"

#include <algorithm>
#include <iterator>

#include "parallel.h"
#include "prefetch.h"
#include "radix.h"

namespace kelto {

namespace {

// std::hash<int> is the identity and the key is sign-extended to 64 bits.
std::uint32_t bucket_of(std::int32_t key, std::uint64_t bucket_count) {
  if (key >= 0) {
    // Cheaper 32-bit division; every bucket count fits in 32 bits.
    return static_cast<std::uint32_t>(key) % static_cast<std::uint32_t>(bucket_count);
  }
  const auto hash = static_cast<std::uint64_t>(static_cast<std::int64_t>(key));
  return static_cast<std::uint32_t>(hash % bucket_count);
}

// A key of the map's sequence and its index in order of first insertion.
std::uint64_t packed(std::int32_t key, std::size_t index) {
  return static_cast<std::uint64_t>(index) << 32 | static_cast<std::uint32_t>(key);
}
std::int32_t key_of(std::uint64_t entry) { return static_cast<std::int32_t>(entry & 0xFFFFFFFFu); }

// One bit per key.
class Bits {
 public:
  explicit Bits(std::uint64_t size) : words_(static_cast<std::size_t>(size / 64 + 1), 0) {}
  bool test(std::uint64_t at) const { return (words_[at / 64] >> (at % 64) & 1) != 0; }
  void set(std::uint64_t at) { words_[at / 64] |= std::uint64_t{1} << (at % 64); }

 private:
  LargeVector<std::uint64_t> words_;
};

std::uint64_t pair_word(std::uint32_t high, std::uint32_t low) {
  return static_cast<std::uint64_t>(high) << 32 | low;
}
std::uint32_t high_of(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); }
std::uint32_t low_of(std::uint64_t word) { return static_cast<std::uint32_t>(word); }

// The map places each key in turn at the front of its bucket's stretch of
// the node list, or at the front of the whole list when its bucket is empty,
// on insertion and on rehash alike. So after placing `sequence` in order,
// the buckets stand in reverse order of their first key (the leader), and
// each bucket's keys in reverse order of placement: the sequence reversed,
// except that every other key of a bucket (a follower) moves to just before
// its leader. Sorting the keys by bucket finds the leaders and followers in
// passes that read and write in order; only the followers move.
//
// `by_bucket` and `scratch` are working arrays kept from stage to stage:
// freeing and allocating arrays of millions of keys at every stage costs
// the kernel a TLB shootdown on every core the threads ran on.
void arrange(LargeVector<std::uint64_t>& sequence, LargeVector<std::uint64_t>& by_bucket,
             LargeVector<std::uint64_t>& scratch, std::uint64_t bucket_count, std::size_t threads) {
  const std::size_t size = sequence.size();
  by_bucket.resize(size);
  const Stretches stretches(size, threads);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    for (std::size_t i = stretches.begin(s); i < stretches.begin(s + 1); ++i) {
      by_bucket[i] =
          pair_word(bucket_of(key_of(sequence[i]), bucket_count), static_cast<std::uint32_t>(i));
    }
  });
  radix_sort(by_bucket, scratch, 32, bit_width(bucket_count - 1), threads);
  // Each follower as (its leader's index, its own index).
  LargeVector<std::uint64_t>& followers = scratch;
  followers.clear();
  Bits is_follower(size);
  std::uint32_t leader = 0;
  for (std::size_t k = 0; k < size; ++k) {
    if (k > 0 && high_of(by_bucket[k]) == high_of(by_bucket[k - 1])) {
      followers.push_back(pair_word(leader, low_of(by_bucket[k])));
      is_follower.set(low_of(by_bucket[k]));
    } else {
      leader = low_of(by_bucket[k]);
    }
  }
  if (followers.empty()) {
    std::reverse(sequence.begin(), sequence.end());
    return;
  }
  // By leader; a bucket's followers stay in order of placement.
  radix_sort(followers, by_bucket, 32, bit_width(size - 1), threads);
  // Gathered ahead of time, so that the misses overlap.
  LargeVector<std::uint64_t> moved(followers.size());
  for (std::size_t j = 0; j < followers.size(); ++j) {
    if (j + kPrefetchDistance < followers.size())
      prefetch(&sequence[low_of(followers[j + kPrefetchDistance])]);
    moved[j] = sequence[low_of(followers[j])];
  }
  LargeVector<std::uint64_t>& arranged = by_bucket;
  arranged.resize(size);
  std::size_t placed = 0;
  std::size_t unplaced = followers.size();
  for (std::size_t i = size; i-- > 0;) {
    for (; unplaced > 0 && high_of(followers[unplaced - 1]) == i; --unplaced) {
      arranged[placed++] = moved[unplaced - 1];
    }
    // A follower was placed with its leader: written, then overwritten.
    arranged[placed] = sequence[i];
    placed += !is_follower.test(i);
  }
  sequence.swap(arranged);
}

}  // namespace

std::vector<std::int32_t> hash_map_iteration_order(const std::vector<std::int32_t>& keys,
                                                   std::size_t threads) {
  // Each growth of the bucket array re-places the keys in list order, and the
  // keys inserted until the next growth follow them.
  LargeVector<std::uint64_t> sequence;
  LargeVector<std::uint64_t> by_bucket;
  LargeVector<std::uint64_t> scratch;
  sequence.reserve(keys.size());
  by_bucket.reserve(keys.size());
  scratch.reserve(keys.size());
  for (const std::uint64_t bucket_count : kHashMapBucketCounts) {
    if (sequence.size() == keys.size()) break;
    const std::size_t stage_end =
        static_cast<std::size_t>(std::min<std::uint64_t>(keys.size(), bucket_count));
    for (std::size_t key = sequence.size(); key < stage_end; ++key)
      sequence.push_back(packed(keys[key], key));
    arrange(sequence, by_bucket, scratch, bucket_count, threads);
  }
  std::vector<std::int32_t> order(sequence.size());
  for (std::size_t k = 0; k < sequence.size(); ++k)
    order[k] = static_cast<std::int32_t>(sequence[k] >> 32);
  return order;
}

}  // namespace kelto
