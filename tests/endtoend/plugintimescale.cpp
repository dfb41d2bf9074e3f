// Built only into the end-to-end variant of ampbridge: lets a test run the
// plug-in's clocks faster than real time, so that the waits of an update
// (seconds for a device to come back, minutes for one that never does) pass
// in milliseconds while every thread still sees one consistent time. The
// plug-in hides its own symbols, so this hook is the variant's second export.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/runtime/coretime.h"
#include "sdk/base/sdkclock.h"

namespace {

using Steady = std::chrono::steady_clock;

std::atomic<int64_t> factor{1};
std::atomic<int64_t> originMs{0};
std::atomic<int64_t> originRealUs{0};

int64_t realMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count();
}

int64_t scaledNowMs() {
  const int64_t elapsedUs = realMicroseconds() - originRealUs.load(std::memory_order_acquire);
  return originMs.load(std::memory_order_acquire) + elapsedUs * factor.load(std::memory_order_acquire) / 1000;
}

class ScaledSdkClock final : public korsdk::SdkClock {
 public:
  int64_t NowMs() override { return scaledNowMs(); }

  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, int64_t deadlineMs,
                 const std::function<bool()>& done) override {
    if (deadlineMs == korsdk::kSdkWaitForever) {
      changed.wait(lock, done);
      return true;
    }
    while (!done()) {
      const int64_t left = deadlineMs - scaledNowMs();
      if (left <= 0) return false;
      const int64_t realUs = std::max<int64_t>(1, left * 1000 / factor.load(std::memory_order_acquire));
      changed.wait_for(lock, std::chrono::microseconds(realUs));
    }
    return true;
  }
};

ScaledSdkClock scaledClock;

}  // namespace

// Time runs `speed` times as fast as real time from now on, carrying on from
// the plug-in's present time so that no clock goes back; 1 or less restores
// the real clocks, which puts time back: only while nothing in the plug-in
// waits. Set while no update runs (the three values change one by one).
extern "C" __attribute__((visibility("default"))) void gearbayEndToEndSetTimeSpeed(int32_t speed) {
  if (speed <= 1) {
    korsdk::setSdkClock(nullptr);
    coreSetTimeSource(nullptr);
    factor.store(1, std::memory_order_release);
    return;
  }
  const int64_t now = currentTimeMs();
  originRealUs.store(realMicroseconds(), std::memory_order_release);
  originMs.store(now, std::memory_order_release);
  factor.store(speed, std::memory_order_release);
  coreSetTimeSource(&scaledNowMs);
  korsdk::setSdkClock(&scaledClock);
}
