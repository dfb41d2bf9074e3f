#include "core/runtime/coreevent.h"

#include <chrono>

void CoreEvent::signal() {
  // Notified under the lock: a waiter may destroy the event as soon as its
  // wait returns, which it cannot do before this call has let go of it.
  std::lock_guard lock(mutex_);
  signalled_ = true;
  changed_.notify_one();
}

void CoreEvent::reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool CoreEvent::wait(uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  auto isSignalled = [this] { return signalled_; };
  if (milliseconds == kCoreWaitForever)
    changed_.wait(lock, isSignalled);
  else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), isSignalled))
    return false;
  signalled_ = false;
  return true;
}
