#pragma once

#include <cstdint>

#include "core/runtime/coreevent.h"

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

// Waits on `event` until it is signalled or this clock reaches deadlineMs,
// and may return sooner: the caller looks at what it waits for and at the
// clock again. On the monotonic clock it is one wait for the time left. A
// replaced clock may move at any pace, so the wait also ends when the clock
// says it moved (coreTimeMoved) and otherwise looks at it every few
// milliseconds, for clocks that move without saying so.
void coreWaitUntil(CoreEventInterface& event, int64_t deadlineMs);
// A replaced clock calls this after moving on: waits in coreWaitUntil look
// at it again at once.
void coreTimeMoved();
