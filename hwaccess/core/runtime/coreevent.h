#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

constexpr uint32_t kCoreWaitForever = 0xFFFFFFFF;

class CoreEventInterface {
public:
  virtual ~CoreEventInterface() = default;
  virtual void signal() = 0;
  virtual void reset() = 0;
  // True when signalled, false on time-out. kCoreWaitForever waits without end.
  virtual bool wait(uint32_t milliseconds) = 0;
};

// Auto-resetting and initially not signalled: one signal releases one wait,
// and a signal with nobody blocked in wait is kept for the next wait. A
// signal that finds a waiter blocked is that waiter's at once, so signals that
// follow it are kept even before the released waiter has run.
class CoreEvent : public CoreEventInterface {
public:
  void signal() override;
  void reset() override;
  bool wait(uint32_t milliseconds) override;

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
  // Waiters blocked in wait, and how many of them signals have released but
  // that have not yet returned.
  uint32_t blocked_ = 0;
  uint32_t released_ = 0;
};
