// The main loop on a virtual clock that moves by each wait's time-out when
// nothing is ready, so the loop's timers (the families' poll every half
// second, say) come after about a millisecond of real time. The loop looks
// at its descriptors for a real millisecond at most, so the threads of an
// update get the processor. The clock is read by every thread that posts to
// the loop (posts carry a time).
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>

#include "qel/gui.h"
#include "qel/system.h"

namespace EndToEnd {

class VirtualMainLoop {
 public:
  VirtualMainLoop() {
    now() = 0;
    QELSetTickFunction(&read, nullptr);
    QELGetGUI()->reset();
    QELGetGUI()->setWaitFunction(&waitBriefly, nullptr);
  }
  ~VirtualMainLoop() {
    QELGetGUI()->setWaitFunction(nullptr, nullptr);
    QELSetTickFunction(nullptr, nullptr);
    QELGetGUI()->reset();
  }
  VirtualMainLoop(const VirtualMainLoop&) = delete;
  VirtualMainLoop& operator=(const VirtualMainLoop&) = delete;

 private:
  static std::atomic<int64_t>& now() {
    static std::atomic<int64_t> clock{0};
    return clock;
  }
  static int64_t read(void*) { return now(); }
  static int waitBriefly(void*, void* descriptors, int count, int timeout) {
    const int ready = ::poll(static_cast<pollfd*>(descriptors), nfds_t(count), timeout == 0 ? 0 : 1);
    if (ready == 0 && timeout > 0) now() += timeout;
    return ready;
  }
};

}  // namespace EndToEnd
