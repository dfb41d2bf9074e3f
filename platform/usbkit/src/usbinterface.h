/*
 * Declares one interface of an opened USB device: claiming it, choosing its alternate setting, and
 * running control and endpoint transfers on it. It shares ownership of the device handle, so the
 * handle lives at least as long as this object. Its registry, shared with its transfers, is how an
 * abort finds what is pending.
 */
#pragma once

#include <memory>
#include <mutex>

#include "devicehandle.h"
#include "usbkit/interfaces.h"
#include "usbtransfer.h"

namespace usbkit {

// A control request on the device's default pipe, under its control lock.
Status controlRequest(DeviceHandle& device, const UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                      uint32_t* transferred);

class UsbInterface final : public UsbInterfaceInterface {
 public:
  UsbInterface(std::shared_ptr<DeviceHandle> device, uint8_t interfaceNumber);
  ~UsbInterface();

  void release() override;
  uint8_t interfaceNumber() override { return interfaceNumber_; }
  Status claim() override;
  Status claimIfFree() override;
  Status releaseClaim() override;
  bool isClaimed() override;
  Status setAlternateSetting(uint8_t alternateSetting) override;
  Status controlTransfer(const UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                         uint32_t* transferred) override;
  Status createTransfer(uint8_t endpointAddress, UsbTransferInterface** transfer) override;
  Status abortPipe(uint8_t endpointAddress) override;
  Status resetPipe(uint8_t endpointAddress) override;
  Status syncTransfer(uint8_t endpointAddress, uint8_t* data, uint32_t length, uint32_t timeoutMs,
                      uint32_t* transferred) override;

 private:
  std::shared_ptr<DeviceHandle> device_;
  // Shared rather than owned outright: a transfer released after the interface still has a
  // registry to take itself off.
  std::shared_ptr<TransferRegistry> transfers_ = std::make_shared<TransferRegistry>();
  const uint8_t interfaceNumber_;
  std::mutex claimMutex_;
  bool claimed_ = false;
};

}  // namespace usbkit
