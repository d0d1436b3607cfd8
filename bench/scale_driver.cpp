// Times the core without R on label vectors that bench/scale.R wrote, so
// that the listing and the counting can run on several threads.
//
// Usage: scale_driver GROUPING COMPARED THREADS ITERATIONS [ORDER]
// GROUPING and COMPARED hold 32-bit labels as written by R's writeBin();
// ORDER is group (the routines' order, the default), position, or routine:
// the routines' own listing, which writes every row from the first on one
// thread and so needs no row index (THREADS then applies to the counting
// alone).
// Prints one line: items, rows, the median seconds of the listing in ORDER
// (plan and rows, written on the threads, the groups in the order that
// listing needs) and of the counting (labels_a = COMPARED, labels_b =
// GROUPING). With STAGES set in the environment it first prints
// to stderr the median seconds of the listing's stages; with FLOORS set,
// before them, those of the memory passes a listing is made of, on as many
// words as there are labels.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "grouping.h"
#include "hash_map_order.h"
#include "key_index.h"
#include "large_vector.h"
#include "listing_plan.h"
#include "pair_counts.h"
#include "prefetch.h"
#include "row_ranges.h"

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

// Writes the rows of `plan` on `threads` threads, as gs_pairs() and
// sg_pairs() do, into untouched pages, as a fresh R matrix would be.
void write_listing(kelto::ListingPlan& plan, kelto::RowOrder order, std::size_t threads) {
  plan.index_rows(order, threads);
  kelto::LargeVector<std::int32_t> first(plan.size());
  kelto::LargeVector<std::int32_t> second(plan.size());
  kelto::write_rows_on_threads(plan, order, 0, plan.size(), first.data(), second.data(), 0, threads,
                               [] {});
}

// Writes the rows of `plan` as generate_gs_pairs_int() and
// generate_sg_pairs_int() do.
void write_as_routine(const kelto::ListingPlan& plan) {
  kelto::LargeVector<std::int32_t> first(plan.size());
  kelto::LargeVector<std::int32_t> second(plan.size());
  plan.write(first.data(), second.data());
}

// The listing's stages one by one: grouping by label, the same with the
// compared labels carried beside the positions (as position order plans
// it), grouping in order of first appearance, the map's order of the groups
// alone, grouping in the map's order (both of these and the copy in that
// order), the whole plan (grouping as `order` needs, runs, links and row
// counts), the row index of a fresh plan, and writing the rows in `order`;
// `as_routine`, writing them as the routines do, with no row index.
void print_stage_seconds(kelto::LabelSpan grouping, kelto::LabelSpan compared,
                         kelto::RowOrder order, bool as_routine, std::size_t threads,
                         int iterations) {
  const kelto::GroupOrder groups = kelto::group_order_for(order);
  std::vector<std::int32_t> ids(grouping.size);
  kelto::KeyList distinct;
  kelto::number_keys(
      grouping.size, [&](std::size_t i) { return static_cast<std::uint32_t>(grouping.data[i]); },
      ids.data(), &distinct, threads);
  const std::vector<std::int32_t> keys(distinct.begin(), distinct.end());
  const auto stage = [&](const char* name, auto&& work) {
    std::fprintf(stderr, "  %-26s %.4f\n", name, median_seconds(iterations, work));
  };
  std::fprintf(stderr, "stages of the %s on %zu threads, %zu items:\n",
               as_routine                        ? "routine"
               : order == kelto::RowOrder::group ? "group order"
                                                 : "position order",
               threads, grouping.size);
  stage("group, by label",
        [&] { kelto::group_positions(grouping, kelto::GroupOrder::by_label, threads); });
  stage("group, carrying labels", [&] { kelto::group_by_label_with(grouping, compared, threads); });
  stage("group, first appearance",
        [&] { kelto::group_positions(grouping, kelto::GroupOrder::first_appearance, threads); });
  stage("map order of the groups", [&] { kelto::hash_map_iteration_order(keys, threads); });
  stage("group, map order",
        [&] { kelto::group_positions(grouping, kelto::GroupOrder::hash_map, threads); });
  stage("plan", [&] { kelto::ListingPlan(grouping, compared, groups, threads); });
  if (as_routine) {
    const kelto::ListingPlan plan(grouping, compared, groups);
    stage("write, as the routines", [&] { write_as_routine(plan); });
    return;
  }
  // A median over fresh plans, whose row index is not built yet.
  std::vector<double> seconds;
  for (int k = 0; k < iterations; ++k) {
    kelto::ListingPlan fresh(grouping, compared, groups, threads);
    seconds.push_back(median_seconds(1, [&] { fresh.index_rows(order, threads); }));
  }
  std::sort(seconds.begin(), seconds.end());
  std::fprintf(stderr, "  %-26s %.4f\n", "row index", seconds[seconds.size() / 2]);
  kelto::ListingPlan plan(grouping, compared, groups, threads);
  stage("write", [&] { write_listing(plan, order, threads); });
}

