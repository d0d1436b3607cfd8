// How many threads a listing uses, by the conventions R packages share.
#ifndef KELTO_THREAD_COUNT_H
#define KELTO_THREAD_COUNT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelto {

// The cores this process may run on (its CPU affinity where the system
// tells it), at least 1.
std::size_t available_cores();

// The default: the available cores, at most the CPU limit of the process's
// cgroup (cgroup_cpu_limit()), OMP_NUM_THREADS and OMP_THREAD_LIMIT where
// they are set, at most `framework_limit` unless it is 0 (R's mc.cores
// option, which future and other parallel frameworks set on their
// workers), and at most 2 under R CMD check (_R_CHECK_LIMIT_CORES_ set to
// anything but "false").
std::size_t default_thread_count(std::size_t framework_limit = 0);

// The CPUs that the cgroup of this process may use, rounded up: the
// smallest cpu.max of cgroup v2 from the process's own cgroup up to the
// root, or else v1's cpu.cfs_quota_us and cpu.cfs_period_us; 0 where there
// is no limit or none can be read. Read once a process.
std::size_t cgroup_cpu_limit();

// The directories whose cpu.max limits a process of cgroup v2, its own
// first and the root last, from the text of /proc/self/cgroup (the line
// "0::/path").
std::vector<std::string> cgroup_v2_directories(const std::string& membership);

// The CPUs, rounded up, of a quota of `quota` microseconds every `period`;
// 0 for no limit (a quota or period that is not positive).
std::size_t cores_of_quota(long long quota, long long period);

// The CPUs of the text of cgroup v2's cpu.max ("max 100000", or
// "150000 100000" for 1.5 CPUs); 0 for no limit or text that says none.
std::size_t cores_of_cpu_max(const char* text);

// `requested` threads, at most the available cores, as data.table's
// setDTthreads() caps them, and at most OMP_THREAD_LIMIT where it is set:
// the limits that a process-wide setting does not override. At least 1.
std::size_t requested_thread_count(std::uint64_t requested);

}  // namespace kelto

#endif
