/*
 * Supplies the pacer in use: one installed through an atomic pointer, or else a default that ends
 * a pause at the earlier of two deadlines, one on the core clock and one on the steady clock.
 */
#include "families/devices/updatepacer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/runtime/coretime.h"

namespace {

class ClockPacer final : public UpdatePacer {
public:
  int64_t nowMs() override { return currentTimeMs(); }
  void pause(int32_t milliseconds) override {
    if (milliseconds <= 0) return;
    const int64_t until = currentTimeMs() + milliseconds;
    // Taken once at the start, so slices that oversleep do not add up beyond the requested time.
    const auto realUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Short slices: a clock the tests move ends the pause long before its
    // real time has passed.
    while (currentTimeMs() < until) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= realUntil) return;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(realUntil - now, kSlice));
    }
  }

private:
  static constexpr std::chrono::milliseconds kSlice{1};
};

ClockPacer clockPacer;
// Null stands for the default pacer, so handing back what setUpdatePacer answered restores either
// kind.
std::atomic<UpdatePacer*> installed{nullptr};

}  // namespace

UpdatePacer& updatePacer() {
  UpdatePacer* pacer = installed.load(std::memory_order_acquire);
  return pacer != nullptr ? *pacer : clockPacer;
}

UpdatePacer* setUpdatePacer(UpdatePacer* pacer) { return installed.exchange(pacer, std::memory_order_acq_rel); }
