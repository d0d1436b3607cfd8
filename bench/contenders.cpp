// Contenders for the benchmark, compiled with Rcpp::sourceCpp().
#include <Rcpp.h>

#include <cstdint>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// The straightforward algorithm: group positions in a std::unordered_map,
// examine every pair of every group, collect the discordant ones in two
// growing vectors and copy them into a zero-filled matrix.
// [[Rcpp::export]]
Rcpp::IntegerMatrix straightforward_pairs(const Rcpp::IntegerVector& grouping,
                                          const Rcpp::IntegerVector& compared) {
  std::unordered_map<int, std::vector<int>> groups;
  for (R_xlen_t i = 0; i < grouping.size(); ++i) groups[grouping[i]].push_back(static_cast<int>(i));
  std::vector<int> first;
  std::vector<int> second;
  for (const auto& group : groups) {
    const std::vector<int>& positions = group.second;
    for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
      for (std::size_t j = i + 1; j < positions.size(); ++j) {
        if (compared[positions[i]] != compared[positions[j]]) {
          first.push_back(positions[i]);
          second.push_back(positions[j]);
        }
      }
    }
  }
  const int rows = static_cast<int>(first.size());
  Rcpp::IntegerMatrix result(rows, 2);
  for (int r = 0; r < rows; ++r) {
    result(r, 0) = first[static_cast<std::size_t>(r)];
    result(r, 1) = second[static_cast<std::size_t>(r)];
  }
  return result;
}

// The write limit: a matrix of the same size, allocated once, every element
// written once.
// [[Rcpp::export]]
Rcpp::IntegerMatrix write_limit(int rows) {
  Rcpp::IntegerMatrix result(Rcpp::no_init(rows, 2));
  int* data = result.begin();
  const std::size_t size = 2 * static_cast<std::size_t>(rows);
  for (std::size_t k = 0; k < size; ++k) data[k] = static_cast<int>(k);
  return result;
}

// The write limit from several threads, each filling its own share, with or
// without the advice to back the matrix with transparent huge pages.
// [[Rcpp::plugins(cpp17)]]
// [[Rcpp::export]]
Rcpp::IntegerMatrix write_limit_threads(int rows, int threads, bool huge_pages) {
  Rcpp::IntegerMatrix result(Rcpp::no_init(rows, 2));
  int* data = result.begin();
  const std::size_t size = 2 * static_cast<std::size_t>(rows);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (huge_pages) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + size * sizeof(int)) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#else
  (void)huge_pages;
#endif
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([=] {
      const std::size_t begin =
          size * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads);
      const std::size_t end =
          size * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(threads);
      for (std::size_t k = begin; k < end; ++k) data[k] = static_cast<int>(k);
    });
  }
  for (std::thread& worker : workers) worker.join();
  return result;
}
