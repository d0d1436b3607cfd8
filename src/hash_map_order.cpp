#include "hash_map_order.h"

#include <algorithm>
#include <atomic>
#include <bitset>

#include "interruption.h"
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
  return pack_word(static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(key));
}
std::int32_t key_of(std::uint64_t entry) { return static_cast<std::int32_t>(low_half(entry)); }

// One bit per key, set from several threads at once.
class Bits {
 public:
  explicit Bits(std::size_t size) : words_(size / 64 + 1) {}
  bool test(std::size_t at) const {
    return (words_[at / 64].load(std::memory_order_relaxed) >> (at % 64) & 1) != 0;
  }
  void set(std::size_t at) {
    words_[at / 64].fetch_or(std::uint64_t{1} << (at % 64), std::memory_order_relaxed);
  }
  // How many bits of [begin, end) are set.
  std::size_t count(std::size_t begin, std::size_t end) const {
    std::size_t set = 0;
    for (std::size_t at = begin; at < end && at % 64 != 0; ++at) set += test(at);
    std::size_t word = (begin + 63) / 64;
    for (; (word + 1) * 64 <= end; ++word) set += std::bitset<64>(words_[word].load()).count();
    for (std::size_t at = std::max(word * 64, begin); at < end; ++at) set += test(at);
    return set;
  }

 private:
  std::vector<std::atomic<std::uint64_t>> words_;
};

// Calls `on_follower(leader, follower)` for every key of `by_bucket[begin,
// end)` after the first of its bucket (its leader), both as indices in the
// map's sequence.
template <typename OnFollower>
void for_each_follower(const LargeVector<std::uint64_t>& by_bucket, std::size_t begin,
                       std::size_t end, OnFollower&& on_follower) {
  for_each_group_in(by_bucket, begin, end,
                    [&](std::size_t leader_at, std::size_t from, std::size_t to) {
                      const std::uint32_t leader = low_half(by_bucket[leader_at]);
                      for (std::size_t k = std::max(from, leader_at + 1); k < to; ++k)
                        on_follower(leader, low_half(by_bucket[k]));
                    });
}

// The map places each key in turn at the front of its bucket's part of the
// node list, or at the front of the whole list when its bucket is empty, on
// insertion and on rehash alike. So after placing `sequence` in order, the
// buckets stand in reverse order of their first key (the leader), and each
// bucket's keys in reverse order of placement: the sequence reversed, except
// that every other key of a bucket (a follower) moves to just before its
// leader. Sorting the keys by bucket finds the leaders and followers in
// passes that read and write in order; only the followers move. Every pass
// is split over the threads: a stretch of the sequence writes its leaders,
// its other keys and the followers of its leaders, from where the output of
// the later stretches ends.
//
// `by_bucket` and `scratch` are working arrays kept from stage to stage:
// freeing and allocating arrays of millions of keys at every stage costs
// the kernel a TLB shootdown on every core the threads ran on.
void arrange(LargeVector<std::uint64_t>& sequence, LargeVector<std::uint64_t>& by_bucket,
             LargeVector<std::uint64_t>& scratch, std::uint64_t bucket_count, std::size_t threads) {
  const std::size_t size = sequence.size();
  by_bucket.resize(size);
  const Stretches stretches(size, threads);
  for_each_share(threads, stretches, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      by_bucket[i] =
          pack_word(bucket_of(key_of(sequence[i]), bucket_count), static_cast<std::uint32_t>(i));
    }
  });
  sort_by_high_half(by_bucket, scratch, bit_width(bucket_count - 1), threads);

  // Each follower as (its leader's index, its own index), in the order of
  // the words sorted by bucket.
  LargeVector<std::uint64_t>& followers = scratch;
  Bits is_follower(size);
  count_then_write(
      threads, stretches,
      [&](std::size_t begin, std::size_t end) {
        std::size_t found = 0;
        for_each_follower(by_bucket, begin, end, [&](std::uint32_t, std::uint32_t) { ++found; });
        return found;
      },
      [&](std::size_t total) { followers.resize(total); },
      [&](std::size_t begin, std::size_t end, std::size_t at) {
        std::uint64_t* out = followers.data() + at;
        for_each_follower(by_bucket, begin, end, [&](std::uint32_t leader, std::uint32_t follower) {
          *out++ = pack_word(leader, follower);
          is_follower.set(follower);
        });
      });
  // By leader; a bucket's followers stay in order of placement.
  sort_by_high_half(followers, by_bucket, bit_width(size - 1), threads);

  // Per stretch of the sequence, the followers of its leaders, and where its
  // keys go: after those of every later stretch.
  const std::size_t count = stretches.count();
  std::vector<std::size_t> first_follower =
      on_each_share(threads, stretches, [&](std::size_t begin, std::size_t) {
        const auto leader_below = [](std::uint64_t follower, std::size_t index) {
          return high_half(follower) < index;
        };
        return static_cast<std::size_t>(
            std::lower_bound(followers.begin(), followers.end(), begin, leader_below) -
            followers.begin());
      });
  first_follower.push_back(followers.size());
  std::vector<std::size_t> placed_before(count + 1, 0);
  for (std::size_t s = 0; s < count; ++s) {
    const std::size_t begin = stretches.begin(s);
    const std::size_t end = stretches.end(s);
    placed_before[s] =
        end - begin - is_follower.count(begin, end) + first_follower[s + 1] - first_follower[s];
  }
  for (std::size_t s = count; s-- > 0;) placed_before[s] += placed_before[s + 1];

  LargeVector<std::uint64_t>& arranged = by_bucket;
  arranged.resize(size);
  // Backwards through each stretch, which writes from where the later ones'
  // keys end.
  run_tasks(threads, count, [&](std::size_t s) {
    std::size_t placed = placed_before[s + 1];
    const std::size_t placed_end = placed_before[s];
    const std::size_t first_unplaced = first_follower[s];
    std::size_t unplaced = first_follower[s + 1];
    for (std::size_t i = stretches.end(s); i-- > stretches.begin(s);) {
      for (; unplaced > first_unplaced && high_half(followers[unplaced - 1]) == i; --unplaced) {
        if (unplaced >= first_unplaced + kPrefetchDistance)
          prefetch(&sequence[low_half(followers[unplaced - kPrefetchDistance])]);
        arranged[placed++] = sequence[low_half(followers[unplaced - 1])];
      }
      // A follower was placed with its leader: written, then overwritten;
      // past the stretch's last key, the earlier stretch's keys begin.
      if (placed < placed_end) arranged[placed] = sequence[i];
      placed += !is_follower.test(i);
    }
  });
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
    poll_interrupt();
    const std::size_t stage_end =
        static_cast<std::size_t>(std::min<std::uint64_t>(keys.size(), bucket_count));
    const std::size_t stage_begin = sequence.size();
    sequence.resize(stage_end);
    for_each_share(threads, stage_end - stage_begin, [&](std::size_t begin, std::size_t end) {
      for (std::size_t key = stage_begin + begin; key < stage_begin + end; ++key)
        sequence[key] = packed(keys[key], key);
    });
    arrange(sequence, by_bucket, scratch, bucket_count, threads);
  }
  // The working arrays go before the order is allocated, to keep the peak low.
  LargeVector<std::uint64_t>().swap(by_bucket);
  LargeVector<std::uint64_t>().swap(scratch);
  std::vector<std::int32_t> order(sequence.size());
  for_each_share(threads, sequence.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      order[k] = static_cast<std::int32_t>(high_half(sequence[k]));
  });
  return order;
}

}  // namespace kelto
