#include "hash_map_order.h"

#include <algorithm>
#include <iterator>

#include "prefetch.h"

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

std::vector<std::int32_t> hash_map_iteration_order(const std::vector<std::int32_t>& keys) {
  // Each growth of the bucket array re-places the keys in list order, and the
  // keys inserted until the next growth follow them.
  std::vector<std::int32_t> order;
  std::size_t placed = 0;
  for (const std::uint64_t bucket_count : kHashMapBucketCounts) {
    if (placed == keys.size()) break;
    const std::size_t stage_end = static_cast<std::size_t>(std::min<std::uint64_t>(keys.size(), bucket_count));
    for (std::size_t key = placed; key < stage_end; ++key) order.push_back(static_cast<std::int32_t>(key));
    order = arrange(keys, order, bucket_count);
    placed = stage_end;
  }
  return order;
}

}  // namespace kelto
