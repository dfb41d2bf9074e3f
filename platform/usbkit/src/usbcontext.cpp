#include "usbcontext.h"

#include "kittrace.h"
#include "statusmap.h"

namespace usbkit {

UsbContext::UsbContext() {
  const int result = libusb_init(&context_);
  if (result != LIBUSB_SUCCESS) {
    context_ = nullptr;
    initStatus_ = statusFromLibusbError(result);
    kitTrace(kTraceWarning, "usbkit::UsbContext", "USB not available: {}", libusb_strerror(result));
  }
}

// libusb_exit is never called: the kit's context lives as long as the
// process, and the program's end runs among the static destructors, after
// libraries (libusb among them) may have torn down their own state; the
// system reclaims the rest.
void UsbContext::stopEventThread() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) {
    // Only a program that ends with devices or monitors still held gets here.
    stop_->store(true);
    libusb_interrupt_event_handler(context_);
    thread_.join();
  }
}

void UsbContext::acquireEventThread() {
  std::lock_guard lock(mutex_);
  ++users_;
  if (context_ == nullptr || thread_.joinable()) {
    return;
  }
  stop_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, stop = stop_] { run(*stop); });
}

void UsbContext::releaseEventThread() {
  std::unique_lock lock(mutex_);
  if (--users_ > 0 || !thread_.joinable()) {
    return;
  }
  stop_->store(true);
  std::thread ending = std::move(thread_);
  // Joined outside the lock: an acquire meanwhile starts a new thread, which
  // the old one, already told to stop, does not disturb.
  lock.unlock();
  libusb_interrupt_event_handler(context_);
  ending.join();
}

void UsbContext::run(const std::atomic<bool>& stop) {
  while (!stop.load()) {
    // libusb keeps an interruption until a wait takes it, so a stop is never
    // missed and the wait needs no time-out of ours: an idle program sleeps.
    const int result = libusb_handle_events_completed(context_, nullptr);
    if (result != LIBUSB_SUCCESS && result != LIBUSB_ERROR_INTERRUPTED && result != LIBUSB_ERROR_TIMEOUT) {
      kitTrace(kTraceError, "usbkit::UsbContext::run", "handle_events failed: {}", libusb_error_name(result));
    }
  }
}

}  // namespace usbkit
