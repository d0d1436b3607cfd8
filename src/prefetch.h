// Software prefetching for the core's passes that read or write at random
// places in arrays larger than the caches.
#ifndef KELTO_PREFETCH_H
#define KELTO_PREFETCH_H

#include <cstddef>

#include "parallel.h"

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

// Calls `work(k)` for every k in [begin, end) in order, each time after
// `fetch(k + kPrefetchDistance)` while that is below `end`: `fetch(k)`
// prefetches what `work(k)` will read at random.
template <typename Fetch, typename Work>
void for_each_prefetching(std::size_t begin, std::size_t end, Fetch&& fetch, Work&& work) {
  for (std::size_t k = begin; k < end; ++k) {
    if (k + kPrefetchDistance < end) fetch(k + kPrefetchDistance);
    work(k);
  }
}

// for_each_prefetching() over [0, items), split into Stretches on up to
// `threads` threads.
template <typename Fetch, typename Work>
void for_each_share_prefetching(std::size_t threads, std::size_t items, Fetch&& fetch,
                                Work&& work) {
  for_each_share(threads, items, [&](std::size_t begin, std::size_t end) {
    for_each_prefetching(begin, end, fetch, work);
  });
}

}  // namespace kelto

#endif
