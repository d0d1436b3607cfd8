#include "freed_blocks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

namespace kelto {

namespace {

// Each large block starts with its size, so that a kept block can serve a
// somewhat smaller array and still be known by its own size.
constexpr std::size_t kHeaderBytes = alignof(std::max_align_t);

struct KeptBlock {
  char* block;
  std::size_t bytes;
};

// A kept block that is larger than the array it serves by more than this
// share is cut to size: the part kept is already in memory, and the rest goes
// back to the system.
constexpr std::size_t kLargestSpareShare = 16;

using Blocks = std::array<KeptBlock, 32>;

struct Keeper {
  std::mutex mutex;
  std::size_t scopes = 0;
  // Fixed room, so that keeping a block never allocates.
  Blocks kept{};
  std::size_t count = 0;
  std::size_t kept_bytes = 0;
  // Bytes of the large arrays alive, and the most there have been in the
  // scopes so far.
  std::size_t live_bytes = 0;
  std::size_t peak_bytes = 0;

  // Takes out the largest kept blocks until the kept and the live blocks
  // together hold at most the peak, to be given back outside the lock.
  Blocks take_above_peak() {
    Blocks taken{};
    std::size_t taken_count = 0;
    while (count > 0 && live_bytes + kept_bytes > peak_bytes) {
      std::size_t largest = 0;
      for (std::size_t b = 1; b < count; ++b)
        if (kept[b].bytes > kept[largest].bytes) largest = b;
      taken[taken_count++] = kept[largest];
      kept_bytes -= kept[largest].bytes;
      kept[largest] = kept[--count];
    }
    return taken;
  }
};

Keeper& keeper() {
  static Keeper instance;
  return instance;
}

void give_back(const Blocks& blocks) {
  for (const KeptBlock& kept : blocks) std::free(kept.block);
}

std::size_t bytes_of(const char* block) { return *reinterpret_cast<const std::size_t*>(block); }

}  // namespace

ReuseFreedArrays::ReuseFreedArrays() {
  Keeper& k = keeper();
  const std::lock_guard<std::mutex> lock(k.mutex);
  // The peak counts from here, not from arrays freed since the last scope.
  if (k.scopes++ == 0) k.peak_bytes = k.live_bytes;
}

ReuseFreedArrays::~ReuseFreedArrays() {
  Keeper& k = keeper();
  Blocks taken{};
  {
    const std::lock_guard<std::mutex> lock(k.mutex);
    if (--k.scopes == 0) {
      k.peak_bytes = k.live_bytes;
      taken = k.take_above_peak();
    }
  }
  give_back(taken);
}

namespace large_blocks {

void* allocate(std::size_t bytes) {
  Keeper& k = keeper();
  Blocks taken{};
  {
    const std::lock_guard<std::mutex> lock(k.mutex);
    std::size_t best = k.count;
    for (std::size_t b = 0; b < k.count; ++b) {
      const std::size_t kept = k.kept[b].bytes;
      if (kept >= bytes && (best == k.count || kept < k.kept[best].bytes)) best = b;
    }
    if (best < k.count) {
      KeptBlock found = k.kept[best];
      k.kept[best] = k.kept[--k.count];
      k.kept_bytes -= found.bytes;
      if (found.bytes - bytes > bytes / kLargestSpareShare) {
        // Shrinking leaves the block where it is (glibc remaps the pages it
        // keeps); should it move, the copy is still correct.
        if (void* const cut = std::realloc(found.block, bytes + kHeaderBytes)) {
          found = KeptBlock{static_cast<char*>(cut), bytes};
          *reinterpret_cast<std::size_t*>(found.block) = bytes;
        }
      }
      k.live_bytes += found.bytes;
      return found.block + kHeaderBytes;
    }
    // None fits. Enough go back before a fresh block is asked for that the
    // memory held stays within the most the live arrays have needed.
    k.live_bytes += bytes;
    k.peak_bytes = std::max(k.peak_bytes, k.live_bytes);
    taken = k.take_above_peak();
  }
  give_back(taken);
  auto* const block = static_cast<char*>(std::malloc(bytes + kHeaderBytes));
  if (block == nullptr) {
    const std::lock_guard<std::mutex> lock(k.mutex);
    k.live_bytes -= bytes;
    throw std::bad_alloc();
  }
  *reinterpret_cast<std::size_t*>(block) = bytes;
  return block + kHeaderBytes;
}

void deallocate(void* data) noexcept {
  char* const block = static_cast<char*>(data) - kHeaderBytes;
  Keeper& k = keeper();
  {
    const std::lock_guard<std::mutex> lock(k.mutex);
    k.live_bytes -= bytes_of(block);
    if (k.scopes > 0 && k.count < k.kept.size()) {
      k.kept[k.count++] = KeptBlock{block, bytes_of(block)};
      k.kept_bytes += bytes_of(block);
      return;
    }
  }
  std::free(block);
}

void give_back_kept() noexcept {
  Keeper& k = keeper();
  Blocks taken{};
  {
    const std::lock_guard<std::mutex> lock(k.mutex);
    std::copy(k.kept.begin(), k.kept.begin() + static_cast<std::ptrdiff_t>(k.count), taken.begin());
    k.count = 0;
    k.kept_bytes = 0;
  }
  give_back(taken);
}

std::size_t kept_bytes() {
  Keeper& k = keeper();
  const std::lock_guard<std::mutex> lock(k.mutex);
  return k.kept_bytes;
}

}  // namespace large_blocks

}  // namespace kelto
