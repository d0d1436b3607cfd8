#include "information.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "interruption.h"
#include "parallel.h"

namespace kelto {

namespace {

// Neumaier's compensated sum: the rounding error of every addition is kept
// and added back at the end, so that a sum of a million terms of mixed size
// is as exact as its last term allows, whatever their order.
class CompensatedSum {
 public:
  void add(double term) {
    const double sum = sum_ + term;
    compensation_ += std::fabs(sum_) >= std::fabs(term) ? (sum_ - sum) + term : (term - sum) + sum_;
    sum_ = sum;
  }
  double value() const { return sum_ + compensation_; }

 private:
  double sum_ = 0;
  double compensation_ = 0;
};

double total_of(CountSpan counts) {
  // Whole numbers whose total is at most 2^53 add up exactly.
  double total = 0;
  for (std::size_t i = 0; i < counts.size; ++i) total += counts.data[i];
  return total;
}

// Counts summed a block at a time, each block's sum on whichever thread,
// the blocks' sums added in block order: the result does not depend on
// the number of threads.
constexpr std::size_t kCountsPerBlock = std::size_t{1} << 16;

template <typename Term>
double sum_by_blocks(CountSpan counts, std::size_t threads, Term term) {
  const std::size_t blocks = (counts.size + kCountsPerBlock - 1) / kCountsPerBlock;
  std::vector<double> by_block(blocks);
  run_tasks(threads, blocks, [&](std::size_t block) {
    CompensatedSum sum;
    const std::size_t end = std::min(counts.size, (block + 1) * kCountsPerBlock);
    for (std::size_t i = block * kCountsPerBlock; i < end; ++i) sum.add(term(counts.data[i]));
    by_block[block] = sum.value();
  });
  CompensatedSum total;
  for (const double sum : by_block) total.add(sum);
  return total.value();
}

// -sum p log p over the shares p = count / total. Every term is positive,
// so the sum loses nothing to cancellation, as log(total) - sum(count log
// count) / total would when one cluster holds nearly every item.
double entropy_of(CountSpan counts, double total, std::size_t threads) {
  return sum_by_blocks(counts, threads, [total](double count) {
    return count > 0 && count < total ? -(count / total) * std::log(count / total) : 0.0;
  });
}

struct SizeCount {
  double size;
  double clusters;
};

// Sizes below this are counted in a table rather than sorted.
constexpr double kTabulatedSizes = 1 << 20;

// The distinct nonzero sizes of `sizes`, ascending, with how many clusters
// have each: the many small ones tabulated, the few large ones sorted.
std::vector<SizeCount> distinct_sizes(CountSpan sizes) {
  double largest = 0;
  for (std::size_t i = 0; i < sizes.size; ++i) largest = std::max(largest, sizes.data[i]);
  std::vector<double> clusters(static_cast<std::size_t>(std::min(largest, kTabulatedSizes)) + 1);
  std::vector<double> large;
  for (std::size_t i = 0; i < sizes.size; ++i) {
    const double size = sizes.data[i];
    if (size < kTabulatedSizes) {
      clusters[static_cast<std::size_t>(size)] += 1;
    } else {
      large.push_back(size);
    }
  }
  std::vector<SizeCount> distinct;
  for (std::size_t size = 1; size < clusters.size(); ++size) {
    if (clusters[size] > 0) distinct.push_back({static_cast<double>(size), clusters[size]});
  }
  std::sort(large.begin(), large.end());
  for (const double size : large) {
    if (!distinct.empty() && distinct.back().size == size) {
      distinct.back().clusters += 1;
    } else {
      distinct.push_back({size, 1});
    }
  }
  return distinct;
}

// x log x - x + 1 at x = 1 + d: the excess of x log x over its tangent at
// x = 1, never negative. Near x = 1 both parts are close to d and their
// difference close to d^2 / 2, so there it is summed as its series
// sum_{k >= 2} (-d)^k / (k (k - 1)), whose terms beyond k = 14 are below
// 2^-60 of the first when |d| < 1/16.
double tangent_excess(double d) {
  if (d <= -1) return 1;
  if (std::fabs(d) >= 0.0625) return (1 + d) * std::log1p(d) - d;
  double sum = 0;
  double power = d * d;
  for (int k = 2; k <= 16; ++k) {
    sum += power / (k * (k - 1));
    power *= -d;
  }
  return sum;
}

// x - 1 for x = n N / (a b), with both products and their difference exact:
// fma() gives the rounding error of each product, and near x = 1, where
// the excess is a difference of nearly equal numbers, the rounded products
// are within a factor of 2 of each other and subtract exactly.
double excess_ratio(double n, double N, double a, double b) {
  const double p = n * N;
  const double p_error = std::fma(n, N, -p);
  const double q = a * b;
  const double q_error = std::fma(a, b, -q);
  return ((p - q) + (p_error - q_error)) / q;
}

// Below this share of the partial sums a tail of terms can no longer change
// them in double precision (half an ulp is 2^-53 of a sum).
constexpr double kTailShare = 0x1p-60;

// The expected mutual information of one cluster of a, of `a` items, and
// one of b, of `b` items, among `N` items: E[(n / N) log(n N / (a b))] for
// the hypergeometric count n of the items they share. As E[n] = a b / N,
// that is (a b / N^2) E[g(x)] with x = n N / (a b) and g the tangent
// excess above: a sum of terms that are all positive, so that nothing is
// lost to cancellation even when the expectation is tiny next to its terms
// (large clusters, whose n stays close to a b / N).
//
// The hypergeometric weights are taken relative to the weight at the mode,
// from the ratio of neighbouring weights, outward in both directions, and
// the sum is divided by the sum of the weights: no factorial is evaluated,
// where log-gamma of 10^8 would carry an absolute error near 10^-7 into
// every weight. The weights are log-concave, so the ratio of neighbours
// only falls away from the mode: once past a weight w whose next ratio is
// r < 1, the rest of that tail weighs at most w r / (1 - r), and each of
// its terms is at most the largest g of the tail (g(x) <= 1 for x <= 1, and
// g grows with x above 1, up to g at the largest n). A tail is left out
// only when that bound, for the weights and for the terms, is below
// kTailShare of their partial sums: what is left out cannot change either
// sum, nor hence their quotient, in double precision.
double pair_expectation(double a, double b, double N) {
  const double lowest = std::max(0.0, a + b - N);
  const double highest = std::min(a, b);
  const double mode = std::clamp(std::floor((a + 1) * (b + 1) / (N + 2)), lowest, highest);
  const double rest = N - a - b;  // the items in neither cluster, less n
  const auto excess_at = [&](double n) {
    return n == 0 ? 1.0 : tangent_excess(excess_ratio(n, N, a, b));
  };
  // The weight of n + 1 over that of n, and of n - 1 over that of n.
  const auto up = [&](double n) { return ((a - n) * (b - n)) / ((n + 1) * (rest + n + 1)); };
  const auto down = [&](double n) { return (n * (rest + n)) / ((a - n + 1) * (b - n + 1)); };

  CompensatedSum weights;
  CompensatedSum terms;
  weights.add(1);
  terms.add(excess_at(mode));
  const double largest_excess_above = std::max(1.0, excess_at(highest));
  const double largest_excess_below = std::max(1.0, excess_at(mode));
  const auto tail_is_negligible = [&](double weight, double ratio, double largest_excess) {
    if (ratio >= 1) return false;
    const double tail = weight * ratio / (1 - ratio);
    return tail <= kTailShare * weights.value() &&
           tail * largest_excess <= kTailShare * terms.value();
  };
  double weight = 1;
  for (double n = mode; n < highest; ++n) {
    weight *= up(n);
    weights.add(weight);
    terms.add(weight * excess_at(n + 1));
    if (n + 1 < highest && tail_is_negligible(weight, up(n + 1), largest_excess_above)) break;
  }
  weight = 1;
  for (double n = mode; n > lowest; --n) {
    weight *= down(n);
    weights.add(weight);
    terms.add(weight * excess_at(n - 1));
    if (n - 1 > lowest && tail_is_negligible(weight, down(n - 1), largest_excess_below)) break;
  }
  return (a * b / (N * N)) * (terms.value() / weights.value());
}

// Below this many pairs of distinct sizes, starting threads costs more than
// they save.
constexpr std::size_t kMinPairsForThreads = std::size_t{1} << 12;

}  // namespace

InformationSums information_sums(CountSpan cells, CountSpan sizes_a, CountSpan sizes_b,
                                 std::size_t threads) {
  const double total = total_of(cells);
  InformationSums sums;
  sums.entropy_a = entropy_of(sizes_a, total, threads);
  sums.entropy_b = entropy_of(sizes_b, total, threads);
  sums.joint_entropy = entropy_of(cells, total, threads);
  sums.mutual_info = std::max(0.0, sums.entropy_a + sums.entropy_b - sums.joint_entropy);
  return sums;
}

double expected_mutual_information(CountSpan sizes_a, CountSpan sizes_b, std::size_t threads) {
  const std::vector<SizeCount> a = distinct_sizes(sizes_a);
  const std::vector<SizeCount> b = distinct_sizes(sizes_b);
  const double N = total_of(sizes_a);
  if (a.size() * b.size() < kMinPairsForThreads) threads = 1;
  // One sum per distinct size of a, added in order, so that the result does
  // not depend on the number of threads.
  std::vector<double> by_size_a(a.size());
  InterruptibleWork work;
  work.run_tasks(threads, a.size(), [&](std::size_t i) {
    work.check();
    CompensatedSum sum;
    for (const SizeCount& size_b : b) {
      sum.add(size_b.clusters * pair_expectation(a[i].size, size_b.size, N));
    }
    by_size_a[i] = a[i].clusters * sum.value();
  });
  CompensatedSum total;
  for (const double sum : by_size_a) total.add(sum);
  return total.value();
}

}  // namespace kelto
