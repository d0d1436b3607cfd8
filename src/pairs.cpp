/*
 * Bridges R integer vectors to the pair listing and counting code, which works on plain label
 * spans. Both generators go through one helper that groups positions by one labelling and keeps
 * the pairs the other splits, so they differ only in which argument does the grouping. Counting
 * lists nothing: it sizes two such groupings and derives the remaining counts by subtraction. It
 * demands equal lengths, whereas the generators accept unequal ones and warn about reads past the
 * end.
 */
#include "pairs.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "discordant_pairs.h"
#include "host_calls.h"

namespace {

// The span points into the vector's own storage, so the vector must outlive it.
kelto::LabelSpan span_of(const Rcpp::IntegerVector& labels) {
  return {labels.begin(), static_cast<std::size_t>(labels.size())};
}

// R matrix dimensions are ints, so 2147483647 rows pass and one more throws.
int checked_row_count(std::uint64_t pairs) {
  constexpr auto kMaxRows = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  if (pairs > kMaxRows) {
    throw std::overflow_error("too many pairs to list: " + std::to_string(pairs) +
                              " pairs, but a pair matrix holds at most " +
                              std::to_string(kMaxRows) +
                              " rows; pair_counts() counts them without listing them");
  }
  return static_cast<int>(pairs);
}

void warn_out_of_bounds(std::int32_t position, R_xlen_t size) {
  char message[96];
  std::snprintf(message, sizeof message,
                "subscript out of bounds (index %" PRId32 " >= vector size %" PRId64 ")",
                position, static_cast<std::int64_t>(size));
  kelto::host::warn(message);
}

Rcpp::IntegerMatrix pair_matrix(const Rcpp::IntegerVector& grouping,
                                const Rcpp::IntegerVector& compared) {
  const kelto::DiscordantPairs pairs(span_of(grouping), span_of(compared),
                                     kelto::GroupOrder::hash_map);
  // Checked before the warnings and the allocation, so a listing that is too long throws without
  // either.
  const int rows = checked_row_count(pairs.size());
  const R_xlen_t compared_size = compared.size();
  pairs.for_each_out_of_range_read(
      [compared_size](std::int32_t position) { warn_out_of_bounds(position, compared_size); });
  Rcpp::IntegerMatrix result = kelto::host::allocate_integer_matrix(rows, 2);
  int* const first = result.begin();
  // R stores matrices by column: with 3 rows, the first positions fill elements 0 to 2 and the
  // second ones 3 to 5.
  pairs.write(first, first + rows);
  return result;
}

}  // namespace

kelto::LabelMap build_label_map(const Rcpp::IntegerVector& labels) {
  return kelto::map_positions_by_label(labels, static_cast<std::size_t>(labels.size()));
}

Rcpp::IntegerMatrix generate_gs_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b) {
  return pair_matrix(labels_b, labels_a);
}

Rcpp::IntegerMatrix generate_sg_pairs_int(const Rcpp::IntegerVector& labels_a,
                                          const Rcpp::IntegerVector& labels_b) {
  return pair_matrix(labels_a, labels_b);
}

Rcpp::NumericVector pair_counts_int(const Rcpp::IntegerVector& labels_a,
                                    const Rcpp::IntegerVector& labels_b) {
  if (labels_a.size() != labels_b.size()) {
    throw std::invalid_argument("labels_a and labels_b must have the same length, not " +
                                std::to_string(labels_a.size()) + " and " +
                                std::to_string(labels_b.size()));
  }
  const auto items = static_cast<std::uint64_t>(labels_a.size());
  const std::uint64_t all = items < 2 ? 0 : items * (items - 1) / 2;
  std::uint64_t gs = 0;
  std::uint64_t same_b = 0;
  {
    // The block frees this grouping before the other one is built, so the two never take memory
    // together.
    const kelto::DiscordantPairs pairs(span_of(labels_b), span_of(labels_a),
                                       kelto::GroupOrder::unspecified);
    gs = pairs.size();
    same_b = pairs.grouped_pairs();
  }
  const std::uint64_t sg = kelto::DiscordantPairs(span_of(labels_a), span_of(labels_b),
                                                  kelto::GroupOrder::unspecified)
                               .size();
  // For labels_a 1 1 2 2 and labels_b 1 1 1 2, same_b is 3, gs 2 and sg 1, so both is 1 and
  // neither is 6 - 1 - 2 - 1 = 2.
  const std::uint64_t both = same_b - gs;
  const std::uint64_t neither = all - both - gs - sg;
  // Doubles, because 65537 items already make more pairs than an R integer holds.
  return kelto::host::named_doubles({"both", "gs", "sg", "neither"},
                                    {static_cast<double>(both), static_cast<double>(gs),
                                     static_cast<double>(sg), static_cast<double>(neither)});
}
