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

// A key of the map's sequence and its id: its index in order of first
// insertion, or the caller's.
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
  // set() where no other thread sets bits meanwhile: no locked instruction.
  void set_alone(std::size_t at) {
    std::atomic<std::uint64_t>& word = words_[at / 64];
    word.store(word.load(std::memory_order_relaxed) | std::uint64_t{1} << (at % 64),
               std::memory_order_relaxed);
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

// The buckets of a part share their high bits: so many low bits, whose
// table of 4 bytes a bucket stays in a core's cache.
constexpr unsigned kPartBucketBits = 14;

// Leaves in `followers` each follower as (its leader's index, its own
// index), and marks it in `is_follower`. `by_bucket` holds (bucket, index)
// words in order of the sequence. They are split stably by the high bits
// of their bucket into parts, and one pass over each part, with a table of
// its buckets, tells the first key of a bucket from the keys after it. This
// takes about half the time of a full sort by bucket and a pass over its
// groups: the table stays in the cache, and the part's words are read once.
// A leader's followers all fall in its part, in order of placement, so the
// parts may hand them over in any order.
void find_followers(LargeVector<std::uint64_t>& by_bucket, LargeVector<std::uint64_t>& followers,
                    const Stretches& stretches, unsigned bucket_bits, Bits& is_follower,
                    std::size_t threads) {
  const std::size_t size = by_bucket.size();
  const unsigned part_bits =
      std::min(bucket_bits - std::min(bucket_bits, kPartBucketBits), radix_detail::kMaxDigitBits);
  const unsigned local_bits = bucket_bits - part_bits;
  const std::uint32_t local_mask = static_cast<std::uint32_t>((std::uint64_t{1} << local_bits) - 1);
  const auto bucket = [](std::uint64_t word) { return high_half(word); };
  std::vector<std::size_t> part_begins;
  if (part_bits > 0) {
    followers.resize(size);
    part_begins =
        radix_detail::distribute(by_bucket.data(), followers.data(), stretches, local_bits,
                                 std::size_t{1} << part_bits, threads, bucket);
  }
  if (part_begins.empty()) {
    part_begins = {0, size};
  } else {
    by_bucket.swap(followers);
  }
  const LargeVector<std::uint64_t>& parted = by_bucket;
  followers.resize(size);
  const std::size_t parts = part_begins.size() - 1;
  const std::size_t shares = std::max<std::size_t>(1, std::min(threads, parts));
  const auto first_part = [&](std::size_t share) { return parts * share / shares; };
  // A share writes its followers from where its records begin: a part has
  // fewer followers than records.
  std::vector<std::size_t> found(shares);
  run_tasks(shares, shares, [&](std::size_t share) {
    // The place after each bucket's leader in `parted`; a place from an
    // earlier part is stale.
    std::vector<std::uint32_t> leader_after(std::size_t{local_mask} + 1, 0);
    std::uint64_t* const first_out = followers.data() + part_begins[first_part(share)];
    std::uint64_t* out = first_out;
    for (std::size_t p = first_part(share); p < first_part(share + 1); ++p) {
      const std::size_t begin = part_begins[p];
      const std::size_t end = part_begins[p + 1];
      // No branch on whether a key follows, which would be guessed wrong
      // for about a third of the keys: every key is written out as a
      // follower is, and only a follower's entry is kept.
      for (std::size_t r = begin; r < end; ++r) {
        const std::uint64_t word = parted[r];
        std::uint32_t& leader_after_part = leader_after[high_half(word) & local_mask];
        const bool follows = leader_after_part > begin;
        const std::size_t leader = follows ? leader_after_part - 1 : r;
        *out = pack_word(low_half(parted[leader]), low_half(word));
        out += follows;
        leader_after_part = static_cast<std::uint32_t>(leader + 1);
      }
    }
    found[share] = static_cast<std::size_t>(out - first_out);
    // Marked apart from the pass, whose loop the random writes would slow.
    for (const std::uint64_t* follower = first_out; follower != out; ++follower) {
      if (shares == 1) {
        is_follower.set_alone(low_half(*follower));
      } else {
        is_follower.set(low_half(*follower));
      }
    }
  });
  std::size_t total = found[0];
  for (std::size_t share = 1; share < shares; ++share) {
    const std::uint64_t* const from = followers.data() + part_begins[first_part(share)];
    std::copy(from, from + found[share], followers.data() + total);
    total += found[share];
  }
  followers.resize(total);
}

// The map places each key in turn at the front of its bucket's part of the
// node list, or at the front of the whole list when its bucket is empty, on
// insertion and on rehash alike. So after placing `sequence` in order, the
// buckets stand in reverse order of their first key (the leader), and each
// bucket's keys in reverse order of placement: the sequence reversed, except
// that every other key of a bucket (a follower) moves to just before its
// leader. find_followers() finds the leaders and followers in passes that
// read and write in order or in a core's cache; only the followers move, by
// a sort of their own and a lookup at random each. Every pass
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
  LargeVector<std::uint64_t>& followers = scratch;
  Bits is_follower(size);
  find_followers(by_bucket, followers, stretches, bit_width(bucket_count - 1), is_follower,
                 threads);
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
    const std::size_t first = stretches.begin(s);
    for (std::size_t i = stretches.end(s); i-- > first;) {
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

// The ids of `count` keys in the map's order, as an `Order` of 32-bit ids:
// the key of insertion k is low_half(entry_at(k)), its id
// high_half(entry_at(k)).
template <typename Order, typename EntryAt>
Order order_as_map(std::size_t count, EntryAt entry_at, std::size_t threads) {
  // Each growth of the bucket array re-places the keys in list order, and the
  // keys inserted until the next growth follow them.
  LargeVector<std::uint64_t> sequence;
  LargeVector<std::uint64_t> by_bucket;
  LargeVector<std::uint64_t> scratch;
  sequence.reserve(count);
  by_bucket.reserve(count);
  scratch.reserve(count);
  for (const std::uint64_t bucket_count : kHashMapBucketCounts) {
    if (sequence.size() == count) break;
    poll_interrupt();
    const std::size_t stage_end =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, bucket_count));
    const std::size_t stage_begin = sequence.size();
    sequence.resize(stage_end);
    for_each_share(threads, stage_end - stage_begin, [&](std::size_t begin, std::size_t end) {
      for (std::size_t key = stage_begin + begin; key < stage_begin + end; ++key)
        sequence[key] = entry_at(key);
    });
    arrange(sequence, by_bucket, scratch, bucket_count, threads);
  }
  // The working arrays go before the order is allocated, to keep the peak low.
  LargeVector<std::uint64_t>().swap(by_bucket);
  LargeVector<std::uint64_t>().swap(scratch);
  Order order(sequence.size());
  for_each_share(threads, sequence.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      order[k] = static_cast<std::int32_t>(high_half(sequence[k]));
  });
  return order;
}

}  // namespace

std::vector<std::int32_t> hash_map_iteration_order(const std::vector<std::int32_t>& keys,
                                                   std::size_t threads) {
  return order_as_map<std::vector<std::int32_t>>(
      keys.size(), [&](std::size_t k) { return packed(keys[k], k); }, threads);
}

LargeVector<std::int32_t> ids_in_hash_map_order(const LargeVector<std::int32_t>& keys,
                                                const LargeVector<std::int32_t>& ids,
                                                std::size_t threads) {
  return order_as_map<LargeVector<std::int32_t>>(
      keys.size(), [&](std::size_t k) { return packed(keys[k], static_cast<std::size_t>(ids[k])); },
      threads);
}

}  // namespace kelto
