#pragma once

#include <libusb.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "usbkit/status.h"

namespace usbkit {

// The kit's own libusb context and the one thread that runs libusb's event
// handling for it: asynchronous transfers complete and hotplug reports
// arrive there. Nothing of the callers' runs on that thread.
class UsbContext {
 public:
  UsbContext();
  ~UsbContext();
  UsbContext(const UsbContext&) = delete;
  UsbContext& operator=(const UsbContext&) = delete;

  // Null when the machine offers no USB access (see initStatus()).
  libusb_context* context() const { return context_; }
  Status initStatus() const { return initStatus_; }
  // Starts the event thread on first need; later calls do nothing.
  void ensureEventThread();

 private:
  void run();

  libusb_context* context_ = nullptr;
  Status initStatus_ = kOk;
  std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace usbkit
