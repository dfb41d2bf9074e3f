// The firmware update of one device an enumerator listed. The unit is found
// again by its container id in every mode, never by a list index, since a
// new enumeration may put another device at that index.
//
// Destroying the object while its worker runs ends the worker's upgrade
// (its poll wakes at once) and joins it; a wait for the device to come back
// in DFU mode runs out first. No worker is ever left running or dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sdk/enumeration/deviceentry.h"
#include "sdk/firmwareupdate/devicefirmwareupdateinterface.h"
#include "sdk/firmwareupdate/dfuhandles.h"
#include "sdk/models/devicemodeldb.h"

namespace korsdk {

class DeviceFirmwareUpdate final : public DeviceFirmwareUpdateInterface {
 public:
  static constexpr uint32_t kDfuModeWaitMs = 300000;
  static constexpr uint32_t kDfuModePollIntervalMs = 200;
  static constexpr uint32_t kUpgradePollIntervalMs = 50;

  explicit DeviceFirmwareUpdate(DeviceEntry entry);
  DeviceFirmwareUpdate(const DeviceFirmwareUpdate&) = delete;
  DeviceFirmwareUpdate& operator=(const DeviceFirmwareUpdate&) = delete;
  ~DeviceFirmwareUpdate() override;

  TLSTATUS BeginFirmwareUpdate() override;
  TLSTATUS StartDownloadFromFile(uint32_t targetTypeId, const char16_t* imageFilePath, uint32_t flags) override;
  TLSTATUS StartDownloadFromBuffer(uint32_t targetTypeId, const uint8_t* image, uint64_t length,
                                   uint32_t flags) override;
  TLSTATUS StartSerialNumberDownload(const char* serialNumber) override;
  TLSTATUS GetDownloadStatus(DownloadStatus& status) override;
  TLSTATUS EndDownload() override;
  TLSTATUS EndFirmwareUpdate() override;

 private:
  // The target of the type in the entry's model; INVALID_DEVICE_CONFIG and a
  // trace under `function` when the model or the target is missing.
  TLSTATUS findTarget(const char* function, uint32_t targetTypeId, DeviceModelDb::FirmwareTarget& target) const;
  TLSTATUS startImpl(uint32_t targetTypeId);
  void threadRoutine();
  TLSTATUS doUpgrade();
  // The upgrade poll's pause; false when the object is being destroyed.
  bool pause(uint32_t milliseconds);
  void setStatus(uint32_t state, TLSTATUS status);

  std::mutex objectLock_;
  const DeviceEntry entry_;
  DfuImageHandle image_;
  DfuDeviceHandle device_;
  std::thread worker_;
  bool threadStarted_ = false;

  std::mutex statusLock_;
  uint32_t state_ = DownloadStatus::kIdle;
  TLSTATUS status_ = TLSTATUS_SUCCESS;
  uint64_t bytesDownloaded_ = 0;
  uint64_t totalBytes_ = 0;
  DeviceModelDb::FirmwareTarget target_{};

  std::mutex stopLock_;
  std::condition_variable stopChanged_;
  bool stopping_ = false;
};

}  // namespace korsdk
