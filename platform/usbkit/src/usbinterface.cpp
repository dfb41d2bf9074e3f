/*
 * Implements one interface of an opened device: claiming it, choosing alternate settings, and
 * moving data over its endpoints. Control requests run synchronously under the handle's control
 * mutex, which the device object uses too. Endpoint data goes through UsbTransfer objects created
 * with the shared transfers_, through which abortPipe and the destructor cancel them. The claim
 * has its own mutex and flag.
 */
#include "usbinterface.h"

#include <limits>

#include "kittrace.h"
#include "statusmap.h"

namespace usbkit {

// The one route for control requests from both devices and interfaces. A result of 0 or more is
// the byte count, which may be less than wLength, so callers that need a full reply must compare.
// A timeoutMs of 0 makes libusb wait without limit.
Status controlRequest(DeviceHandle& device, const UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                      uint32_t* transferred) {
  if (transferred != nullptr) {
    *transferred = 0;
  }
  if (setup.wLength != 0 && data == nullptr) {
    return kInvalidParameter;
  }
  // Held for the whole transfer, so a second control request on this handle waits until the first
  // is answered or times out.
  std::lock_guard lock(device.controlMutex());
  const int result = libusb_control_transfer(device.handle(), setup.bmRequestType, setup.bRequest, setup.wValue,
                                             setup.wIndex, data, setup.wLength, timeoutMs);
  if (result < 0) {
    kitTrace(kTraceError, "usbkit::ControlTransfer", "request {:#04x}/{:#04x} failed: {}", setup.bmRequestType,
             setup.bRequest, libusb_error_name(result));
    return statusFromLibusbError(result);
  }
  if (transferred != nullptr) {
    *transferred = static_cast<uint32_t>(result);
  }
  return kOk;
}

UsbInterface::UsbInterface(std::shared_ptr<DeviceHandle> device, uint8_t interfaceNumber)
    : device_(std::move(device)), interfaceNumber_(interfaceNumber) {}

UsbInterface::~UsbInterface() {
  // Transfers are aborted before the claim is given up, because they use endpoints that belong to
  // the claimed interface.
  transfers_->abort(0, true);
  releaseClaim();
}

void UsbInterface::release() { delete this; }

Status UsbInterface::claim() {
  std::lock_guard lock(claimMutex_);
  // Claims do not nest: claiming twice succeeds, and a single releaseClaim() undoes both.
  if (claimed_) {
    return kOk;
  }
  // Where the kernel's own driver holds the interface it is detached while we
  // hold the claim and given back afterwards; a platform without that simply
  // has nothing to detach.
  libusb_set_auto_detach_kernel_driver(device_->handle(), 1);
  const int result = libusb_claim_interface(device_->handle(), interfaceNumber_);
  if (result != LIBUSB_SUCCESS) {
    kitTrace(kTraceError, "usbkit::UsbInterface::claim", "interface {}: {}", interfaceNumber_,
             libusb_error_name(result));
    return result == LIBUSB_ERROR_BUSY ? kInUse : statusFromLibusbError(result);
  }
  claimed_ = true;
  return kOk;
}

Status UsbInterface::claimIfFree() {
  std::lock_guard lock(claimMutex_);
  if (claimed_) {
    return kOk;
  }
  // A system driver keeps what it holds (the sound card of an audio
  // function, say); only a free interface is taken.
  if (libusb_kernel_driver_active(device_->handle(), interfaceNumber_) == 1) {
    // Only an answer of 1 stops here. An error, as on platforms that cannot tell, falls through
    // and the claim itself decides.
    return kInUse;
  }
  // The setting belongs to the handle, which other interfaces share, so an earlier claim() may
  // have turned it on.
  libusb_set_auto_detach_kernel_driver(device_->handle(), 0);
  const int result = libusb_claim_interface(device_->handle(), interfaceNumber_);
  if (result != LIBUSB_SUCCESS) {
    kitTrace(kTraceError, "usbkit::UsbInterface::claimIfFree", "interface {}: {}", interfaceNumber_,
             libusb_error_name(result));
    return result == LIBUSB_ERROR_BUSY ? kInUse : statusFromLibusbError(result);
  }
  claimed_ = true;
  return kOk;
}

Status UsbInterface::releaseClaim() {
  std::lock_guard lock(claimMutex_);
  if (!claimed_) {
    return kOk;
  }
  // Cleared before the call, so the object counts as unclaimed even if the release fails, and a
  // repeated releaseClaim() returns kOk.
  claimed_ = false;
  const int result = libusb_release_interface(device_->handle(), interfaceNumber_);
  // A device that has gone has released everything already.
  return result == LIBUSB_ERROR_NO_DEVICE ? kOk : statusFromLibusbError(result);
}

bool UsbInterface::isClaimed() {
  std::lock_guard lock(claimMutex_);
  return claimed_;
}

Status UsbInterface::setAlternateSetting(uint8_t alternateSetting) {
  if (!isClaimed()) {
    return kNotOpened;
  }
  // Choosing a setting sends a control request of its own, so it takes its turn with the others.
  // isClaimed() has already let go of claimMutex_, so the two locks are not held together.
  std::lock_guard lock(device_->controlMutex());
  const int result = libusb_set_interface_alt_setting(device_->handle(), interfaceNumber_, alternateSetting);
  if (result != LIBUSB_SUCCESS) {
    kitTrace(kTraceError, "usbkit::UsbInterface::setAlternateSetting", "interface {} setting {}: {}",
             interfaceNumber_, alternateSetting, libusb_error_name(result));
  }
  return statusFromLibusbError(result);
}

Status UsbInterface::controlTransfer(const UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                                     uint32_t* transferred) {
  return controlRequest(*device_, setup, data, timeoutMs, transferred);
}

Status UsbInterface::createTransfer(uint8_t endpointAddress, UsbTransferInterface** transfer) {
  if (transfer == nullptr) {
    return kInvalidParameter;
  }
  UsbTransfer* made = nullptr;
  const Status status = UsbTransfer::create(device_, transfers_, endpointAddress, &made);
  *transfer = made;
  return status;
}

// Reports kOk whether or not anything was pending on the endpoint.
Status UsbInterface::abortPipe(uint8_t endpointAddress) {
  transfers_->abort(endpointAddress, false);
  return kOk;
}

Status UsbInterface::resetPipe(uint8_t endpointAddress) {
  const int result = libusb_clear_halt(device_->handle(), endpointAddress);
  if (result != LIBUSB_SUCCESS) {
    kitTrace(kTraceError, "usbkit::UsbInterface::resetPipe", "endpoint {:#04x}: {}", endpointAddress,
             libusb_error_name(result));
  }
  return statusFromLibusbError(result);
}

// Builds a blocking transfer from an asynchronous one: create, submit, wait, release.
Status UsbInterface::syncTransfer(uint8_t endpointAddress, uint8_t* data, uint32_t length, uint32_t timeoutMs,
                                  uint32_t* transferred) {
  if (transferred != nullptr) {
    *transferred = 0;
  }
  UsbTransfer* transfer = nullptr;
  Status status = UsbTransfer::create(device_, transfers_, endpointAddress, &transfer);
  if (status != kOk) {
    return status;
  }
  status = transfer->submit(data, length, timeoutMs);
  if (status == kOk) {
    status = transfer->wait();
    // Read even when wait() reports a failure, so a caller whose transfer timed out can learn how
    // much was moved. If submit() fails, the count stays 0.
    if (transferred != nullptr) {
      *transferred = transfer->transferredLength();
    }
  }
  // Reached whether submitting worked or not, so a transfer once created is always released.
  transfer->release();
  return status;
}

}  // namespace usbkit
