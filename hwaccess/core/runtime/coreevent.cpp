#include "core/runtime/coreevent.h"

#include <chrono>

void CoreEvent::signal() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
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
