#include "hash_map_order.h"

#include <algorithm>
#include <iterator>

#include "prefetch.h"

namespace kelto {

namespace {

// libstdc++'s prime rehash policy: 13 buckets at the first insertion, then
// the next prime of its list at or above twice the count whenever one more
// key would exceed a load factor of 1. Larger counts cannot occur because
// no vector holds more than 2^31 - 1 distinct labels.
constexpr std::uint64_t kBucketCounts[] = {
    13,        29,        59,        127,        257,        541,
    1109,      2357,      5087,      10273,      20753,      42043,
    85229,     172933,    351061,    712697,     1447153,    2938679,
    5967347,   12117689,  24607243,  49969847,   101473717,  206062531,
    418451333, 849749479, 1725587117, 3504151727};

// std::hash<int> is the identity and the key is sign-extended to 64 bits.
std::uint32_t bucket_of(std::int32_t key, std::uint64_t bucket_count) {
  if (key >= 0) {
    // Cheaper 32-bit division; every bucket count fits in 32 bits.
    return static_cast<std::uint32_t>(key) % static_cast<std::uint32_t>(bucket_count);
  }
  const auto hash = static_cast<std::uint64_t>(static_cast<std::int64_t>(key));
  return static_cast<std::uint32_t>(hash % bucket_count);
}

// The map places each key in turn at the front of its bucket's stretch of
// the node list, or at the front of the whole list when its bucket is empty,
// on insertion and on rehash alike. So after placing `sequence` in order,
// the buckets stand in reverse order of their first key, and each bucket's
// keys in reverse order of placement. Counting by bucket builds that list
// without chasing its links.
std::vector<std::int32_t> arrange(const std::vector<std::int32_t>& keys,
                                  const std::vector<std::int32_t>& sequence,
                                  std::uint64_t bucket_count) {
  const std::size_t size = sequence.size();
  std::vector<std::uint32_t> buckets(size);
  for (std::size_t i = 0; i < size; ++i) {
    buckets[i] = bucket_of(keys[static_cast<std::size_t>(sequence[i])], bucket_count);
  }
  std::vector<std::int32_t> slots(static_cast<std::size_t>(bucket_count), 0);
  std::vector<std::uint32_t> by_first_key;
  for (std::size_t i = 0; i < size; ++i) {
    if (i + kPrefetchDistance < size) prefetch(&slots[buckets[i + kPrefetchDistance]]);
    if (slots[buckets[i]]++ == 0) by_first_key.push_back(buckets[i]);
  }
  std::int32_t offset = 0;
  for (std::size_t k = by_first_key.size(); k-- > 0;) {
    if (k >= kPrefetchDistance) prefetch(&slots[by_first_key[k - kPrefetchDistance]]);
    std::int32_t& slot = slots[by_first_key[k]];
    const std::int32_t bucket_size = slot;
    slot = offset;
    offset += bucket_size;
  }
  std::vector<std::int32_t> arranged(size);
  for (std::size_t i = size; i-- > 0;) {
    if (i >= kPrefetchDistance) prefetch(&slots[buckets[i - kPrefetchDistance]]);
    arranged[static_cast<std::size_t>(slots[buckets[i]]++)] = sequence[i];
  }
  return arranged;
}

}  // namespace

std::uint64_t hash_map_bucket_count(std::uint64_t key_count) {
  if (key_count == 0) return 1;
  const auto* found = std::lower_bound(std::begin(kBucketCounts), std::end(kBucketCounts), key_count);
  return found == std::end(kBucketCounts) ? kBucketCounts[std::size(kBucketCounts) - 1] : *found;
}

std::vector<std::int32_t> hash_map_iteration_order(const std::vector<std::int32_t>& keys) {
  // Each growth of the bucket array re-places the keys in list order, and the
  // keys inserted until the next growth follow them.
  std::vector<std::int32_t> order;
  std::size_t placed = 0;
  for (const std::uint64_t bucket_count : kBucketCounts) {
    if (placed == keys.size()) break;
    const std::size_t stage_end = static_cast<std::size_t>(std::min<std::uint64_t>(keys.size(), bucket_count));
    for (std::size_t key = placed; key < stage_end; ++key) order.push_back(static_cast<std::int32_t>(key));
    order = arrange(keys, order, bucket_count);
    placed = stage_end;
  }
  return order;
}

}  // namespace kelto
