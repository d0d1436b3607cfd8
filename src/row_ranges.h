// A listing's rows written from several threads, each piece a fixed range of
// rows, so that the rows do not depend on the number of threads.
#ifndef KELTO_ROW_RANGES_H
#define KELTO_ROW_RANGES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "listing_plan.h"
#include "pieces.h"

namespace kelto {

// About 8 MB of output: a few milliseconds of writing, short enough for
// the calling thread to look for an interrupt often.
constexpr std::uint64_t kRowsPerPiece = std::uint64_t{1} << 20;
// A quarter of a megabyte of output: below this, taking a piece costs more
// than sharing it saves.
constexpr std::uint64_t kFewestRowsPerPiece = std::uint64_t{1} << 15;

// The rows of each piece of a listing of `rows` rows on `threads` threads:
// kRowsPerPiece, or for fewer rows than that on every thread, about two
// pieces per thread, so that all of them share the writing and the faults
// of the result's fresh pages.
inline std::uint64_t rows_per_piece_for(std::uint64_t rows, std::size_t threads) {
  const std::uint64_t shared = rows / (2 * std::max<std::uint64_t>(threads, 1));
  return std::clamp(shared, kFewestRowsPerPiece, kRowsPerPiece);
}

// Writes rows [from, to) of `plan` in `order` as ListingPlan::write_rows()
// does, on up to `threads` threads, in pieces of `rows_per_piece` rows (0:
// rows_per_piece_for()). `between_pieces()` runs on the calling thread
// between the pieces it writes and may throw to stop the listing.
template <typename BetweenPieces>
void write_rows_on_threads(const ListingPlan& plan, RowOrder order, std::uint64_t from,
                           std::uint64_t to, std::int32_t* first, std::int32_t* second,
                           std::int32_t offset, std::size_t threads, BetweenPieces&& between_pieces,
                           std::uint64_t rows_per_piece = 0) {
  const std::uint64_t rows = to > from ? to - from : 0;
  if (rows_per_piece == 0) rows_per_piece = rows_per_piece_for(rows, threads);
  const auto pieces = static_cast<std::size_t>((rows + rows_per_piece - 1) / rows_per_piece);
  run_pieces(
      threads, pieces,
      [&](std::size_t piece) {
        const std::uint64_t begin = piece * rows_per_piece;
        const std::uint64_t end = std::min(rows, begin + rows_per_piece);
        plan.write_rows(order, from + begin, from + end, first + begin, second + begin, offset);
      },
      between_pieces);
}

}  // namespace kelto

#endif
