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

UsbContext::~UsbContext() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (thread_.joinable()) {
    libusb_interrupt_event_handler(context_);
    thread_.join();
  }
  if (context_ != nullptr) {
    libusb_exit(context_);
  }
}

void UsbContext::ensureEventThread() {
  std::lock_guard lock(mutex_);
  if (context_ == nullptr || thread_.joinable() || stopping_) {
    return;
  }
  thread_ = std::thread([this] { run(); });
}

void UsbContext::run() {
  while (!stopping_) {
    // The interval only bounds how long a stop request could go unnoticed if
    // the wake-up were lost; the stop interrupts the wait.
    timeval interval{1, 0};
    const int result = libusb_handle_events_timeout_completed(context_, &interval, nullptr);
    if (result != LIBUSB_SUCCESS && result != LIBUSB_ERROR_INTERRUPTED && result != LIBUSB_ERROR_TIMEOUT) {
      kitTrace(kTraceError, "usbkit::UsbContext::run", "handle_events failed: {}", libusb_error_name(result));
    }
  }
}

}  // namespace usbkit
