// Threads kept waiting between the passes of the core's work, so that a pass
// over a few million items does not pay for starting and joining threads.
#ifndef KELTO_THREAD_POOL_H
#define KELTO_THREAD_POOL_H

#include <cstddef>
#include <utility>

namespace kelto {

// A call of `object(task)` for any task, without copying the callable. The
// callable must not throw.
class TaskCall {
 public:
  template <typename Callable>
  explicit TaskCall(Callable& object)
      : object_(&object),
        call_([](void* callable, std::size_t task) { (*static_cast<Callable*>(callable))(task); }) {
  }
  void operator()(std::size_t task) const { call_(object_, task); }

 private:
  void* object_;
  void (*call_)(void*, std::size_t);
};

// Calls `task(t)` for every t in [0, tasks), t = 0 on the calling thread
// first, the others on the process's waiting threads (the calling thread
// takes those left when fewer could be started), and returns once all have
// returned. Returns false, having called nothing, when the waiting threads
// are busy: for a call made from within a task, or from another thread
// while they work; the caller then starts threads of its own.
bool run_on_waiting_threads(std::size_t tasks, TaskCall task);

// How many waiting threads the process holds now.
std::size_t waiting_thread_count();

}  // namespace kelto

#endif
