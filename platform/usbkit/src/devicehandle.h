#pragma once

#include <libusb.h>

#include <memory>
#include <mutex>

#include "usbcontext.h"
#include "usbkit/records.h"

namespace usbkit {

// An open libusb handle shared by a device object and its interfaces, so
// that they may be released in any order; the last one closes it.
class DeviceHandle {
 public:
  DeviceHandle(UsbContext& context, libusb_device_handle* handle, const UsbInstanceId& identity);
  ~DeviceHandle();
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;

  libusb_device_handle* handle() const { return handle_; }
  UsbContext& context() const { return context_; }
  const UsbInstanceId& identity() const { return identity_; }
  // Serialises the control transfers of one interface (and of the device's
  // default pipe), so that requests of two threads never interleave.
  std::mutex& controlMutex() { return controlMutex_; }

 private:
  UsbContext& context_;
  // Transfers on the handle complete on the event thread: it runs until the
  // handle is closed.
  EventThreadUse eventThread_;
  libusb_device_handle* handle_;
  UsbInstanceId identity_;
  std::mutex controlMutex_;
};

}  // namespace usbkit
