/*
 * Declares the device object that the kit hands out as a UsbDeviceInterface. Callers end it with
 * release(), which deletes it.
 */
#pragma once

#include <memory>

#include "devicehandle.h"
#include "usbkit/interfaces.h"

namespace usbkit {

class UsbDevice final : public UsbDeviceInterface {
 public:
  UsbDevice(std::shared_ptr<DeviceHandle> device, libusb_device* usbDevice);
  ~UsbDevice();

  void release() override;
  Status instanceId(UsbInstanceId* identity) override;
  Status getDeviceDescriptor(uint8_t descriptor[18]) override;
  Status getConfigurationDescriptor(uint8_t* buffer, uint32_t capacity, uint32_t* length) override;
  Status getStringDescriptor(uint8_t index, uint16_t languageId, char16_t* buffer, uint32_t capacity,
                             uint32_t* items) override;
  Status controlTransfer(const UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                         uint32_t* transferred) override;
  Status openInterface(uint8_t interfaceNumber, UsbInterfaceInterface** usbInterface) override;
  Status querySpeed(UsbSpeed* speed) override;
  Status resetDevice() override;

 private:
  // Shared with each UsbInterface made by openInterface, so the handle lives until the last holder
  // is gone.
  std::shared_ptr<DeviceHandle> device_;
  // Kept beside the handle for the configuration and speed queries, which take a device rather
  // than a handle.
  libusb_device* usbDevice_;  // one reference held
};

}  // namespace usbkit
