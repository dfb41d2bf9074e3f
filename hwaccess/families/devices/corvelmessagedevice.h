#pragma once

#include <cstdint>
#include <memory>

#include "core/runtime/corename.h"
#include "core/server/deviceserverdevice.h"
#include "families/bootloader/transport/bootloadertransport.h"
#include "families/bootloader/update/dfuthread.h"
#include "families/devices/hardwaredevice.h"

class CorvelMessageDeviceServer;
namespace Deziv {
class NetworkManagerInterface;
class FileTransferManagerInterface;
}  // namespace Deziv

// An amplifier of the message protocol: reached through its open HID device,
// talked to through its bootloader's transport, and served to the network by
// its device server. Construction, step, open and close run on the family's
// polling thread.
class CorvelMessageDevice final : public HardwareDevice,
                                  private DeviceServerDevice,
                                  private DeviceServerConnection,
                                  private bootloader::UpdateAbortSlot {
public:
  static constexpr int32_t kPresetCount = 100;

  // The managers default to the network library's process-wide ones.
  CorvelMessageDevice(const DeviceInfoRecord& record, CoreObjectList* family,
                      Deziv::NetworkManagerInterface* network = nullptr,
                      Deziv::FileTransferManagerInterface* fileTransfers = nullptr);
  ~CorvelMessageDevice() override;

  void step() override;
  bool needsAttention() override { return false; }
  // Only the available version: the amplifier does not tell its own.
  void getFirmwareInfo(Gearbay::Host::FirmwareInfoRequest* request) override;
  // The product name, which the application hands the network library.
  void* getServerContext() override { return productName_.data(); }
  bool isAvailable() override { return HardwareDevice::isAvailable(); }
  // The "DFU Thread" of the model's application and footswitch versions,
  // listening to the transport and aborted when the device is deactivated.
  FirmwareJob* createUpdateJob() override;

  DeviceServer* server() override;
  bootloader::BootloaderTransport& transport() { return *transport_; }
  const char* productName() const { return productName_.c_str(); }
  int32_t presetCount() const { return presetCount_; }
  // Where the application image's CRC travels: in a last data packet
  // (1ED8:004C, 1ED8:004D) or in UpdateEnd (1ED8:0048).
  bool crcInLastPacket() const { return crcInLastPacket_; }
  void setCrcInLastPacket(bool inLastPacket) { crcInLastPacket_ = inLastPacket; }

protected:
  void setActive(bool active) override;

private:
  // DeviceServerDevice
  const char* deviceName() override { return name.c_str(); }
  const char* deviceIdentifier() override { return deviceId.c_str(); }
  bool declinesStateSave() override { return false; }
  DeviceServerConnection* connection() override { return adapter_ != nullptr ? this : nullptr; }
  // DeviceServerConnection: only the adapter's open flag and its sink's
  // notice; the transport runs whether or not clients watch.
  bool isActive() override { return adapter_ != nullptr && adapter_->isOpenFlag(); }
  void start() override {
    if (adapter_ != nullptr) adapter_->markOpen();
  }
  void stop() override {
    if (adapter_ != nullptr) adapter_->markClosed();
  }

  // UpdateAbortSlot: set on the updater's thread, used on the host's; both
  // under the family's lock.
  void registerUpdateAbort(bootloader::DfuThread* job) override;
  void unregisterUpdateAbort(bootloader::DfuThread* job) override;

  std::unique_ptr<bootloader::BootloaderTransport> transport_;
  bootloader::DfuThread* updateAbort_ = nullptr;
  CorvelMessageDeviceServer* server_ = nullptr;
  CoreName64 productName_;
  int32_t presetCount_ = kPresetCount;
  bool crcInLastPacket_ = false;
};
