#include "thread_count.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// The first line of a small file, empty when it cannot be read.
std::string first_line(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (file) std::getline(file, line);
  return line;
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

std::size_t cores_of_quota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<std::size_t>((quota + period - 1) / period);
}

std::size_t cores_of_cpu_max(const char* text) {
  long long quota = 0;
  long long period = 0;
  char rest = 0;
  // "max 100000" matches no number and is no limit.
  if (std::sscanf(text, "%lld %lld%c", &quota, &period, &rest) < 2) return 0;
  if (rest != 0 && rest != '\n') return 0;
  return cores_of_quota(quota, period);
}

std::vector<std::string> cgroup_v2_directories(const std::string& membership) {
  std::string path;
  std::istringstream lines(membership);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  }
  // Without a cgroup namespace of its own (a systemd slice, a batch
  // scheduler's job), the process sits deep in the hierarchy and a limit
  // set on any of its ancestors applies to it.
  std::vector<std::string> directories;
  while (!path.empty() && path != "/") {
    directories.push_back("/sys/fs/cgroup" + path);
    path.erase(path.find_last_of('/'));
  }
  directories.push_back("/sys/fs/cgroup");
  return directories;
}

namespace {

std::string whole_file(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The smallest limit of cgroup v2 on the way to the root, 0 for none; sets
// `found` when some cpu.max could be read.
std::size_t cgroup_v2_limit(bool& found) {
  std::size_t limit = 0;
  found = false;
  for (const std::string& directory : cgroup_v2_directories(whole_file("/proc/self/cgroup"))) {
    const std::string text = first_line(directory + "/cpu.max");
    if (text.empty()) continue;
    found = true;
    const std::size_t cores = cores_of_cpu_max(text.c_str());
    if (cores != 0) limit = limit == 0 ? cores : std::min(limit, cores);
  }
  return limit;
}

std::size_t cgroup_v1_limit() {
  for (const char* directory : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
    const std::string quota = first_line(std::string(directory) + "/cpu.cfs_quota_us");
    const std::string period = first_line(std::string(directory) + "/cpu.cfs_period_us");
    if (!quota.empty() && !period.empty()) {
      return cores_of_quota(std::atoll(quota.c_str()), std::atoll(period.c_str()));
    }
  }
  return 0;
}

}  // namespace

std::size_t cgroup_cpu_limit() {
  // Read once a process: a job's limit does not change while it runs, and
  // the default thread count is asked for on every call.
  static const std::size_t limit = [] {
    bool v2 = false;
    const std::size_t cores = cgroup_v2_limit(v2);
    return v2 ? cores : cgroup_v1_limit();
  }();
  return limit;
}

std::size_t default_thread_count(std::size_t framework_limit) {
  std::size_t threads = available_cores();
  threads = at_most(threads, cgroup_cpu_limit());
  threads = at_most(threads, framework_limit);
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
