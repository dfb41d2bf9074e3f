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

  // Measured on the steady clock itself (nanoseconds here), not on NowMs:
  // whole milliseconds read at both ends can make a wait up to 1 ms short.
  bool WaitAtLeastUs(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, int64_t microseconds,
                     const std::function<bool()>& done) override {
    using std::chrono::steady_clock;
    const steady_clock::time_point start = steady_clock::now();
    constexpr int64_t kLongestSliceUs = int64_t(24) * 3600 * 1000 * 1000;
    int64_t left = microseconds;
    while (!done()) {
      if (left <= 0) {
        return false;
      }
      const int64_t slice = std::min(left, kLongestSliceUs);
      changed.wait_until(lock, steady_clock::now() + std::chrono::microseconds(slice));
      const int64_t waited =
          std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - start).count();
      // Counted in whole microseconds rounded down, so the wait ends late by
      // less than one rather than early.
      left = microseconds - waited;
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

bool SdkClock::WaitAtLeastUs(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                             int64_t microseconds, const std::function<bool()>& done) {
  const int64_t milliseconds = microseconds <= 0 ? 0 : (microseconds - 1) / 1000 + 1;
  return WaitUntil(lock, changed, sdkDeadlineAfter(NowMs(), milliseconds), done);
}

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
