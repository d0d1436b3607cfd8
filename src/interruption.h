// Looking for a user's interrupt between the passes of long work.
#ifndef KELTO_INTERRUPTION_H
#define KELTO_INTERRUPTION_H

#include <functional>

namespace kelto {

// While alive, poll_interrupt() on the thread that made it runs `check`,
// which may throw to stop the work. Planning a listing or counting pairs
// takes seconds at 10^8 items, and it is done in passes over the items, far
// from the caller; a hook on the calling thread reaches every pass without a
// callback in every signature, and the threads of the passes never see it.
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

}  // namespace kelto

#endif
