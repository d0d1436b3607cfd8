// Checks of the information measures on their own, without R: the expected
// mutual information summed over distinct cluster sizes against the direct
// sum over every pair of clusters and every count of shared items, the
// entropies and mutual information against their definitions, and the same
// result on any number of threads. The digest holds the values checked.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "expect.h"
#include "information.h"
#include "random.h"

namespace {

using kelto_checks::digest;
using kelto_checks::expect;
using kelto_checks::Random;
using Counts = std::vector<double>;

kelto::CountSpan span(const Counts& counts) { return {counts.data(), counts.size()}; }

void add_to_digest(double value) {
  std::int64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  digest().add(bits);
}

long double log_factorial(double n) { return std::lgamma(static_cast<long double>(n) + 1); }

// Vinh, Epps and Bailey's sum as it stands: every pair of clusters, every
// count n of the items they share, the hypergeometric probability of n from
// factorials, in long double.
double direct_expected_mutual_information(const Counts& a, const Counts& b) {
  long double N = 0;
  for (const double size : a) N += size;
  long double sum = 0;
  for (const double ai : a) {
    for (const double bj : b) {
      const double lowest = std::max(1.0, ai + bj - static_cast<double>(N));
      for (double n = lowest; n <= std::min(ai, bj); ++n) {
        const long double log_p =
            log_factorial(ai) + log_factorial(bj) + log_factorial(static_cast<double>(N - ai)) +
            log_factorial(static_cast<double>(N - bj)) - log_factorial(static_cast<double>(N)) -
            log_factorial(n) - log_factorial(ai - n) - log_factorial(bj - n) -
            log_factorial(static_cast<double>(N - ai - bj + n));
        sum += std::exp(log_p) * (n / N) * std::log(N * n / (static_cast<long double>(ai) * bj));
      }
    }
  }
  return static_cast<double>(sum);
}

double direct_entropy(const Counts& sizes) {
  long double N = 0, sum = 0;
  for (const double size : sizes) N += size;
  for (const double size : sizes) {
    if (size > 0) sum -= (size / N) * std::log(size / N);
  }
  return static_cast<double>(sum);
}

bool close(double value, double expected, double tolerance) {
  return std::fabs(value - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

std::string describe(const Counts& a, const Counts& b) {
  std::string text = "sizes a:";
  for (const double size : a) text += " " + std::to_string(static_cast<long long>(size));
  text += "; sizes b:";
  for (const double size : b) text += " " + std::to_string(static_cast<long long>(size));
  return text;
}

// Cluster sizes and cells of two random labellings of `items` items.
struct Contingency {
  Counts a, b, cells;
};

// At most 40 labels a side beyond 40 items, so that the direct sum stays
// quick.
Contingency random_contingency(Random& random, std::size_t items) {
  const std::size_t labels_a = 1 + random.below(std::min<std::size_t>(items, 40));
  const std::size_t labels_b = 1 + random.below(std::min<std::size_t>(items, 40));
  std::vector<Counts> table(labels_a, Counts(labels_b, 0));
  for (std::size_t i = 0; i < items; ++i)
    table[random.below(labels_a)][random.below(labels_b)] += 1;
  Contingency result{Counts(labels_a, 0), Counts(labels_b, 0), {}};
  for (std::size_t i = 0; i < labels_a; ++i) {
    for (std::size_t j = 0; j < labels_b; ++j) {
      result.a[i] += table[i][j];
      result.b[j] += table[i][j];
      if (table[i][j] > 0) result.cells.push_back(table[i][j]);
    }
  }
  return result;
}

void check_random_cases(Random& random, std::size_t cases) {
  for (std::size_t c = 0; c < cases; ++c) {
    const Contingency t = random_contingency(random, 1 + random.below(c < cases / 2 ? 40 : 300));
    const double emi = kelto::expected_mutual_information(span(t.a), span(t.b), 1);
    expect(close(emi, direct_expected_mutual_information(t.a, t.b), 1e-13),
           "expected mutual information, " + describe(t.a, t.b));
    const kelto::InformationSums sums =
        kelto::information_sums(span(t.cells), span(t.a), span(t.b), 1);
    expect(close(sums.entropy_a, direct_entropy(t.a), 1e-14) &&
               close(sums.entropy_b, direct_entropy(t.b), 1e-14) &&
               close(sums.joint_entropy, direct_entropy(t.cells), 1e-14),
           "entropies, " + describe(t.a, t.b));
    expect(sums.mutual_info >= 0 &&
               close(sums.mutual_info, sums.entropy_a + sums.entropy_b - sums.joint_entropy, 1e-14),
           "mutual information, " + describe(t.a, t.b));
    add_to_digest(emi);
    add_to_digest(sums.mutual_info);
  }
}

// Values known in closed form: n singletons on both sides expect log n
// (every item shares its cluster with one other's with probability 1 / n),
// and a single cluster on either side expects nothing.
void check_closed_forms() {
  for (const double items : {1.0, 2.0, 3.0, 10.0, 1000.0, 1e5}) {
    const Counts singletons(static_cast<std::size_t>(items), 1);
    const Counts whole{items};
    const double both = kelto::expected_mutual_information(span(singletons), span(singletons), 4);
    expect(close(both, std::log(items), 1e-15), "singletons, " + std::to_string(items) + " items");
    expect(kelto::expected_mutual_information(span(whole), span(singletons), 1) == 0 &&
               kelto::expected_mutual_information(span(singletons), span(whole), 1) == 0,
           "one cluster, " + std::to_string(items) + " items");
    add_to_digest(both);
  }
}

// 10^7 and 10^8 items in ten large clusters a side: the two sides swapped
// give the same sum (the weights run the other way), and the sum is the
// same on any number of threads, down to the last bit.
void check_large_clusters(Random& random) {
  for (const double items : {1e7, 1e8}) {
    Counts a, b;
    double left_a = items, left_b = items;
    for (int k = 0; k < 9; ++k) {
      a.push_back(std::floor(items / 10) - static_cast<double>(random.below(1000)));
      b.push_back(std::floor(items / 10) + static_cast<double>(random.below(1000)));
      left_a -= a.back();
      left_b -= b.back();
    }
    a.push_back(left_a);
    b.push_back(left_b);
    const double emi = kelto::expected_mutual_information(span(a), span(b), 1);
    const double swapped = kelto::expected_mutual_information(span(b), span(a), 1);
    // 81 pairs of sizes, each about (a b / N^2) Var(x) / 2 = (1 - 1/10)^2 / (2 N).
    expect(
        close(swapped, emi, 1e-14) && emi > 0.5 * 81 / (2 * items) && emi < 2 * 100 / (2 * items),
        "large clusters, " + std::to_string(items) + " items");
    add_to_digest(emi);
  }
  Counts a, b;
  for (double size = 1; size <= 300; ++size) {
    a.push_back(size);
    b.push_back(301 - size);
    b.push_back(size);
  }
  a.resize(b.size(), 1);
  double total_a = 0, total_b = 0;
  for (const double size : a) total_a += size;
  for (const double size : b) total_b += size;
  a.push_back(total_b - total_a);
  const double one = kelto::expected_mutual_information(span(a), span(b), 1);
  for (const std::size_t threads : {2, 3, 8}) {
    expect(kelto::expected_mutual_information(span(a), span(b), threads) == one,
           "the same sum on " + std::to_string(threads) + " threads");
  }
  add_to_digest(one);
}

// Sums of many cells, a block at a time: the same on any number of threads.
void check_sums_on_threads(Random& random) {
  Counts cells(300000), a(1000, 0), b(700, 0);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = static_cast<double>(1 + random.below(random.below(2) == 0 ? 3 : 5000));
    a[random.below(a.size())] += cells[i];
    b[random.below(b.size())] += cells[i];
  }
  const kelto::InformationSums one = kelto::information_sums(span(cells), span(a), span(b), 1);
  for (const std::size_t threads : {2, 5, 16}) {
    const kelto::InformationSums more =
        kelto::information_sums(span(cells), span(a), span(b), threads);
    expect(more.entropy_a == one.entropy_a && more.entropy_b == one.entropy_b &&
               more.joint_entropy == one.joint_entropy && more.mutual_info == one.mutual_info,
           "the same sums on " + std::to_string(threads) + " threads");
  }
  expect(close(one.joint_entropy, direct_entropy(cells), 1e-14), "the entropy of many cells");
  add_to_digest(one.joint_entropy);
}

}  // namespace

// The argument caps the number of random cases.
int main(int argc, char** argv) {
  const std::size_t cases = argc > 1 ? std::stoul(argv[1]) : 4000;
  Random random(20261221);
  check_random_cases(random, cases);
  check_closed_forms();
  check_large_clusters(random);
  check_sums_on_threads(random);
  return kelto_checks::report("information");
}
