#include "hash_map_order.h"

#include <algorithm>
#include <iterator>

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

constexpr std::int32_t kEnd = -1;
constexpr std::int32_t kEmptyBucket = -2;
constexpr std::int32_t kBeforeHead = -3;

// The map's node list, as indices: a singly linked list of all keys in which
// the keys of one bucket stand together, and for every bucket the node that
// precedes its first key.
class NodeList {
 public:
  NodeList(const std::vector<std::int32_t>& keys, std::size_t capacity)
      : keys_(keys), next_(capacity, kEnd) {}

  void insert(std::int32_t node) { place(node, bucket_of(node)); }

  // Relinks every node into `bucket_count` buckets, visiting them in list order.
  void rehash(std::uint64_t bucket_count) {
    bucket_count_ = bucket_count;
    before_.assign(static_cast<std::size_t>(bucket_count), kEmptyBucket);
    std::int32_t node = head_;
    head_ = kEnd;
    while (node != kEnd) {
      const std::int32_t following = next_[node];
      place(node, bucket_of(node));
      node = following;
    }
  }

  std::vector<std::int32_t> in_order() const {
    std::vector<std::int32_t> order;
    order.reserve(keys_.size());
    for (std::int32_t node = head_; node != kEnd; node = next_[node]) order.push_back(node);
    return order;
  }

 private:
  std::uint64_t bucket_of(std::int32_t node) const {
    // std::hash<int> is the identity; the key is sign-extended to 64 bits.
    const auto hash = static_cast<std::uint64_t>(static_cast<std::int64_t>(keys_[node]));
    return hash % bucket_count_;
  }

  // A key joins the front of its bucket, or the front of the whole list when
  // its bucket is empty: the rule for insertions and rehashes alike.
  void place(std::int32_t node, std::uint64_t bucket) {
    std::int32_t& before = before_[static_cast<std::size_t>(bucket)];
    if (before == kEmptyBucket) {
      next_[node] = head_;
      if (head_ != kEnd) before_[static_cast<std::size_t>(head_bucket_)] = node;
      head_ = node;
      head_bucket_ = bucket;
      before = kBeforeHead;
    } else if (before == kBeforeHead) {
      next_[node] = head_;
      head_ = node;
    } else {
      next_[node] = next_[before];
      next_[before] = node;
    }
  }

  const std::vector<std::int32_t>& keys_;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> before_;
  std::uint64_t bucket_count_ = 1;
  std::int32_t head_ = kEnd;
  std::uint64_t head_bucket_ = 0;
};

}  // namespace

std::uint64_t hash_map_bucket_count(std::uint64_t key_count) {
  if (key_count == 0) return 1;
  const auto* found = std::lower_bound(std::begin(kBucketCounts), std::end(kBucketCounts), key_count);
  return found == std::end(kBucketCounts) ? kBucketCounts[std::size(kBucketCounts) - 1] : *found;
}

std::vector<std::int32_t> hash_map_iteration_order(const std::vector<std::int32_t>& keys) {
  NodeList list(keys, keys.size());
  std::uint64_t bucket_count = 1;
  const auto key_count = static_cast<std::int32_t>(keys.size());
  for (std::int32_t node = 0; node < key_count; ++node) {
    // The map grows before inserting the key that would exceed its load limit.
    const std::uint64_t needed = hash_map_bucket_count(static_cast<std::uint64_t>(node) + 1);
    if (needed != bucket_count) {
      bucket_count = needed;
      list.rehash(bucket_count);
    }
    list.insert(node);
  }
  return list.in_order();
}

}  // namespace kelto
