// Times the core without R on label vectors that bench/scale.R wrote, so
// that the listing and the counting can run on several threads.
//
// Usage: scale_driver GROUPING COMPARED THREADS ITERATIONS
// GROUPING and COMPARED hold 32-bit labels as written by R's writeBin().
// Prints one line: items, rows, the median seconds of the listing (plan and
// rows) and of the counting (labels_a = COMPARED, labels_b = GROUPING).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "listing_plan.h"
#include "pair_counts.h"

namespace {

std::vector<std::int32_t> read_labels(const char* path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) throw std::runtime_error(std::string("cannot read ") + path);
  const auto bytes = static_cast<std::size_t>(file.tellg());
  std::vector<std::int32_t> labels(bytes / sizeof(std::int32_t));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(labels.data()), static_cast<std::streamsize>(bytes));
  return labels;
}

template <typename Work>
double median_seconds(int iterations, Work&& work) {
  std::vector<double> seconds;
  for (int k = 0; k < iterations; ++k) {
    const auto start = std::chrono::steady_clock::now();
    work();
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s GROUPING COMPARED THREADS ITERATIONS\n", argv[0]);
    return 2;
  }
  const std::vector<std::int32_t> grouping = read_labels(argv[1]);
  const std::vector<std::int32_t> compared = read_labels(argv[2]);
  const auto threads = static_cast<std::size_t>(std::stoul(argv[3]));
  const int iterations = std::stoi(argv[4]);
  const kelto::LabelSpan grouping_span{grouping.data(), grouping.size()};
  const kelto::LabelSpan compared_span{compared.data(), compared.size()};
  std::uint64_t rows = 0;
  const double listing = median_seconds(iterations, [&] {
    const kelto::ListingPlan plan(grouping_span, compared_span, kelto::GroupOrder::hash_map,
                                  threads);
    rows = plan.size();
    // Untouched pages, as a fresh R matrix would be.
    std::vector<std::int32_t> first(rows);
    std::vector<std::int32_t> second(rows);
    plan.write(first.data(), second.data());
  });
  const double counting = median_seconds(
      iterations, [&] { kelto::count_pairs(compared_span, grouping_span, threads); });
  std::printf("%zu %llu %.4f %.4f\n", grouping.size(), static_cast<unsigned long long>(rows),
              listing, counting);
  return 0;
}
