// The order in which GNU libstdc++'s std::unordered_map<int, T> hands out
// its keys, reproduced so that results do not depend on the C++ library.
#ifndef KELTO_HASH_MAP_ORDER_H
#define KELTO_HASH_MAP_ORDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "large_vector.h"

namespace kelto {

// `keys` are distinct and listed in the order they were first inserted into
// a default-constructed map. Returns the indices of `keys` in the map's
// iteration order, the same for every number of `threads` used.
std::vector<std::int32_t> hash_map_iteration_order(const std::vector<std::int32_t>& keys,
                                                   std::size_t threads = 1);

// hash_map_iteration_order() that hands back, for each key, the id beside it
// in `ids` (as many, none negative) rather than its index.
LargeVector<std::int32_t> ids_in_hash_map_order(const LargeVector<std::int32_t>& keys,
                                                const LargeVector<std::int32_t>& ids,
                                                std::size_t threads = 1);

// libstdc++'s prime rehash policy: 13 buckets at the first insertion, then
// the next prime of its list at or above twice the count whenever one more
// key would exceed a load factor of 1. Larger counts cannot occur because
// no vector holds more than 2^31 - 1 distinct labels.
constexpr std::uint64_t kHashMapBucketCounts[] = {
    13,       29,        59,        127,       257,       541,        1109,
    2357,     5087,      10273,     20753,     42043,     85229,      172933,
    351061,   712697,    1447153,   2938679,   5967347,   12117689,   24607243,
    49969847, 101473717, 206062531, 418451333, 849749479, 1725587117, 3504151727};

}  // namespace kelto

#endif
