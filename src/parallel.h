// Work split over threads. Nothing here touches R: callers run it from R's
// main thread and keep every R call outside the work.
#ifndef KELTO_PARALLEL_H
#define KELTO_PARALLEL_H

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "thread_pool.h"

namespace kelto {

// Calls `body(t)` for every t in [0, threads): t = 0 on the calling thread,
// the others on the process's waiting threads (thread_pool.h), or, when
// those are busy (a call from within a body), on threads of their own; on
// the calling thread after its own when no other can be had. The first
// exception thrown by any call is rethrown here once all have returned.
template <typename Body>
void on_threads(std::size_t threads, Body&& body) {
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto run = [&](std::size_t t) {
    try {
      body(t);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  if (threads > 1 && run_on_waiting_threads(threads, TaskCall(run))) {
    if (failure) std::rethrow_exception(failure);
    return;
  }
  std::vector<std::thread> helpers;
  std::size_t started = 1;
  try {
    if (threads > 1) helpers.reserve(threads - 1);
    for (; started < threads; ++started) helpers.emplace_back(run, started);
  } catch (...) {
    // Fewer threads than asked for: the calling thread runs the rest.
  }
  run(0);
  for (std::size_t t = started; t < threads; ++t) run(t);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// Calls `work(task)` for every task in [0, tasks), on up to `threads` threads
// (the calling thread among them). Tasks must not depend on each other; each
// thread takes consecutive tasks, so results written per task do not depend
// on the thread count. The first exception thrown by any task is rethrown
// here once all threads have stopped.
template <typename Work>
void run_tasks(std::size_t threads, std::size_t tasks, Work&& work) {
  if (threads > tasks) threads = tasks;
  if (threads <= 1) {
    for (std::size_t task = 0; task < tasks; ++task) work(task);
    return;
  }
  on_threads(threads, [&](std::size_t share) {
    const std::size_t end = tasks * (share + 1) / threads;
    for (std::size_t task = tasks * share / threads; task < end; ++task) work(task);
  });
}

// Below this many items per thread, starting a thread costs more than it saves.
constexpr std::size_t kMinItemsPerStretch = std::size_t{1} << 15;

// Each thread's share of `items`: consecutive stretches of at least
// kMinItemsPerStretch items, at most one per thread; stretch `s` of count()
// is [begin(s), end(s)). Work split this way gives the same result on any
// number of threads when each stretch's part of it is put in stretch order.
class Stretches {
 public:
  Stretches(std::size_t items, std::size_t threads)
      : items_(items),
        count_(std::max<std::size_t>(1, std::min(threads, items / kMinItemsPerStretch))) {}
  std::size_t count() const { return count_; }
  std::size_t begin(std::size_t stretch) const { return items_ * stretch / count_; }
  std::size_t end(std::size_t stretch) const { return begin(stretch + 1); }

 private:
  std::size_t items_;
  std::size_t count_;
};

// Calls `work(begin, end)` for every stretch of `stretches` on up to
// `threads` threads.
template <typename Work>
void for_each_share(std::size_t threads, const Stretches& stretches, Work&& work) {
  run_tasks(threads, stretches.count(),
            [&](std::size_t s) { work(stretches.begin(s), stretches.end(s)); });
}

// for_each_share() over Stretches(items, threads).
template <typename Work>
void for_each_share(std::size_t threads, std::size_t items, Work&& work) {
  for_each_share(threads, Stretches(items, threads), work);
}

// What `work(begin, end)` returns for each stretch of `stretches`, in
// stretch order, computed on up to `threads` threads.
template <typename Work>
auto on_each_share(std::size_t threads, const Stretches& stretches, Work&& work) {
  std::vector<decltype(work(std::size_t{0}, std::size_t{0}))> results(stretches.count());
  run_tasks(threads, stretches.count(),
            [&](std::size_t s) { results[s] = work(stretches.begin(s), stretches.end(s)); });
  return results;
}

// Output that each stretch writes after that of the stretches before it,
// when only going through a stretch tells how much it writes:
// `count(begin, end)` says how many items, `make_room(total)` sizes the
// output, and `write(begin, end, at)` writes the stretch's items from index
// `at` on; or `write(begin, end, at, stop)`, told also where its items stop,
// for a writer that stores without branching and must keep its stray stores
// out of the next stretch's items. Returns the total.
template <typename Count, typename MakeRoom, typename Write>
std::size_t count_then_write(std::size_t threads, const Stretches& stretches, Count&& count,
                             MakeRoom&& make_room, Write&& write) {
  std::vector<std::size_t> at(stretches.count() + 1);
  run_tasks(threads, stretches.count(),
            [&](std::size_t s) { at[s] = count(stretches.begin(s), stretches.end(s)); });
  at.back() = 0;
  std::size_t total = 0;
  for (std::size_t& offset : at) total += std::exchange(offset, total);
  make_room(total);
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    if constexpr (std::is_invocable_v<Write&, std::size_t, std::size_t, std::size_t, std::size_t>) {
      write(stretches.begin(s), stretches.end(s), at[s], at[s + 1]);
    } else {
      write(stretches.begin(s), stretches.end(s), at[s]);
    }
  });
  return total;
}

// count_then_write() into output of a size known beforehand, `total`: the
// last stretch's count, which only the total needs, is skipped, so that one
// stretch writes in a single pass. `write(begin, end, at, stop)` as there.
template <typename Count, typename Write>
void write_after_counts(std::size_t threads, const Stretches& stretches, std::size_t total,
                        Count&& count, Write&& write) {
  const std::size_t last = stretches.count() - 1;
  std::vector<std::size_t> at(stretches.count() + 1, 0);
  run_tasks(threads, last,
            [&](std::size_t s) { at[s + 1] = count(stretches.begin(s), stretches.end(s)); });
  for (std::size_t s = 1; s <= last; ++s) at[s] += at[s - 1];
  at.back() = total;
  run_tasks(threads, stretches.count(),
            [&](std::size_t s) { write(stretches.begin(s), stretches.end(s), at[s], at[s + 1]); });
}

// Writes value(0) + ... + value(i) to out[i] for every i in [0, items), on up
// to `threads` threads, and returns the sum of all. Every stretch but the
// last keeps its values in `out` as it sums them, so that `value` is called
// once per item; the last, whose sum no later stretch waits for, calls it as
// it writes (on one thread that is the only pass).
template <typename T, typename Value>
T running_sums(std::size_t threads, std::size_t items, Value&& value, T* out) {
  const Stretches stretches(items, threads);
  const std::size_t last = stretches.count() - 1;
  std::vector<T> before(stretches.count(), T{0});
  run_tasks(threads, last, [&](std::size_t s) {
    T sum{0};
    for (std::size_t i = stretches.begin(s), end = stretches.end(s); i < end; ++i) {
      out[i] = value(i);
      sum += out[i];
    }
    before[s + 1] = sum;
  });
  for (std::size_t s = 0; s < last; ++s) before[s + 1] += before[s];
  run_tasks(threads, stretches.count(), [&](std::size_t s) {
    T sum = before[s];
    if (s == last) {
      for (std::size_t i = stretches.begin(s); i < items; ++i) out[i] = sum += value(i);
    } else {
      for (std::size_t i = stretches.begin(s), end = stretches.end(s); i < end; ++i)
        out[i] = sum += out[i];
    }
  });
  return items == 0 ? T{0} : out[items - 1];
}

}  // namespace kelto

#endif
