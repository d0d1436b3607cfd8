// Looking for a user's interrupt between the passes of long work.
#ifndef KELTO_INTERRUPTION_H
#define KELTO_INTERRUPTION_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

#include "parallel.h"

namespace kelto {

// While alive, poll_interrupt() on the thread that made it runs `check`,
// which may throw to stop the work. Planning a listing, counting pairs or
// coding labels takes seconds at 10^8 items, and it is done in passes over
// the items, far from the caller; a hook on the calling thread reaches every
// pass without a callback in every signature, and the threads of the passes
// never see it.
class InterruptCheck {
 public:
  explicit InterruptCheck(std::function<void()> check);
  ~InterruptCheck();
  InterruptCheck(const InterruptCheck&) = delete;
  InterruptCheck& operator=(const InterruptCheck&) = delete;

 private:
  std::function<void()> check_;
  InterruptCheck* outer_;
  friend void poll_interrupt();
};

// Runs the innermost check of this thread, if there is one. Called between
// passes, outside the work given to threads.
void poll_interrupt();

// Polling from within long work split over threads, so that all of them
// stop soon after an interrupt. The thread that made it polls every few
// milliseconds; should that throw, the other threads learn it at their next
// check() and leave their task, and the interrupt's exception leaves
// run_tasks() as any other would.
class InterruptibleWork {
 public:
  InterruptibleWork();
  InterruptibleWork(const InterruptibleWork&) = delete;
  InterruptibleWork& operator=(const InterruptibleWork&) = delete;

  // Between blocks of work: once the calling thread has been interrupted,
  // throws Stopped on any thread, which leaves the task run_tasks() gave;
  // until then, on the calling thread, polls for an interrupt, which throws.
  void check();

  // body(i) for every i in [begin, end), with check() between blocks.
  template <typename Body>
  void for_each(std::size_t begin, std::size_t end, Body&& body) {
    constexpr std::size_t kItemsPerCheck = std::size_t{1} << 14;
    for (std::size_t block = begin; block < end; block += kItemsPerCheck) {
      check();
      const std::size_t block_end = end - block < kItemsPerCheck ? end : block + kItemsPerCheck;
      for (std::size_t i = block; i < block_end; ++i) body(i);
    }
  }

  // kelto::run_tasks() for work that calls check().
  template <typename Work>
  void run_tasks(std::size_t threads, std::size_t tasks, Work&& work) {
    if (std::this_thread::get_id() != caller_) {
      // Within a task already: Stopped must leave that task as a whole.
      kelto::run_tasks(threads, tasks, work);
      return;
    }
    kelto::run_tasks(threads, tasks, [&work](std::size_t task) {
      try {
        work(task);
      } catch (const Stopped&) {
        // The calling thread's interrupt is on its way out of run_tasks().
      }
    });
  }

 private:
  struct Stopped {};

  const std::thread::id caller_;
  std::chrono::steady_clock::time_point next_poll_;
  std::atomic<bool> interrupted_{false};
};

}  // namespace kelto

#endif
