// The order in which GNU libstdc++'s std::unordered_map<int, T> hands out
// its keys, reproduced so that results do not depend on the C++ library.
#ifndef KELTO_HASH_MAP_ORDER_H
#define KELTO_HASH_MAP_ORDER_H

#include <cstdint>
#include <vector>

namespace kelto {

// `keys` are distinct and listed in the order they were first inserted into
// a default-constructed map. Returns the indices of `keys` in the map's
// iteration order.
std::vector<std::int32_t> hash_map_iteration_order(const std::vector<std::int32_t>& keys);

// Bucket count of such a map once it holds `key_count` keys.
std::uint64_t hash_map_bucket_count(std::uint64_t key_count);

}  // namespace kelto

#endif
