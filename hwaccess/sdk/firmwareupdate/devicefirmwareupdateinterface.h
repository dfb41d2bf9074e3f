// The firmware update of one listed device, in four steps: reboot it into
// its bootloader, start the download (a worker finds it in DFU mode and runs
// the upgrade), poll the status and end the download, reboot it into its
// application.
#pragma once

#include <cstdint>

#include "sdk/base/tlstatus.h"

namespace korsdk {

struct DownloadStatus {
  static constexpr uint32_t kIdle = 0;
  static constexpr uint32_t kRunning = 1;
  static constexpr uint32_t kSucceeded = 2;
  static constexpr uint32_t kFailed = 3;

  uint32_t state = kIdle;
  uint32_t bytesDownloaded = 0;
  uint32_t totalBytes = 0;
  TLSTATUS status = TLSTATUS_SUCCESS;
};

class DeviceFirmwareUpdateInterface {
 public:
  // Flags bit 0 of the start-download operations: load the image as raw
  // bytes whatever the target's image format.
  static constexpr uint32_t kForceRawImage = 0x1;

  virtual ~DeviceFirmwareUpdateInterface() = default;

  virtual TLSTATUS BeginFirmwareUpdate() = 0;
  virtual TLSTATUS StartDownloadFromFile(uint32_t targetTypeId, const char16_t* imageFilePath, uint32_t flags) = 0;
  virtual TLSTATUS StartDownloadFromBuffer(uint32_t targetTypeId, const uint8_t* image, uint64_t length,
                                           uint32_t flags) = 0;
  virtual TLSTATUS StartSerialNumberDownload(const char* serialNumber) = 0;
  // May be called at any time from any thread; always 0.
  virtual TLSTATUS GetDownloadStatus(DownloadStatus& status) = 0;
  // Waits for the worker and clears the status; always 0.
  virtual TLSTATUS EndDownload() = 0;
  virtual TLSTATUS EndFirmwareUpdate() = 0;
};

}  // namespace korsdk
