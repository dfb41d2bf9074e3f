#pragma once

#include <libusb.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "usbkit/status.h"

namespace usbkit {

// The kit's own libusb context and the one thread that runs libusb's event
// handling for it: asynchronous transfers complete and hotplug reports
// arrive there. Nothing of the callers' runs on that thread.
//
// The thread runs while something needs it (an open device, a hotplug
// monitor) and is joined when the last of them is released, so it never
// outlives the objects and libraries it uses when the program ends.
class UsbContext {
 public:
  UsbContext();
  ~UsbContext() { stopEventThread(); }
  UsbContext(const UsbContext&) = delete;
  UsbContext& operator=(const UsbContext&) = delete;

  // Null when the machine offers no USB access (see initStatus()).
  libusb_context* context() const { return context_; }
  Status initStatus() const { return initStatus_; }

  // One user more of the event thread (started by the first), one fewer
  // (joined after the last). Never called on the event thread itself.
  void acquireEventThread();
  void releaseEventThread();
  // Ends a thread still running for users that remain (a program ending
  // with devices or monitors held); their later releases find it ended.
  void stopEventThread();

 private:
  void run(const std::atomic<bool>& stop);

  libusb_context* context_ = nullptr;
  Status initStatus_ = kOk;
  std::mutex mutex_;
  std::thread thread_;
  // Each thread has its own stop flag, so a thread started while an older
  // one is still ending never takes the older one's stop for its own.
  std::shared_ptr<std::atomic<bool>> stop_;
  int users_ = 0;
};

// Stops the context's event thread when it is destroyed, as the program
// exits, while the context itself lives on for releases that come later.
class EventThreadStopAtExit {
 public:
  explicit EventThreadStopAtExit(UsbContext& context) : context_(context) {}
  ~EventThreadStopAtExit() { context_.stopEventThread(); }
  EventThreadStopAtExit(const EventThreadStopAtExit&) = delete;
  EventThreadStopAtExit& operator=(const EventThreadStopAtExit&) = delete;

 private:
  UsbContext& context_;
};

// Holds the event thread for as long as it lives.
class EventThreadUse {
 public:
  explicit EventThreadUse(UsbContext& context) : context_(context) { context_.acquireEventThread(); }
  ~EventThreadUse() { context_.releaseEventThread(); }
  EventThreadUse(const EventThreadUse&) = delete;
  EventThreadUse& operator=(const EventThreadUse&) = delete;

 private:
  UsbContext& context_;
};

}  // namespace usbkit
