// A clock that stands still until the test moves it, installed while it
// lives. Waiters look at it in short real slices, so a move wakes them
// without the test knowing what they wait on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "sdk/base/sdkclock.h"

namespace korsdk::testing {

class ManualClock final : public SdkClock {
 public:
  ManualClock() { previous_ = setSdkClock(this); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  ~ManualClock() { setSdkClock(previous_); }

  int64_t NowMs() override { return now_.load(); }

  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, int64_t deadlineMs,
                 const std::function<bool()>& done) override {
    ++waiters_;
    bool finished = false;
    while (!(finished = done()) && now_.load() < deadlineMs) {
      changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    --waiters_;
    return finished;
  }

  void Advance(int64_t milliseconds) { now_ += milliseconds; }
  // How many threads wait on this clock now.
  int Waiters() const { return waiters_.load(); }

 private:
  SdkClock* previous_ = nullptr;
  std::atomic<int64_t> now_{1000};
  std::atomic<int> waiters_{0};
};

}  // namespace korsdk::testing
