#pragma once

#include <mutex>

#include "core/runtime/corelockinterface.h"

// Recursive for the owning thread: code that holds it may call code that
// takes it again.
class CoreCriticalSection : public CoreLockInterface {
public:
  void enter() override { mutex_.lock(); }
  bool tryEnter() override { return mutex_.try_lock(); }
  void leave() override { mutex_.unlock(); }

private:
  std::recursive_mutex mutex_;
};
