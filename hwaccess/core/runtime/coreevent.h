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
// and a signal with nobody waiting is kept for the next wait.
class CoreEvent : public CoreEventInterface {
public:
  void signal() override;
  void reset() override;
  bool wait(uint32_t milliseconds) override;

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};
