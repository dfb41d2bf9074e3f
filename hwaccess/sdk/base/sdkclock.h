// The time every wait of the SDK measures against. Production reads the
// monotonic clock; tests install a clock of their own so that time-outs of
// seconds pass in virtual time and no test sleeps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace korsdk {

class SdkClock {
 public:
  virtual int64_t NowMs() = 0;
  // Waits on `changed` (whose mutex `lock` holds) until `done` answers true
  // or the clock reaches deadlineMs; true when done. `done` is asked with the
  // lock held, first before any wait.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, int64_t deadlineMs,
                         const std::function<bool()>& done) = 0;
  // Waits as WaitUntil does, but for at least `microseconds` from now as the
  // clock measures it: a device that stalls a request sent before the time it
  // asked for must never see one early. The default suits clocks that count
  // whole milliseconds exactly (test clocks); it rounds the wait up.
  virtual bool WaitAtLeastUs(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                             int64_t microseconds, const std::function<bool()>& done);

 protected:
  ~SdkClock() = default;
};

// A deadline no clock reaches.
inline constexpr int64_t kSdkWaitForever = INT64_MAX;

SdkClock& sdkClock();
// Installs a clock and returns the one it replaces; null restores the
// monotonic clock. The caller keeps the clock alive while it is installed.
SdkClock* setSdkClock(SdkClock* clock);

// now + milliseconds, without overflowing past kSdkWaitForever.
int64_t sdkDeadlineAfter(int64_t nowMs, int64_t milliseconds);

}  // namespace korsdk
