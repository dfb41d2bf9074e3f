// Built only into the end-to-end variant of ampbridge: lets a test or a
// benchmark choose the time the plug-in's waits measure against, so that
// the waits of an update (seconds for a device to come back, minutes for one
// that never does) pass in milliseconds while every thread of the plug-in
// still sees one time. The plug-in hides its own symbols, so these hooks are
// the variant's further exports. Every hook is called while no update runs.
//
// Sped-up time runs a fixed number of times as fast as real time. Virtual
// time stands still while anything in the plug-in works and jumps to the
// nearest deadline once every waiter has waited a quiet spell of real time
// with nothing coming or going: work costs no time, and what an update takes
// in it is the sum of the waits it made.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>

#include "core/runtime/coretime.h"
#include "families/devices/updatepacer.h"
#include "sdk/base/sdkclock.h"

namespace {

using Steady = std::chrono::steady_clock;

int64_t realMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count();
}

// --- sped-up time ---------------------------------------------------------

std::atomic<int64_t> factor{1};
std::atomic<int64_t> originMs{0};
std::atomic<int64_t> originRealUs{0};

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

// --- virtual time -----------------------------------------------------------

class VirtualTime {
 public:
  void start(int64_t nowMs, int64_t quietUs) {
    std::lock_guard lock(mutex_);
    now_ = nowMs;
    quietUs_ = quietUs;
    lastActivityUs_ = realMicroseconds();
    deadlines_.clear();
  }

  int64_t nowMs() {
    std::lock_guard lock(mutex_);
    return now_;
  }

  // A wait until deadlineMs: `ready` is asked between slices of real time
  // spent in `sleep`; false when the deadline came first.
  template <class Ready, class Sleep>
  bool wait(int64_t deadlineMs, Ready ready, Sleep sleep) {
    auto entry = enter(deadlineMs);
    bool readyFirst = false;
    for (;;) {
      if (ready()) {
        readyFirst = true;
        break;
      }
      if (passedOrAdvance(deadlineMs)) break;
      sleep(std::chrono::microseconds(kSliceUs));
    }
    leave(entry);
    return readyFirst;
  }

 private:
  static constexpr int64_t kSliceUs = 100;

  std::multiset<int64_t>::iterator enter(int64_t deadlineMs) {
    std::lock_guard lock(mutex_);
    lastActivityUs_ = realMicroseconds();
    return deadlines_.insert(deadlineMs);
  }

  void leave(std::multiset<int64_t>::iterator entry) {
    std::lock_guard lock(mutex_);
    lastActivityUs_ = realMicroseconds();
    deadlines_.erase(entry);
  }

  // True once the deadline has come; else moves time on to the nearest
  // deadline when every waiter has sat still for the quiet spell.
  bool passedOrAdvance(int64_t deadlineMs) {
    std::lock_guard lock(mutex_);
    if (now_ >= deadlineMs) return true;
    const int64_t realNow = realMicroseconds();
    if (!deadlines_.empty() && realNow - lastActivityUs_ >= quietUs_) {
      now_ = std::max(now_, *deadlines_.begin());
      lastActivityUs_ = realNow;
    }
    return now_ >= deadlineMs;
  }

  std::mutex mutex_;
  int64_t now_ = 0;
  int64_t quietUs_ = 1000;
  int64_t lastActivityUs_ = 0;
  std::multiset<int64_t> deadlines_;
};

VirtualTime virtualTime;

int64_t virtualNowMs() { return virtualTime.nowMs(); }

class VirtualSdkClock final : public korsdk::SdkClock {
 public:
  int64_t NowMs() override { return virtualTime.nowMs(); }

  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, int64_t deadlineMs,
                 const std::function<bool()>& done) override {
    if (deadlineMs == korsdk::kSdkWaitForever) {
      changed.wait(lock, done);
      return true;
    }
    return virtualTime.wait(deadlineMs, done, [&](std::chrono::microseconds slice) { changed.wait_for(lock, slice); });
  }
};

class VirtualPacer final : public UpdatePacer {
 public:
  int64_t nowMs() override { return virtualTime.nowMs(); }
  void pause(int32_t milliseconds) override {
    if (milliseconds <= 0) return;
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    virtualTime.wait(
        virtualTime.nowMs() + milliseconds, [] { return false; },
        [&](std::chrono::microseconds slice) { never.wait_for(lock, slice); });
  }
};

VirtualSdkClock virtualClock;
VirtualPacer virtualPacer;

}  // namespace

// Time runs `speed` times as fast as real time from now on, carrying on from
// the plug-in's present time so that no clock goes back; 1 or less restores
// the real clocks, which may put time back.
extern "C" __attribute__((visibility("default"))) void gearbayEndToEndSetTimeSpeed(int32_t speed) {
  setUpdatePacer(nullptr);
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

// Virtual time from now on, starting at the plug-in's present time; a jump
// comes after `quietMicroseconds` of real time in which no wait began or
// ended.
extern "C" __attribute__((visibility("default"))) void gearbayEndToEndUseVirtualTime(int32_t quietMicroseconds) {
  virtualTime.start(currentTimeMs(), quietMicroseconds);
  coreSetTimeSource(&virtualNowMs);
  korsdk::setSdkClock(&virtualClock);
  setUpdatePacer(&virtualPacer);
}

// The plug-in's present time in milliseconds.
extern "C" __attribute__((visibility("default"))) int64_t gearbayEndToEndNowMs() { return currentTimeMs(); }
