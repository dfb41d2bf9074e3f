// A DFU device on the USB kit: the device opened from an enumeration entry,
// its DFU interface (numbered by the entry's "MI_" part) claimed, its device,
// DFU interface and functional descriptors and its strings cached at open,
// and every request of the engine sent as a control transfer on that
// interface. The interface's own lock serialises the transfers; the cached
// fields are written only while opening.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <usbkit/interfaces.h>
#include <usbkit/records.h>

#include "sdk/dfu/port/dfudeviceportinterface.h"
#include "sdk/dfu/port/dfuinterfacelayout.h"

namespace tldfu {

class DfuDevicePortUsbDfu final : public DfuDevicePortInterface {
 public:
  static constexpr uint32_t kDefaultControlTimeoutMs = 5000;
  static constexpr uint32_t kDefaultDownloadTimeoutMs = 30000;

  DfuDevicePortUsbDfu() = default;
  DfuDevicePortUsbDfu(const DfuDevicePortUsbDfu&) = delete;
  DfuDevicePortUsbDfu& operator=(const DfuDevicePortUsbDfu&) = delete;
  ~DfuDevicePortUsbDfu() override;

  TLSTATUS OpenPortDevice(const DfuEnumeratorPortInterface& enumerator, uint32_t deviceIndex,
                          uint32_t flags) override;
  bool IsReachable() override;
  bool CanDownload() const override;
  bool IsManifestationTolerant() const override;
  uint16_t TransferSize() const override;
  TLSTATUS GetCurrentRunMode(uint32_t& runMode) const override;
  TLSTATUS GetDevicePropertyUint(uint32_t propertyId, uint32_t& value) const override;
  TLSTATUS GetDevicePropertyString(uint32_t propertyId, char16_t* buffer, uint32_t bufferMaxItems) const override;
  TLSTATUS InterfaceVendorInRequest(uint8_t bRequest, uint16_t wValue, std::span<uint8_t> buffer,
                                    uint32_t& transferred, uint32_t timeoutMs) override;
  TLSTATUS InterfaceVendorOutRequest(uint8_t bRequest, uint16_t wValue, std::span<const uint8_t> buffer,
                                     uint32_t& transferred, uint32_t timeoutMs) override;
  TLSTATUS RebootDevice(uint32_t runMode, uint32_t flags) override;
  TLSTATUS SelectTarget(uint32_t targetId, uint32_t flags) override;
  TLSTATUS DfuDnload(std::span<const uint8_t> block, uint16_t blockNumber) override;
  TLSTATUS DfuGetStatus(DfuStatus& status) override;
  TLSTATUS DfuClrStatus() override;
  TLSTATUS DfuAbort() override;
  TLSTATUS DfuGetState(uint8_t& state) override;
  TLSTATUS PrivStoreImageMetadataHeader(std::span<const uint8_t> header) override;
  TLSTATUS PrivCheckImageCompatibility(uint32_t targetId, TLSTATUS& result) override;
  TLSTATUS PrivGetUnlockToken(uint32_t targetId, DfuUnlockToken& token) override;
  TLSTATUS PrivUnlockTarget(std::span<const uint8_t> response) override;
  TLSTATUS PrivSetTargetRegion(uint32_t targetId, std::span<const uint8_t> region) override;
  void SetTimeouts(uint32_t controlMs, uint32_t downloadMs) override;

  const std::string& InstanceId() const { return instanceId_; }
  // The alternate settings of the DFU interface, in descriptor order.
  const std::vector<uint8_t>& AlternateSettings() const { return layout_.alternateSettings; }

 private:
  // One control transfer on the DFU interface that must move exactly
  // wLength bytes.
  TLSTATUS Transfer(const char* function, uint8_t requestType, uint8_t request, uint16_t value,
                    std::span<uint8_t> data, uint32_t timeoutMs);
  TLSTATUS CacheInformation();
  void Close();

  usbkit::UsbDeviceInterface* device_ = nullptr;
  usbkit::UsbInterfaceInterface* interface_ = nullptr;
  std::string instanceId_;
  usbkit::Guid containerId_;
  uint8_t interfaceNumber_ = 0;
  std::array<uint8_t, 18> deviceDescriptor_{};
  DfuInterfaceLayout layout_;
  // DFU 1.1, the only version the port opens.
  static constexpr uint32_t kDfuVersionCode11 = 2;
  uint32_t dfuVersionCode_ = 0;
  std::u16string manufacturer_;
  std::u16string product_;
  std::u16string serialNumber_;
  uint32_t controlTimeoutMs_ = kDefaultControlTimeoutMs;
  uint32_t downloadTimeoutMs_ = kDefaultDownloadTimeoutMs;
};

}  // namespace tldfu
