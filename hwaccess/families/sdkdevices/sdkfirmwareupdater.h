#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "families/interfaces/firmwarejob.h"
#include "families/sdkdevices/sdkdevicelist.h"

// The firmware job of an audio interface updated over USB DFU: the SDK's
// firmware-update object reboots the unit into its bootloader, downloads the
// image on its own thread and reboots it into its application.
//
// The unit is the one with the container id the job was made for. Start
// enumerates again, and an index taken before that may name another unit by
// then, so the list makes the update object for the unit with that id.
//
// Results: 104 without a started update, 106 when the SDK offers no update
// object, 2001 for a failed SDK call (no unit, unknown target, refused reboot
// or download), 2008 when no unit appeared in DFU mode in the SDK's wait.
class SdkFirmwareUpdater final : public FirmwareJob {
public:
  SdkFirmwareUpdater(std::shared_ptr<SdkDeviceList> list, uint64_t typeId, std::string containerId);
  // Releasing the update object joins its download thread.
  ~SdkFirmwareUpdater() override = default;

  int32_t CheckStatus() override { return 0; }
  // Ends the download, then asks the unit to start its application. The unit
  // may leave the bus before it can acknowledge that, so only its return in
  // application mode, which the update driver waits for, tells the outcome.
  int32_t Finish() override;
  int32_t Start(const uint8_t* image, int32_t size, int32_t sectionKind, bool moreSectionsFollow) override;
  int32_t GetProgress(int32_t* finished, int32_t* current, int32_t* total) override;
  int32_t Wait() override;

  // The SDK's target type of a model section kind.
  static uint32_t targetTypeOf(int32_t sectionKind);

private:
  std::shared_ptr<SdkDeviceList> list_;
  const uint64_t typeId_;
  const std::string containerId_;
  std::unique_ptr<korsdk::DeviceFirmwareUpdateInterface> updater_;
};
