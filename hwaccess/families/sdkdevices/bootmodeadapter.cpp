/*
 * Presents a unit in its bootloader through the adapter interface: it reports an identity made
 * from the type id alone, refuses audio and channel requests, and starts an update by container
 * id, without opening a device.
 */
#include "families/sdkdevices/bootmodeadapter.h"

#include <cstdio>
#include <new>

#include "families/sdkdevices/sdkfirmwareupdater.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

// The upper half of typeId is printed as VID and the lower as PID: 0x12345678 gives
// BOOTLOADER_VID_1234_PID_5678.
int32_t BootModeAdapter::readInfo(DeviceInfoRecord* record) {
  if (record == nullptr) return kResultUnsupported;
  char deviceId[64];
  std::snprintf(deviceId, sizeof deviceId, "BOOTLOADER_VID_%04X_PID_%04X", unsigned((unit_.typeId >> 16) & 0xFFFF),
                unsigned(unit_.typeId & 0xFFFF));
  record->typeId = unit_.typeId;
  record->deviceId = deviceId;
  record->flags = DeviceInfoRecord::kLocalDeviceFlags;
  record->keepOpenDuringUpdate = 1;
  return kResultSuccess;
}

int32_t BootModeAdapter::readAudioSettings(AudioSettingsRequest*) { return kResultUnsupported; }
int32_t BootModeAdapter::applyAudioSettings(const AudioSettingsRequest*) { return kResultUnsupported; }
int32_t BootModeAdapter::matchChannel(const char*, int32_t*) { return kResultUnsupported; }

FirmwareJob* BootModeAdapter::createUpdateJob() {
  return new (std::nothrow) SdkFirmwareUpdater(list_, unit_.typeId, unit_.containerId);
}
