// The pool of freed blocks: the memory of large working arrays freed by one
// stage of a listing or a count, kept for the arrays of the next.
#ifndef KELTO_FREED_BLOCKS_H
#define KELTO_FREED_BLOCKS_H

#include <cstddef>

namespace kelto {

// While one of these is alive, the memory of large arrays that are freed is
// kept and handed to the next large array that fits in it, the rest of the
// block kept for the arrays after, rather than given back to the system and
// asked for again. A fresh page costs the kernel about 0.7 ns a byte to fault
// in and zero in pages of 4 kB, more per item than a radix pass, and 0.1 ns in
// the pages of 2 MB that large blocks ask for; and a listing frees and
// allocates its working arrays stage by stage. Kept blocks go back to the
// system as many as it takes whenever a fresh block is asked for, so that the
// memory held never exceeds the most that the live arrays have needed; and when
// the last scope ends, all but the smaller ones of at most kKeptBetweenScopes
// bytes, which serve the next call, as the C library keeps the small blocks it
// frees.
//
// `threads` is how many threads the passes that first write the arrays run on.
// With one, a fresh block comes with its pages already in memory: the kernel
// fills a whole mapping of 4 kB pages about 1.5 times as fast as it faults them
// in one at a time (of 2 MB pages, a little faster). With more, the threads of
// a pass fault in their pages side by side, which is faster than one filling
// them all.
class ReuseFreedArrays {
 public:
  explicit ReuseFreedArrays(std::size_t threads);
  ~ReuseFreedArrays();
  ReuseFreedArrays(const ReuseFreedArrays&) = delete;
  ReuseFreedArrays& operator=(const ReuseFreedArrays&) = delete;
};

namespace large_blocks {
// Arrays from this size on go through the kept blocks.
constexpr std::size_t kKeptFrom = std::size_t{1} << 20;
// Bytes of kept blocks that stay from one outermost scope to the next.
// Repeated calls on a few million items then start with their pages in
// memory: without it they took 0.115-0.121 s instead of 0.094-0.099 for a
// listing of 2x10^6 items, once earlier work had left the C library's heap
// large enough to serve them.
constexpr std::size_t kKeptBetweenScopes = std::size_t{64} << 20;
void* allocate(std::size_t bytes);
// Memory an array of `bytes` takes: its size and whole pages.
std::size_t block_bytes(std::size_t bytes);
void deallocate(void* data) noexcept;
// Bytes of the freed blocks kept for reuse, and how many blocks they make.
std::size_t kept_bytes();
std::size_t kept_blocks();
// Gives the kept blocks back to the system now: before memory is asked of
// another allocator (R's, for a result), which could not reuse them.
void give_back_kept() noexcept;
}  // namespace large_blocks

}  // namespace kelto

#endif
