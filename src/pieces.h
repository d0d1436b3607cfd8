// Work cut into pieces that threads take in turn, stoppable between pieces.
// Nothing here touches R: callers run it from R's main thread, and only
// their `between_pieces` callback, run on that thread, may call R.
#ifndef KELTO_PIECES_H
#define KELTO_PIECES_H

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "parallel.h"

namespace kelto {

// Calls `work(piece)` for every piece in [0, pieces) on up to `threads`
// threads, the calling thread among them; a thread takes the next piece
// when it has finished one. The calling thread runs `between_pieces()`
// before each of its pieces: if that throws, or any piece does, the other
// threads stop after their current piece and the first exception is
// rethrown here once all have stopped.
template <typename Work, typename BetweenPieces>
void run_pieces(std::size_t threads, std::size_t pieces, Work&& work,
                BetweenPieces&& between_pieces) {
  std::atomic<std::size_t> next_piece{0};
  std::atomic<bool> stop{false};
  on_threads(std::min(threads, pieces), [&](std::size_t thread) {
    try {
      while (!stop) {
        if (thread == 0) between_pieces();
        const std::size_t piece = next_piece++;
        if (piece >= pieces) return;
        work(piece);
      }
    } catch (...) {
      stop = true;
      throw;
    }
  });
}

}  // namespace kelto

#endif
