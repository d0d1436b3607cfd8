#include "thread_count.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kelto {

namespace {

// A positive whole number from the environment, or 0 when unset or not one.
std::size_t positive_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return 0;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  // OMP_NUM_THREADS may list a count per nesting level: the first applies.
  if ((*end != '\0' && *end != ',') || number <= 0) return 0;
  return static_cast<std::size_t>(number);
}

std::size_t at_most(std::size_t threads, std::size_t limit) {
  return limit == 0 ? threads : std::min(threads, limit);
}

bool under_r_check() {
  const char* limit = std::getenv("_R_CHECK_LIMIT_CORES_");
  return limit != nullptr && *limit != '\0' && std::strcmp(limit, "false") != 0 &&
         std::strcmp(limit, "FALSE") != 0;
}

}  // namespace

std::size_t available_cores() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<std::size_t>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t default_thread_count() {
  std::size_t threads = available_cores();
  threads = at_most(threads, positive_from_environment("OMP_NUM_THREADS"));
  threads = at_most(threads, positive_from_environment("OMP_THREAD_LIMIT"));
  if (under_r_check()) threads = std::min<std::size_t>(threads, 2);
  return threads;
}

std::size_t requested_thread_count(std::uint64_t requested) {
  const std::size_t cores = available_cores();
  const std::size_t threads = requested < cores ? static_cast<std::size_t>(requested) : cores;
  return std::max<std::size_t>(1, at_most(threads, positive_from_environment("OMP_THREAD_LIMIT")));
}

}  // namespace kelto
