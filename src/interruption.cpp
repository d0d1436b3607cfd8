#include "interruption.h"

#include <utility>

namespace kelto {

namespace {

thread_local InterruptCheck* innermost = nullptr;

}  // namespace

InterruptCheck::InterruptCheck(std::function<void()> check)
    : check_(std::move(check)), outer_(innermost) {
  innermost = this;
}

InterruptCheck::~InterruptCheck() { innermost = outer_; }

void poll_interrupt() {
  if (innermost != nullptr) innermost->check_();
}

}  // namespace kelto
