#include "thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace kelto {

namespace {

// Set on the waiting threads for their lifetime, and on a calling thread
// while its call runs: a call from there would wait for itself.
thread_local bool within_call = false;

class WaitingThreads {
 public:
  WaitingThreads() = default;
  WaitingThreads(const WaitingThreads&) = delete;
  WaitingThreads& operator=(const WaitingThreads&) = delete;

  ~WaitingThreads() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  bool run(std::size_t tasks, TaskCall task) {
    std::unique_lock<std::mutex> one_call(call_lock_, std::try_to_lock);
    if (!one_call.owns_lock()) return false;
    within_call = true;
    start_workers(tasks - 1);
    {
      const std::lock_guard<std::mutex> hold(lock_);
      task_ = &task;
      tasks_ = tasks;
      next_task_.store(1, std::memory_order_relaxed);
      taking_part_ = std::min(tasks - 1, workers_.size());
      finished_workers_ = 0;
      ++call_;
    }
    wake_.notify_all();
    task(0);
    take_tasks(task, tasks);
    std::unique_lock<std::mutex> hold(lock_);
    finished_.wait(hold, [&] { return finished_workers_ == taking_part_; });
    within_call = false;
    return true;
  }

  std::size_t size() {
    const std::lock_guard<std::mutex> hold(lock_);
    return workers_.size();
  }

 private:
  void take_tasks(TaskCall task, std::size_t tasks) {
    for (std::size_t t = next_task_.fetch_add(1); t < tasks; t = next_task_.fetch_add(1)) task(t);
  }

  // Starts workers until there are `wanted`; if the system refuses one, the
  // calls go on with those there are.
  void start_workers(std::size_t wanted) {
    if (workers_.size() >= wanted) return;
#ifndef _WIN32
    // The workers inherit a mask that blocks every signal: a signal sent to
    // the process, such as an interrupt, goes to the threads that handle it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
#endif
    try {
      while (workers_.size() < wanted) {
        const std::size_t index = workers_.size();
        std::thread worker([this, index] { work(index); });
        const std::lock_guard<std::mutex> hold(lock_);
        workers_.push_back(std::move(worker));
      }
    } catch (...) {
      // Fewer workers: the calling thread takes the tasks left.
    }
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
  }

  void work(std::size_t index) {
    within_call = true;
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return stopping_ || (call_ != seen && index < taking_part_); });
      if (stopping_) return;
      seen = call_;
      const TaskCall task = *task_;
      const std::size_t tasks = tasks_;
      hold.unlock();
      take_tasks(task, tasks);
      hold.lock();
      if (++finished_workers_ == taking_part_) finished_.notify_one();
    }
  }

  std::mutex call_lock_;
  // Guards what follows but next_task_.
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
  // Which call is running, counted from 1; its task, how many tasks it has,
  // how many workers take part, and how many of those have finished.
  std::uint64_t call_ = 0;
  const TaskCall* task_ = nullptr;
  std::size_t tasks_ = 0;
  std::size_t taking_part_ = 0;
  std::size_t finished_workers_ = 0;
  std::atomic<std::size_t> next_task_{0};
};

// The waiting threads of this process. A child forked from it (as by
// parallel::mclapply()) has none of its parent's threads: it starts its own,
// and leaves its copy of the parent's untouched, never destroyed, as the
// threads it would join do not exist there.
WaitingThreads& waiting_threads() {
  static std::mutex making;
  static std::unique_ptr<WaitingThreads> threads;
#ifndef _WIN32
  static pid_t owner = 0;
#endif
  const std::lock_guard<std::mutex> hold(making);
#ifndef _WIN32
  if (threads && owner != getpid()) static_cast<void>(threads.release());
  owner = getpid();
#endif
  if (!threads) threads = std::make_unique<WaitingThreads>();
  return *threads;
}

}  // namespace

bool run_on_waiting_threads(std::size_t tasks, TaskCall task) {
  if (within_call || tasks < 2) return false;
  return waiting_threads().run(tasks, task);
}

std::size_t waiting_thread_count() { return waiting_threads().size(); }

}  // namespace kelto
