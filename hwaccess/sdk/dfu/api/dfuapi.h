// The DFU engine behind the TLDFU_ functions: the tables of enumerations,
// opened devices and loaded images, the argument checks and handle
// bookkeeping. The work itself is the devices', ports' and images'.
//
// One engine serves the process (dfuApi()); tests may make their own, with
// an enumerator port of their choosing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sdk/base/tlstatus.h"
#include "sdk/dfu/api/handlebasedmap.h"
#include "sdk/dfu/device/dfudevice.h"
#include "sdk/dfu/port/dfuenumeratorportinterface.h"
#include "sdk/images/dfuimagebase.h"

namespace tldfu {

struct DfuEnumerator {
  std::unique_ptr<DfuEnumeratorPortInterface> port;
  uint32_t type = 0;
};

struct DfuImage {
  std::shared_ptr<DfuImageBase> implementation;
  uint32_t type = 0;
};

class DfuApi {
 public:
  using EnumeratorPortFactory = std::function<std::unique_ptr<DfuEnumeratorPortInterface>()>;

  // Enumerates USB DFU devices through the USB kit.
  DfuApi();
  explicit DfuApi(EnumeratorPortFactory makeEnumeratorPort);
  DfuApi(const DfuApi&) = delete;
  DfuApi& operator=(const DfuApi&) = delete;
  // Releases whatever callers left open, saying how much.
  ~DfuApi();

  TLSTATUS EnumerateUsbDfuDevices(const char* deviceFilterDescription, uint32_t* enumerationHandle,
                                  uint32_t* deviceCount, uint32_t retryCount, uint32_t retryDelay, uint32_t flags);
  TLSTATUS CloseEnumeration(uint32_t enumerationHandle);
  TLSTATUS OpenDevice(uint32_t enumerationHandle, uint32_t deviceIndex, uint32_t* deviceHandle, uint32_t flags);
  TLSTATUS CloseDevice(uint32_t deviceHandle);
  TLSTATUS GetDevicePropertyUint(uint32_t deviceHandle, uint32_t propertyId, uint32_t* propertyValue);
  TLSTATUS GetDevicePropertyString(uint32_t deviceHandle, uint32_t propertyId, char16_t* stringBuffer,
                                   uint32_t stringBufferMaxItems);
  TLSTATUS RebootDevice(uint32_t deviceHandle, uint32_t runMode, uint32_t flags);
  TLSTATUS StartUpgrade(uint32_t deviceHandle, uint32_t imageHandle, uint32_t targetId, uint32_t flags);
  TLSTATUS GetUpgradeStatus(uint32_t deviceHandle, uint32_t* upgradeState, uint64_t* currentBytes,
                            uint64_t* totalBytes, TLSTATUS* completionStatus);
  TLSTATUS FinishUpgrade(uint32_t deviceHandle, uint32_t flags);
  TLSTATUS LoadFirmwareImageFromFile(const char16_t* filePathAndName, uint32_t imageType, uint32_t* imageHandle,
                                     uint32_t flags);
  TLSTATUS LoadFirmwareFromBuffer(const uint8_t* buffer, uint64_t bufferSize, uint32_t imageType,
                                  uint32_t* imageHandle, uint32_t flags);
  TLSTATUS UnloadFirmwareImage(uint32_t imageHandle);

 private:
  // Checks the load arguments common to both forms, makes the image's
  // implementation and hands it to `load`; then files the image.
  TLSTATUS LoadImage(const char* function, const char* loadName, const char* handleText, uint32_t imageType,
                     uint32_t* imageHandle, uint32_t flags,
                     const std::function<TLSTATUS(DfuImageBase&)>& load);
  std::shared_ptr<DfuDevice> LookUpDevice(const char* function, uint32_t deviceHandle) const;

  EnumeratorPortFactory makeEnumeratorPort_;
  TLHandleBasedMapT<DfuEnumerator> enumerations_;
  TLHandleBasedMapT<DfuDevice> devices_;
  TLHandleBasedMapT<DfuImage> images_;
};

// The process's engine, made on first use.
DfuApi& dfuApi();

}  // namespace tldfu
