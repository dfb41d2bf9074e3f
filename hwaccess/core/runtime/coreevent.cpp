#include "core/runtime/coreevent.h"

#include <chrono>

void CoreEvent::signal() {
  // Notified under the lock: a waiter may destroy the event as soon as its
  // wait returns, which it cannot do before this call has let go of it.
  std::lock_guard lock(mutex_);
  if (blocked_ > released_) {
    // Handed straight to a blocked waiter, so a second signal before that
    // waiter has run sets the event again for the next wait.
    ++released_;
    changed_.notify_one();
  } else {
    signalled_ = true;
  }
}

void CoreEvent::reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool CoreEvent::wait(uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  if (signalled_) {
    signalled_ = false;
    return true;
  }
  if (milliseconds == 0) return false;
  ++blocked_;
  auto isReleased = [this] { return released_ > 0; };
  bool released;
  if (milliseconds == kCoreWaitForever) {
    changed_.wait(lock, isReleased);
    released = true;
  } else {
    // A release that came with the time-out is taken: its signal is spent.
    released = changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), isReleased);
  }
  --blocked_;
  if (released) --released_;
  return released;
}
