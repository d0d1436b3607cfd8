// Software prefetching for the core's passes that read or write at random
// places in arrays larger than the caches.
#ifndef KELTO_PREFETCH_H
#define KELTO_PREFETCH_H

#include <cstddef>

namespace kelto {

// How many elements ahead to prefetch: enough to keep several cache misses
// in flight, few enough that the lines are still there when used.
constexpr std::size_t kPrefetchDistance = 16;

inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace kelto

#endif
