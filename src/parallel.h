// Work split over threads. Nothing here touches R: callers run it from R's
// main thread and keep every R call outside the work.
#ifndef KELTO_PARALLEL_H
#define KELTO_PARALLEL_H

#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kelto {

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
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto run_share = [&](std::size_t share) {
    const std::size_t begin = tasks * share / threads;
    const std::size_t end = tasks * (share + 1) / threads;
    try {
      for (std::size_t task = begin; task < end; ++task) work(task);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (std::size_t share = 1; share < threads; ++share) helpers.emplace_back(run_share, share);
  } catch (...) {
    // Could not start every thread: the ones started still finish their
    // shares, and the calling thread runs the rest.
    for (std::size_t share = helpers.size() + 1; share < threads; ++share) run_share(share);
  }
  run_share(0);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kelto

#endif
