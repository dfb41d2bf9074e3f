#pragma once

#include <cstdint>

// The plug-in's time base: a monotonic counter in nanosecond ticks.
int64_t coreTicks();
double ticksToSeconds(int64_t ticks);
// Milliseconds of the monotonic clock, for time stamps, time-outs and
// throttling.
int64_t currentTimeMs();

// Tests replace the clock so that long time-outs pass in virtual time. A null
// source restores the real clock. Returns the previous source.
using CoreTimeSource = int64_t (*)();
CoreTimeSource coreSetTimeSource(CoreTimeSource source);
