// The kit's event thread on an idle bus: each wait of its own must be one
// that only an event or a stop ends, so an idle program does not wake up.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "usbcontext.h"

namespace {

// The waits the event thread asked libusb for, each as its time-out in
// milliseconds (-1: none of the caller's); only while recording.
std::mutex waitsMutex;
std::vector<long long> waits;
std::atomic<bool> recording{false};

void recordWait(long long milliseconds) {
  if (!recording.load()) {
    return;
  }
  std::lock_guard lock(waitsMutex);
  waits.push_back(milliseconds);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The kit is built into this program, so these stand between it and the
// simulated bus's libusb, which they pass every call on to.
extern "C" int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* context, struct timeval* tv,
                                                                  int* completed) {
  recordWait(tv != nullptr ? tv->tv_sec * 1000LL + tv->tv_usec / 1000 : -1);
  static auto real = next<int(LIBUSB_CALL*)(libusb_context*, struct timeval*, int*)>(
      "libusb_handle_events_timeout_completed");
  return real(context, tv, completed);
}

extern "C" int LIBUSB_CALL libusb_handle_events_completed(libusb_context* context, int* completed) {
  recordWait(-1);
  static auto real = next<int(LIBUSB_CALL*)(libusb_context*, int*)>("libusb_handle_events_completed");
  return real(context, completed);
}

namespace {

TEST(EventThread, WaitsForEventsWithoutATimeOutAndStillStopsAtOnce) {
  usbkit::UsbContext context;
  ASSERT_NE(context.context(), nullptr);
  {
    std::lock_guard lock(waitsMutex);
    waits.clear();
  }
  recording = true;
  context.acquireEventThread();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    {
      std::lock_guard lock(waitsMutex);
      if (!waits.empty()) {
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto stopping = std::chrono::steady_clock::now();
  context.releaseEventThread();
  // Generous for a loaded machine, far below the 60 s of libusb's own wait.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(20));
  recording = false;

  // The kit keeps its own context for the process; this one goes with the test.
  libusb_exit(context.context());

  std::lock_guard lock(waitsMutex);
  ASSERT_FALSE(waits.empty());
  for (long long wait : waits) {
    EXPECT_EQ(wait, -1) << "the event thread's wait has a time-out of " << wait << " ms";
  }
}

}  // namespace
