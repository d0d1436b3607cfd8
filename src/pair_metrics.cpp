#include "pair_metrics.h"

#include <cmath>
#include <cstdint>

namespace kelto {

namespace {

// An unsigned 128-bit number, enough for the exact product of two counts
// of pairs: products of counts past 2^53 lose their low digits in doubles,
// and the adjusted Rand index is a small difference of two such products.
struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

Wide multiply(std::uint64_t x, std::uint64_t y) {
  const std::uint64_t x_low = x & 0xFFFFFFFFu, x_high = x >> 32;
  const std::uint64_t y_low = y & 0xFFFFFFFFu, y_high = y >> 32;
  const std::uint64_t low_low = x_low * y_low;
  const std::uint64_t high_low = x_high * y_low;
  const std::uint64_t low_high = x_low * y_high;
  const std::uint64_t middle =
      (low_low >> 32) + (high_low & 0xFFFFFFFFu) + (low_high & 0xFFFFFFFFu);
  return {x_high * y_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32),
          (middle << 32) | (low_low & 0xFFFFFFFFu)};
}

Wide add(Wide x, Wide y) {
  const std::uint64_t low = x.low + y.low;
  return {x.high + y.high + (low < x.low ? 1 : 0), low};
}

bool less(Wide x, Wide y) { return x.high < y.high || (x.high == y.high && x.low < y.low); }

// x - y for x >= y.
Wide subtract(Wide x, Wide y) { return {x.high - y.high - (x.low < y.low ? 1 : 0), x.low - y.low}; }

long double to_long_double(Wide x) {
  return std::ldexp(static_cast<long double>(x.high), 64) + static_cast<long double>(x.low);
}

std::optional<double> ratio(std::uint64_t numerator, std::uint64_t denominator) {
  if (denominator == 0) return std::nullopt;
  return static_cast<double>(static_cast<long double>(numerator) /
                             static_cast<long double>(denominator));
}

// Hubert and Arabie's index in the form 2 (both neither - gs sg) /
// ((both + gs)(gs + neither) + (both + sg)(sg + neither)), with both
// products of the numerator and the denominator exact.
double adjusted_rand(const PairCounts& c) {
  if (c.gs == 0 && c.sg == 0) return 1;
  const Wide agreeing = multiply(c.both, c.neither);
  const Wide crossing = multiply(c.gs, c.sg);
  const bool negative = less(agreeing, crossing);
  const Wide difference = negative ? subtract(crossing, agreeing) : subtract(agreeing, crossing);
  const Wide denominator =
      add(multiply(c.both + c.gs, c.gs + c.neither), multiply(c.both + c.sg, c.sg + c.neither));
  const long double value = 2 * to_long_double(difference) / to_long_double(denominator);
  return static_cast<double>(negative ? -value : value);
}

}  // namespace

PairMetrics pair_metrics(const PairCounts& c) {
  const std::uint64_t all = c.both + c.gs + c.sg + c.neither;
  PairMetrics metrics{};
  metrics.precision = ratio(c.both, c.both + c.sg);
  metrics.recall = ratio(c.both, c.both + c.gs);
  metrics.f1 = ratio(2 * c.both, 2 * c.both + c.gs + c.sg);
  metrics.rand = all == 0 ? 1 : *ratio(c.both + c.neither, all);
  metrics.adjusted_rand = adjusted_rand(c);
  metrics.fowlkes_mallows =
      c.both == 0 ? 0 : std::sqrt(*metrics.precision) * std::sqrt(*metrics.recall);
  metrics.jaccard = ratio(c.both, c.both + c.gs + c.sg);
  return metrics;
}

}  // namespace kelto