// The memory passes a listing is made of, timed on `items` 64-bit words in
// the same process: a copy, a scatter by a 10-bit digit (one radix pass
// without its count), the first touch of fresh pages, once more after they
// have been left free for a while, and a gather of 32-bit labels by a
// random permutation, each the median of `iterations` but the one after the
// rest.
void print_memory_floors(std::size_t items, int iterations) {
  std::vector<std::uint64_t> words(items);
  std::uint64_t state = 88172645463325252ull;
  for (std::uint64_t& word : words) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    word = state;
  }
  std::vector<std::uint64_t> out(items, 0);
  const double copy =
      median_seconds(iterations, [&] { std::copy(words.begin(), words.end(), out.begin()); });
  constexpr std::size_t kBuckets = 1024;
  std::vector<std::size_t> starts(kBuckets + 1, 0);
  for (const std::uint64_t word : words) ++starts[(word & (kBuckets - 1)) + 1];
  for (std::size_t b = 0; b < kBuckets; ++b) starts[b + 1] += starts[b];
  const double scatter = median_seconds(iterations, [&] {
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (const std::uint64_t word : words) out[next[word & (kBuckets - 1)]++] = word;
  });
  const auto touch_fresh_pages = [&] {
    kelto::LargeVector<std::uint64_t> fresh(items);
    for (std::size_t i = 0; i < items; i += 512) fresh[i] = i;
  };
  const double touch = median_seconds(iterations, touch_fresh_pages);
  // A virtual machine may hand pages left free for a while back to its host
  // (Linux gives free page reporting two seconds), which then faults them in
  // again at its own cost when they are next touched.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double touch_after_rest = median_seconds(1, touch_fresh_pages);
  std::vector<std::int32_t> labels(items);
  std::vector<std::int32_t> permutation(items);
  for (std::size_t i = 0; i < items; ++i) {
    labels[i] = static_cast<std::int32_t>(words[i]);
    permutation[i] = static_cast<std::int32_t>(i);
  }
  for (std::size_t i = items; i > 1; --i)
    std::swap(permutation[i - 1], permutation[words[i - 1] % i]);
  std::vector<std::int32_t> gathered(items, 0);
  const double gather = median_seconds(iterations, [&] {
    kelto::for_each_prefetching(
        0, items,
        [&](std::size_t ahead) {
          kelto::prefetch(&labels[static_cast<std::size_t>(permutation[ahead])]);
        },
        [&](std::size_t i) { gathered[i] = labels[static_cast<std::size_t>(permutation[i])]; });
  });
  const double bytes = 8.0 * static_cast<double>(items);
  std::fprintf(stderr, "memory passes over %zu words on 1 thread:\n", items);
  std::fprintf(stderr, "  copy                       %.4f s, %.1f GB/s read + written\n", copy,
               2 * bytes / copy / 1e9);
  std::fprintf(stderr, "  scatter, 1024 buckets      %.4f s, %.2f ns a word\n", scatter,
               scatter * 1e9 / static_cast<double>(items));
  std::fprintf(stderr, "  first touch of fresh pages %.4f s, %.2f GB/s\n", touch,
               bytes / touch / 1e9);
  std::fprintf(stderr, "  the same, left free 3 s    %.4f s, %.2f GB/s\n", touch_after_rest,
               bytes / touch_after_rest / 1e9);
  std::fprintf(stderr, "  gather of 32-bit labels    %.4f s, %.2f ns a label\n", gather,
               gather * 1e9 / static_cast<double>(items));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string order_name = argc == 6 ? argv[5] : "group";
  if ((argc != 5 && argc != 6) ||
      (order_name != "group" && order_name != "position" && order_name != "routine")) {
    std::fprintf(stderr,
                 "usage: %s GROUPING COMPARED THREADS ITERATIONS [group|position|routine]\n",
                 argv[0]);
    return 2;
  }
  const bool as_routine = order_name == "routine";
  const kelto::RowOrder order =
      order_name == "position" ? kelto::RowOrder::position : kelto::RowOrder::group;
  const std::vector<std::int32_t> grouping = read_labels(argv[1]);
  const std::vector<std::int32_t> compared = read_labels(argv[2]);
  const auto threads = static_cast<std::size_t>(std::stoul(argv[3]));
  const int iterations = std::stoi(argv[4]);
  const kelto::LabelSpan grouping_span{grouping.data(), grouping.size()};
  const kelto::LabelSpan compared_span{compared.data(), compared.size()};
  if (std::getenv("FLOORS") != nullptr) print_memory_floors(grouping.size(), iterations);
  if (std::getenv("STAGES") != nullptr)
    print_stage_seconds(grouping_span, compared_span, order, as_routine, as_routine ? 1 : threads,
                        iterations);
  std::uint64_t rows = 0;
  const double listing = median_seconds(iterations, [&] {
    if (as_routine) {
      kelto::ListingPlan plan(grouping_span, compared_span, kelto::GroupOrder::hash_map);
      rows = plan.size();
      write_as_routine(plan);
      return;
    }
    // As gs_pairs() and sg_pairs() do, the plan's freed arrays serve its
    // row index.
    const kelto::ReuseFreedArrays reuse(threads);
    kelto::ListingPlan plan(grouping_span, compared_span, kelto::group_order_for(order), threads);
    rows = plan.size();
    write_listing(plan, order, threads);
  });
  const double counting = median_seconds(
      iterations, [&] { kelto::count_pairs(compared_span, grouping_span, threads); });
  std::printf("%zu %llu %.4f %.4f\n", grouping.size(), static_cast<unsigned long long>(rows),
              listing, counting);
  return 0;
}
