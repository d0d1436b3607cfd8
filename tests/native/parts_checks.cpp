// The hash of label parts against values computed from its definition by an
// independent implementation, and the thread limits read from cgroups.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "expect.h"
#include "label_parts.h"
#include "thread_count.h"

namespace {

using kelto_checks::digest;
using kelto_checks::expect;

// Puts the computed hash, not the expected one, into the digest, so a wrong hash shows there as
// well as in the failed check.
void expect_hash(std::uint64_t hash, std::uint64_t expected, const std::string& what) {
  expect(hash == expected, what);
  digest().add(static_cast<std::int64_t>(hash));
}

void check_hashes() {
  expect_hash(kelto::integer_value_hash(0), 0xe220a8397b1dcdafull, "hash of 0");
  expect_hash(kelto::integer_value_hash(-1), 0xe4d971771b652c20ull, "hash of -1");
  expect_hash(kelto::missing_value_hash(), 0x481ec0a212a9f3dbull, "hash of NA");
  expect_hash(kelto::double_value_hash(0.5), 0xf456984dd1d8ce6dull, "hash of 0.5");
  // The two NaNs differ in sign and payload but share one expected value, so the hash can't be
  // taken from a NaN's raw bits.
  expect_hash(kelto::double_value_hash(std::nan("")), 0xc72971d82e15bb46ull, "hash of NaN");
  expect_hash(kelto::double_value_hash(-std::nan("7")), 0xc72971d82e15bb46ull, "every NaN");
  // -0.0 equals 0.0 yet has its sign bit set, so hashing its bits would split two equal labels.
  expect_hash(kelto::double_value_hash(-0.0), 0xe220a8397b1dcdafull, "-0 as 0");
  expect_hash(kelto::double_value_hash(-1.0), 0xe4d971771b652c20ull, "-1 as the integer");
  expect_hash(kelto::string_hash("", 0), 0xe220a8397b1dcdafull, "hash of the empty string");
  // Sixteen of the 17 bytes fill two 8-byte words, and the last one spills into a third, partly
  // filled word.
  expect_hash(kelto::string_hash("0123456789abcdef!", 17), 0x99bff82241e4d4cfull,
              "hash of a string of three words");
  // The inner call folds the hash of 1 into the starting value 2, and the outer call folds the
  // hash of 2 into that result.
  const std::uint64_t pair = kelto::combined_hash(
      kelto::combined_hash(2, kelto::double_value_hash(1)), kelto::double_value_hash(2));
  expect_hash(pair, 0xdf7708f9fcd0ff36ull, "hash of the combination (1, 2)");
  // 2^63 is past the integers, -2^63 is the smallest.
  expect(kelto::double_value_hash(-9223372036854775808.0) == kelto::missing_value_hash(),
         "-2^63 as the integer");
  // Converting 2^63 to int64_t is undefined in C++ and on x86-64 yields the smallest integer, so
  // an unguarded cast would make the two hashes equal.
  expect(kelto::double_value_hash(9223372036854775808.0) !=
             kelto::integer_value_hash(std::numeric_limits<std::int64_t>::min()),
         "2^63 by its bits");
  expect(kelto::part_of(~std::uint64_t{0}, 2147483647) >= 1, "parts of the largest hash");
}

// The table's results go into the digest, but the limit read from the running machine does not,
// because it varies between machines.
void check_cgroup_limits() {
  struct Case {
    const char* cpu_max;
    std::size_t cores;
  };
  // Quota over period is rounded up: 150000 / 100000 = 1.5 gives 2, and 0.5 gives 1. So 0 is left
  // to mean no limit, which is also the answer for a negative quota, a zero period or malformed
  // text.
  const Case cases[] = {{"max 100000", 0},    {"max 100000\n", 0}, {"200000 100000\n", 2},
                        {"150000 100000", 2}, {"50000 100000", 1}, {"100000 100000", 1},
                        {"-1 100000", 0},     {"100000 0", 0},     {"", 0},
                        {"12 34 56", 0},      {"abc", 0},          {"800000 100000\n", 8}};
  for (const Case& c : cases) {
    const std::size_t cores = kelto::cores_of_cpu_max(c.cpu_max);
    expect(cores == c.cores,
           std::string("cpu.max \"") + c.cpu_max + "\": " + std::to_string(cores) + " cores");
    digest().add(static_cast<std::int64_t>(cores));
  }
  expect(kelto::cores_of_quota(-1, 100000) == 0, "v1's quota of -1 is no limit");
  expect(kelto::cores_of_quota(250000, 100000) == 3, "v1's quota rounded up");
  using Directories = std::vector<std::string>;
  expect(kelto::cgroup_v2_directories("0::/\n") == Directories{"/sys/fs/cgroup"},
         "a process in the root cgroup");
  // The v1 line adds no directory. Comparing whole vectors also fixes the order, from the
  // process's own cgroup up to the root.
  expect(kelto::cgroup_v2_directories("12:cpu,cpuacct:/x\n0::/user.slice/job.scope\n") ==
             Directories{"/sys/fs/cgroup/user.slice/job.scope", "/sys/fs/cgroup/user.slice",
                         "/sys/fs/cgroup"},
         "a process deep in the hierarchy, with a v1 line before");
  expect(kelto::cgroup_v2_directories("") == Directories{"/sys/fs/cgroup"}, "no membership read");
  // A limit of 0 means none was found, so the default is compared only with a nonzero one.
  const std::size_t limit = kelto::cgroup_cpu_limit();
  expect(limit == 0 || kelto::default_thread_count() <= limit, "the default within the cgroup");
  expect(kelto::default_thread_count(1) == 1, "a framework's limit of one thread");
}

}  // namespace

int main() {
  check_hashes();
  check_cgroup_limits();
  return kelto_checks::report("parts checks");
}
