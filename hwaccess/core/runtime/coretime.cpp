#include "core/runtime/coretime.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<CoreTimeSource> timeSource{nullptr};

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
