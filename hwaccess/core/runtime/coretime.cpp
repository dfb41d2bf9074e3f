#include "core/runtime/coretime.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

namespace {
std::atomic<CoreTimeSource> timeSource{nullptr};

// How often a wait looks at a replaced clock that has not said it moved.
constexpr int64_t kReplacedClockLookMs = 5;

// The events of waits on a replaced clock, for coreTimeMoved to wake.
std::mutex clockWaitersLock;
std::vector<CoreEventInterface*> clockWaiters;

int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}
}  // namespace

int64_t coreTicks() { return monotonicNanoseconds(); }

double ticksToSeconds(int64_t ticks) {
  static const double secondsPerTick = 1.0 / 1e9;
  return double(ticks) * secondsPerTick;
}

int64_t currentTimeMs() {
  if (CoreTimeSource source = timeSource.load(std::memory_order_acquire)) return source();
  return int64_t(ticksToSeconds(coreTicks()) * 1000.0);
}

CoreTimeSource coreSetTimeSource(CoreTimeSource source) {
  return timeSource.exchange(source, std::memory_order_acq_rel);
}

void coreWaitUntil(CoreEventInterface& event, int64_t deadlineMs) {
  if (timeSource.load(std::memory_order_acquire) == nullptr) {
    const int64_t left = deadlineMs - currentTimeMs();
    if (left > 0) event.wait(uint32_t(std::min<int64_t>(left, int64_t(kCoreWaitForever) - 1)));
    return;
  }
  // Listed before the clock is read, so that a move after the reading still
  // wakes this wait.
  {
    std::lock_guard lock(clockWaitersLock);
    clockWaiters.push_back(&event);
  }
  const int64_t left = deadlineMs - currentTimeMs();
  if (left > 0) event.wait(uint32_t(std::min(left, kReplacedClockLookMs)));
  std::lock_guard lock(clockWaitersLock);
  clockWaiters.erase(std::find(clockWaiters.begin(), clockWaiters.end(), &event));
}

void coreTimeMoved() {
  // Signalled under the lock: a waiter takes its event off the list under
  // it before the event may go.
  std::lock_guard lock(clockWaitersLock);
  for (CoreEventInterface* event : clockWaiters) event->signal();
}
