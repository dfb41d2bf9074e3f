// Helpers of the DFU engine's tests: a clock that jumps over every wait and
// notes it, an enumerator port that finds devices only from a given attempt,
// and a trace sink that keeps the lines of one module.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "sdk/base/sdkclock.h"
#include "sdk/base/trace.h"
#include "sdk/dfu/port/dfuenumeratorportinterface.h"

namespace tldfu::testing {

// Virtual time: a wait that nothing ends passes at once, and the clock moves
// on by its length.
class SkippingClock final : public korsdk::SdkClock {
 public:
  SkippingClock() { previous_ = korsdk::setSdkClock(this); }
  SkippingClock(const SkippingClock&) = delete;
  SkippingClock& operator=(const SkippingClock&) = delete;
  ~SkippingClock() { korsdk::setSdkClock(previous_); }

  int64_t NowMs() override { return now_.load(); }
  bool WaitUntil(std::unique_lock<std::mutex>& held, std::condition_variable&, int64_t deadlineMs,
                 const std::function<bool()>& done) override {
    if (done()) {
      return true;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waits_.push_back(deadlineMs - now_.load());
    }
    if (deadlineMs != korsdk::kSdkWaitForever) {
      now_.store(deadlineMs);
      const int64_t pause = realMicrosecondsPerWait_.load();
      if (pause > 0 && held.owns_lock()) {
        held.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        held.lock();
      }
    }
    return done();
  }
  // Each timed wait also takes this much real time, with the waiter's lock
  // let go: for a test whose other threads must see work under way.
  void SetRealPausePerWait(std::chrono::microseconds pause) { realMicrosecondsPerWait_.store(pause.count()); }
  std::vector<int64_t> Waits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }

 private:
  korsdk::SdkClock* previous_ = nullptr;
  std::atomic<int64_t> now_{1000};
  std::atomic<int64_t> realMicrosecondsPerWait_{0};
  mutable std::mutex mutex_;
  std::vector<int64_t> waits_;
};

struct EnumerationScript {
  // The attempt (from 1) from which devices are found; 0: never.
  int findsFromAttempt = 0;
  uint32_t devices = 1;
  TLSTATUS failure = TLSTATUS_SUCCESS;  // returned by every attempt when set
  int attempts = 0;
};

class ScriptedEnumeratorPort final : public DfuEnumeratorPortInterface {
 public:
  explicit ScriptedEnumeratorPort(EnumerationScript& script) : script_(script) {}
  TLSTATUS EnumerateDevices(const char*, uint32_t) override {
    ++script_.attempts;
    count_ = 0;
    if (script_.failure != TLSTATUS_SUCCESS) {
      return script_.failure;
    }
    if (script_.findsFromAttempt != 0 && script_.attempts >= script_.findsFromAttempt) {
      count_ = script_.devices;
    }
    return TLSTATUS_SUCCESS;
  }
  uint32_t GetDeviceCount() const override { return count_; }
  TLSTATUS CompareDeviceInstance(uint32_t, const DfuDevicePortInterface&) const override { return TLSTATUS_NO_MATCH; }

 private:
  EnumerationScript& script_;
  uint32_t count_ = 0;
};

// Keeps the lines of one trace module at a level while it lives.
class TraceCapture {
 public:
  TraceCapture(korsdk::TraceModule& module, int level) : module_(module), oldLevel_(module.level()) {
    module_.setLevel(level);
    previous_ = korsdk::setTraceSink([this](const korsdk::TraceModule& lineModule, int, std::string_view line) {
      if (&lineModule == &module_) {
        lines_.emplace_back(line);
      }
    });
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  ~TraceCapture() {
    korsdk::setTraceSink(std::move(previous_));
    module_.setLevel(oldLevel_);
  }
  // The sink is called under the trace lock; read once the calls are done.
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Contains(std::string_view text) const {
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

 private:
  korsdk::TraceModule& module_;
  int oldLevel_;
  korsdk::TraceSink previous_;
  std::vector<std::string> lines_;
};

}  // namespace tldfu::testing
