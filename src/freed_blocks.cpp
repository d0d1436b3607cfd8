#include "freed_blocks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KELTO_HIDE(data, bytes) ASAN_POISON_MEMORY_REGION(data, bytes)
#define KELTO_SHOW(data, bytes) ASAN_UNPOISON_MEMORY_REGION(data, bytes)
#else
#define KELTO_HIDE(data, bytes) static_cast<void>(0)
#define KELTO_SHOW(data, bytes) static_cast<void>(0)
#endif

namespace kelto {

namespace {

// Each large block starts with its size, so that it can be kept, split and
// given back by its own size.
constexpr std::size_t kHeaderBytes = alignof(std::max_align_t);

struct KeptBlock {
  char* block;
  std::size_t bytes;
};

#if defined(_WIN32)
// Blocks come from the C heap and go back whole: a kept block serves only an
// array close to its size.
constexpr bool kBlocksSplit = false;
std::size_t whole_pages(std::size_t bytes) { return bytes; }
char* map_pages(std::size_t bytes, bool) { return static_cast<char*>(std::malloc(bytes)); }
void unmap_pages(const KeptBlock& kept) { std::free(kept.block); }
char* grow_pages(const KeptBlock&, std::size_t) { return nullptr; }
#else
// Blocks are mapped pages of their own. Any whole pages of one can be
// unmapped apart from the rest, so a kept block serves a smaller array from
// its head and stays kept for the rest: those pages are already in memory,
// whereas pages given back are faulted in and zeroed again by the kernel
// when a later array asks for them.
constexpr bool kBlocksSplit = true;
std::size_t page_bytes() {
  static const auto bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}
std::size_t whole_pages(std::size_t bytes) {
  const std::size_t page = page_bytes();
  return (bytes + page - 1) / page * page;
}
#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
// Linux 5.14 on; older C library headers lack it, and older kernels refuse it.
#define MADV_POPULATE_WRITE 23
#endif
// Working arrays are read and written at random all over: with pages of 2 MB
// where the system allows them (transparent huge pages, asked for per
// mapping when the system is set to "madvise"), a random access seldom
// misses the TLB, and the kernel faults in 512 times fewer pages.
void advise_huge_pages(void* pages, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  madvise(pages, bytes, MADV_HUGEPAGE);
#else
  static_cast<void>(pages);
  static_cast<void>(bytes);
#endif
}
// Faults in every page of a fresh mapping at once; where the kernel cannot,
// one write a page does.
void bring_into_memory(char* pages, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  if (madvise(pages, bytes, MADV_POPULATE_WRITE) == 0) return;
#endif
  for (std::size_t at = 0; at < bytes; at += page_bytes()) pages[at] = 0;
}
char* map_pages(std::size_t bytes, bool in_memory) {
  void* const mapped =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  char* const pages = static_cast<char*>(mapped);
  // Advised before any page is in, so that they come in as huge pages.
  advise_huge_pages(pages, bytes);
  if (in_memory) bring_into_memory(pages, bytes);
  return pages;
}
void unmap_pages(const KeptBlock& kept) { munmap(kept.block, kept.bytes); }
#if defined(__linux__)
// The kernel moves a huge page whole only to an address as far from a huge
// page boundary as the old one; elsewhere it splits it into pages of 4 kB,
// whose random reads then miss the TLB. Moved anywhere, the blocks grown
// made a listing of 10^8 items 0.5-1 s slower.
constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;

// Moves `kept` into a fresh mapping, at the same distance from a huge page
// boundary, where it starts a range of `bytes` whose rest is the mapping's
// own pages; what of the mapping lies outside the range goes back. Returns
// the new start, or nullptr, having moved nothing. The block is moved, not
// moved and grown in one call: valgrind loses track of the pages that such
// a call adds.
char* move_pages_lined_up(const KeptBlock& kept, std::size_t bytes) {
  const std::size_t mapped_bytes = bytes + kHugePageBytes;
  void* const mapped =
      mmap(nullptr, mapped_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  advise_huge_pages(mapped, mapped_bytes);
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const auto offset = reinterpret_cast<std::uintptr_t>(kept.block) % kHugePageBytes;
  const std::uintptr_t start = first + (offset - first % kHugePageBytes) % kHugePageBytes;
  void* const pages = mremap(kept.block, kept.bytes, kept.bytes, MREMAP_MAYMOVE | MREMAP_FIXED,
                             reinterpret_cast<void*>(start));
  if (pages == MAP_FAILED) {
    munmap(mapped, mapped_bytes);
    return nullptr;
  }
  if (start > first) munmap(mapped, start - first);
  const std::uintptr_t end = start + bytes;
  if (end < first + mapped_bytes) munmap(reinterpret_cast<void*>(end), first + mapped_bytes - end);
  return static_cast<char*>(pages);
}
#endif

// A block made larger: on Linux its pages move to a larger range, which
// faults in only the pages added; elsewhere nothing, for a fresh block.
char* grow_pages(const KeptBlock& kept, std::size_t bytes) {
#if defined(__linux__)
  KELTO_SHOW(kept.block, kept.bytes);
  if (char* const pages = move_pages_lined_up(kept, bytes)) return pages;
  KELTO_HIDE(kept.block, kept.bytes);
#else
  static_cast<void>(kept);
  static_cast<void>(bytes);
#endif
  return nullptr;
}
#endif

// A kept block larger than the array by more than this share is split where
// it can be, or else left for another array.
constexpr std::size_t kLargestSpareShare = 16;

using Blocks = std::array<KeptBlock, 32>;

void give_back(const KeptBlock& block) {
  KELTO_SHOW(block.block, block.bytes);
  unmap_pages(block);
}

// Blocks to give back once the lock is released: unmapping pages shoots down
// their TLB entries on every core, which other threads need not wait for.
struct ToGiveBack {
  Blocks blocks{};
  std::size_t count = 0;

  ~ToGiveBack() {
    for (std::size_t b = 0; b < count; ++b) give_back(blocks[b]);
  }
  void add(KeptBlock block) { blocks[count++] = block; }
};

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
  // Whether fresh blocks come with their pages in memory, as the outermost
  // scope asked.
  bool fresh_in_memory = false;

  KeptBlock take(std::size_t at) {
    const KeptBlock found = kept[at];
    kept[at] = kept[--count];
    kept_bytes -= found.bytes;
    return found;
  }

  // Keeps `block`, joined with the kept blocks it touches: the halves of a
  // split block are one block again once both are freed. Returns false when
  // there is no room for it.
  bool keep(KeptBlock block) {
    for (std::size_t b = 0; b < count;) {
      if (kBlocksSplit && kept[b].block + kept[b].bytes == block.block) {
        block = KeptBlock{kept[b].block, kept[b].bytes + block.bytes};
        take(b);
      } else if (kBlocksSplit && block.block + block.bytes == kept[b].block) {
        block.bytes += take(b).bytes;
      } else {
        ++b;
      }
    }
    if (count == kept.size()) return false;
    KELTO_HIDE(block.block, block.bytes);
    kept[count++] = block;
    kept_bytes += block.bytes;
    return true;
  }

  // The smallest kept block that can serve `bytes`, or count if none.
  std::size_t best_fit(std::size_t bytes) const {
    std::size_t best = count;
    for (std::size_t b = 0; b < count; ++b) {
      const std::size_t size = kept[b].bytes;
      const bool fits =
          size >= bytes && (kBlocksSplit || size - bytes <= bytes / kLargestSpareShare);
      if (fits && (best == count || size < kept[best].bytes)) best = b;
    }
    return best;
  }

  // Takes out the largest kept blocks until the kept and the live blocks
  // together hold at most the peak.
  void take_above_peak(ToGiveBack& taken) {
    while (count > 0 && live_bytes + kept_bytes > peak_bytes) taken.add(take(largest()));
  }

  std::size_t largest() const {
    std::size_t found = 0;
    for (std::size_t b = 1; b < count; ++b)
      if (kept[b].bytes > kept[found].bytes) found = b;
    return found;
  }
};

Keeper& keeper() {
  static Keeper instance;
  return instance;
}

char* start_array(KeptBlock block, [[maybe_unused]] std::size_t bytes) {
  KELTO_SHOW(block.block, block.bytes);
  KELTO_HIDE(block.block + kHeaderBytes + bytes, block.bytes - kHeaderBytes - bytes);
  *reinterpret_cast<std::size_t*>(block.block) = block.bytes;
  return block.block + kHeaderBytes;
}

}  // namespace

ReuseFreedArrays::ReuseFreedArrays(std::size_t threads) {
  Keeper& k = keeper();
  const std::lock_guard<std::mutex> lock(k.mutex);
  if (k.scopes++ == 0) {
    // The peak counts from here, with the blocks kept since the last scope.
    k.peak_bytes = k.live_bytes + k.kept_bytes;
    k.fresh_in_memory = threads == 1;
  }
}

ReuseFreedArrays::~ReuseFreedArrays() {
  Keeper& k = keeper();
  ToGiveBack taken;
  const std::lock_guard<std::mutex> lock(k.mutex);
  if (--k.scopes == 0) {
    k.peak_bytes = k.live_bytes + large_blocks::kKeptBetweenScopes;
    k.fresh_in_memory = false;
    k.take_above_peak(taken);
  }
}

namespace large_blocks {

std::size_t block_bytes(std::size_t bytes) { return whole_pages(kHeaderBytes + bytes); }

void* allocate(std::size_t bytes) {
  Keeper& k = keeper();
  const std::size_t needed = block_bytes(bytes);
  KeptBlock grown{nullptr, 0};
  bool in_memory = false;
  {
    ToGiveBack taken;
    const std::lock_guard<std::mutex> lock(k.mutex);
    const std::size_t best = k.best_fit(needed);
    if (best < k.count) {
      KeptBlock found = k.take(best);
      const std::size_t spare = found.bytes - needed;
      if (kBlocksSplit && spare >= kKeptFrom + kHeaderBytes) {
        const KeptBlock rest{found.block + needed, spare};
        if (!k.keep(rest)) taken.add(rest);
        found.bytes = needed;
      }
      k.live_bytes += found.bytes;
      return start_array(found, bytes);
    }
    // None fits: the largest grows, so that only the pages it lacks are
    // fresh. Enough go back before that that the memory held stays within
    // the most the live arrays have needed.
    if (k.count > 0) grown = k.take(k.largest());
    k.live_bytes += needed;
    k.peak_bytes = std::max(k.peak_bytes, k.live_bytes);
    k.take_above_peak(taken);
    in_memory = k.fresh_in_memory;
  }
  char* block = grown.block != nullptr ? grow_pages(grown, needed) : nullptr;
  if (block == nullptr) {
    if (grown.block != nullptr) give_back(grown);
    block = map_pages(needed, in_memory);
  }
  if (block == nullptr) {
    const std::lock_guard<std::mutex> lock(k.mutex);
    k.live_bytes -= needed;
    throw std::bad_alloc();
  }
  return start_array(KeptBlock{block, needed}, bytes);
}

void deallocate(void* data) noexcept {
  char* const block = static_cast<char*>(data) - kHeaderBytes;
  const KeptBlock freed{block, *reinterpret_cast<const std::size_t*>(block)};
  Keeper& k = keeper();
  ToGiveBack taken;
  const std::lock_guard<std::mutex> lock(k.mutex);
  k.live_bytes -= freed.bytes;
  if (k.scopes == 0 || !k.keep(freed)) taken.add(freed);
}

void give_back_kept() noexcept {
  Keeper& k = keeper();
  ToGiveBack taken;
  const std::lock_guard<std::mutex> lock(k.mutex);
  while (k.count > 0) taken.add(k.take(k.count - 1));
}

std::size_t kept_bytes() {
  Keeper& k = keeper();
  const std::lock_guard<std::mutex> lock(k.mutex);
  return k.kept_bytes;
}

std::size_t kept_blocks() {
  Keeper& k = keeper();
  const std::lock_guard<std::mutex> lock(k.mutex);
  return k.count;
}

}  // namespace large_blocks

}  // namespace kelto
