#include "sdk/base/sdkclock.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace korsdk {

namespace {

class MonotonicClock final : public SdkClock {
 public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, int64_t deadlineMs,
                 const std::function<bool()>& done) override {
    if (deadlineMs == kSdkWaitForever) {
      changed.wait(lock, done);
      return true;
    }
    // In slices of at most a day, so that a far deadline cannot overflow the
    // clock's nanoseconds.
    constexpr int64_t kLongestSliceMs = 24 * 3600 * 1000;
    while (!done()) {
      const int64_t left = deadlineMs - NowMs();
      if (left <= 0) {
        return false;
      }
      changed.wait_for(lock, std::chrono::milliseconds(std::min(left, kLongestSliceMs)));
    }
    return true;
  }
};

MonotonicClock& monotonicClock() {
  static MonotonicClock clock;
  return clock;
}

std::atomic<SdkClock*> installedClock{nullptr};

}  // namespace

SdkClock& sdkClock() {
  if (SdkClock* clock = installedClock.load(std::memory_order_acquire)) {
    return *clock;
  }
  return monotonicClock();
}

SdkClock* setSdkClock(SdkClock* clock) { return installedClock.exchange(clock, std::memory_order_acq_rel); }

int64_t sdkDeadlineAfter(int64_t nowMs, int64_t milliseconds) {
  if (milliseconds >= kSdkWaitForever - nowMs) {
    return kSdkWaitForever;
  }
  return nowMs + milliseconds;
}

}  // namespace korsdk
