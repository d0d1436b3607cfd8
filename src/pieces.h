// Work cut into pieces that threads take in turn, stoppable between pieces.
// Nothing here touches R: callers run it from R's main thread, and only
// their `between_pieces` callback, run on that thread, may call R.
#ifndef KELTO_PIECES_H
#define KELTO_PIECES_H

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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
  if (threads > pieces) threads = pieces;
  std::atomic<std::size_t> next_piece{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto record_failure = [&] {
    stop = true;
    const std::lock_guard<std::mutex> hold(failure_lock);
    if (!failure) failure = std::current_exception();
  };
  auto take_pieces = [&](bool calling_thread) {
    try {
      while (!stop) {
        if (calling_thread) between_pieces();
        const std::size_t piece = next_piece++;
        if (piece >= pieces) return;
        work(piece);
      }
    } catch (...) {
      record_failure();
    }
  };
  std::vector<std::thread> helpers;
  if (threads > 1) {
    helpers.reserve(threads - 1);
    try {
      for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(take_pieces, false);
    } catch (const std::system_error&) {
      // Fewer threads than asked for: those started and this one share the
      // pieces.
    }
  }
  take_pieces(true);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kelto

#endif
