// One DFU device as the upgrade procedure speaks to it: its descriptors, the
// DFU 1.1 class requests and the vendor extensions. Each request waits for
// its control transfer (with the port's time-outs) and never retries.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sdk/base/tlstatus.h"
#include "sdk/dfu/port/dfuwire.h"

namespace tldfu {

class DfuEnumeratorPortInterface;

// A DFU_GETSTATUS answer.
struct DfuStatus {
  uint8_t bStatus = 0;
  uint32_t bwPollTimeout = 0;  // milliseconds, 24 bits on the wire
  uint8_t bState = 0;
  uint8_t iString = 0;
};

using DfuUnlockToken = std::array<uint8_t, dfuwire::kUnlockTokenLength>;

class DfuDevicePortInterface {
 public:
  virtual ~DfuDevicePortInterface() = default;
  virtual TLSTATUS OpenPortDevice(const DfuEnumeratorPortInterface& enumerator, uint32_t deviceIndex,
                                  uint32_t flags) = 0;
  virtual bool IsReachable() = 0;
  virtual bool CanDownload() const = 0;
  virtual bool IsManifestationTolerant() const = 0;
  virtual uint16_t TransferSize() const = 0;
  virtual TLSTATUS GetCurrentRunMode(uint32_t& runMode) const = 0;
  virtual TLSTATUS GetDevicePropertyUint(uint32_t propertyId, uint32_t& value) const = 0;
  // Writes the text and a NUL item into `buffer`.
  virtual TLSTATUS GetDevicePropertyString(uint32_t propertyId, char16_t* buffer, uint32_t bufferMaxItems) const = 0;
  virtual TLSTATUS InterfaceVendorInRequest(uint8_t bRequest, uint16_t wValue, std::span<uint8_t> buffer,
                                            uint32_t& transferred, uint32_t timeoutMs) = 0;
  virtual TLSTATUS InterfaceVendorOutRequest(uint8_t bRequest, uint16_t wValue, std::span<const uint8_t> buffer,
                                             uint32_t& transferred, uint32_t timeoutMs) = 0;
  virtual TLSTATUS RebootDevice(uint32_t runMode, uint32_t flags) = 0;
  virtual TLSTATUS SelectTarget(uint32_t targetId, uint32_t flags) = 0;
  virtual TLSTATUS DfuDnload(std::span<const uint8_t> block, uint16_t blockNumber) = 0;
  virtual TLSTATUS DfuGetStatus(DfuStatus& status) = 0;
  virtual TLSTATUS DfuClrStatus() = 0;
  virtual TLSTATUS DfuAbort() = 0;
  virtual TLSTATUS DfuGetState(uint8_t& state) = 0;
  virtual TLSTATUS PrivStoreImageMetadataHeader(std::span<const uint8_t> header) = 0;
  // A non-zero answer of the device gives 0xEE000000 | (answer & 0x3FFF).
  virtual TLSTATUS PrivCheckImageCompatibility(uint32_t targetId, TLSTATUS& result) = 0;
  virtual TLSTATUS PrivGetUnlockToken(uint32_t targetId, DfuUnlockToken& token) = 0;
  virtual TLSTATUS PrivUnlockTarget(std::span<const uint8_t> response) = 0;
  virtual TLSTATUS PrivSetTargetRegion(uint32_t targetId, std::span<const uint8_t> region) = 0;
  // Control requests wait up to controlMs, DFU_DNLOAD up to downloadMs.
  virtual void SetTimeouts(uint32_t controlMs, uint32_t downloadMs) = 0;
};

}  // namespace tldfu
