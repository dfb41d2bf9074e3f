// The vendor interface that carries the bulk command channel, found among
// the present devices of the family's interface class as the one that shares
// the audio device's container id, then opened, walked for its endpoints and
// claimed. Owns the channel's two pipes; the command protocol above it
// configures and starts them. No lock of its own: the owner serialises.
#pragma once

#include <cstdint>

#include <usbkit/interfaces.h>

#include "sdk/base/tlstatus.h"
#include "sdk/bulk/bulkendpointinfo.h"
#include "sdk/bulk/bulkpipe.h"
#include "sdk/bulk/containeridsource.h"

namespace korsdk {

class BulkSubdeviceBase {
 public:
  BulkSubdeviceBase();
  // The owner closes the sub-device first.
  virtual ~BulkSubdeviceBase();
  BulkSubdeviceBase(const BulkSubdeviceBase&) = delete;
  BulkSubdeviceBase& operator=(const BulkSubdeviceBase&) = delete;

  // filterText: "GUID={...}\n" with the family's interface class.
  TLSTATUS OpenBulkSubdevice(ContainerIdSource& containerIdSource, const char* filterText);
  // Safe on a closed sub-device.
  void CloseBulkSubdevice();

  bool IsOpened() const { return opened_; }
  uint8_t InterfaceNumber() const { return interfaceNumber_; }
  uint8_t AlternateSetting() const { return alternateSetting_; }
  // The enumeration entry the device was opened from.
  const usbkit::UsbInstanceId& InstanceId() const { return instance_; }

 protected:
  bool InterfaceOpen() const { return interface_ != nullptr; }
  bool InterfaceClaimed() const { return interface_ != nullptr && interface_->isClaimed(); }

  usbkit::UsbInterfaceInterface* interface_ = nullptr;
  BulkPipe inPipe_{true};
  BulkPipe outPipe_{false};
  BulkEndpointInfo outEndpoint_;
  BulkEndpointInfo inEndpoint_;

 private:
  TLSTATUS OpenBulkDevice(ContainerIdSource& containerIdSource, const char* filterText);
  TLSTATUS FindBulkEndpoints();
  TLSTATUS ActivateUsbInterface();

  usbkit::UsbDeviceInterface* device_ = nullptr;
  usbkit::UsbInstanceId instance_;
  uint8_t interfaceNumber_ = 0;
  uint8_t alternateSetting_ = 0;
  bool opened_ = false;
};

}  // namespace korsdk
