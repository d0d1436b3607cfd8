#include "interruption.h"

#include <utility>

namespace kelto {

namespace {

thread_local InterruptCheck* innermost = nullptr;

// Often enough to stop within a small part of a second, seldom enough that
// polling, about a microsecond under R, costs nothing to notice.
constexpr std::chrono::milliseconds kPollInterval{5};

}  // namespace

InterruptCheck::InterruptCheck(std::function<void()> check)
    : check_(std::move(check)), outer_(innermost) {
  innermost = this;
}

InterruptCheck::~InterruptCheck() { innermost = outer_; }

void poll_interrupt() {
  if (innermost != nullptr) innermost->check_();
}

InterruptibleWork::InterruptibleWork()
    : caller_(std::this_thread::get_id()), next_poll_(std::chrono::steady_clock::now()) {}

void InterruptibleWork::check() {
  // The calling thread, too, may take further tasks once its interrupt has
  // left a task: it leaves them at once rather than poll again.
  if (interrupted_.load(std::memory_order_relaxed)) throw Stopped{};
  if (std::this_thread::get_id() != caller_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_poll_) return;
  next_poll_ = now + kPollInterval;
  try {
    poll_interrupt();
  } catch (...) {
    interrupted_.store(true, std::memory_order_relaxed);
    throw;
  }
}

}  // namespace kelto
