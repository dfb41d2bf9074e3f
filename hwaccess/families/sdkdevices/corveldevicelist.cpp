#include "families/sdkdevices/corveldevicelist.h"

#include <new>

#include "sdk/base/trace.h"
#include "sdk/devices/corveldevice.h"
#include "sdk/familyenum/containeridtext.h"
#include "sdk/familyenum/driverapidevicebycontainer.h"
#include "sdk/firmwareupdate/devicefirmwareupdate.h"
#include "sdk/models/devicemodeldb.h"

namespace {
constexpr const char* kEnumerate = "CorvelDeviceList::enumerate";
}  // namespace

const std::shared_ptr<CorvelDeviceList>& CorvelDeviceList::shared() {
  static const std::shared_ptr<CorvelDeviceList> list = std::make_shared<CorvelDeviceList>();
  return list;
}

TLSTATUS CorvelDeviceList::enumerate() {
  std::lock_guard guard(lock_);
  units_.Clear();
  if (!api_) {
    korsdk::DriverApiHandleResult driver = drivers_.GetDriverApiHandle(kFamilyId);
    if (!driver.handle) {
      korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kEnumerate, "driver API not available, st={:#x}",
                    driver.status);
      return driver.status != TLSTATUS_SUCCESS ? driver.status : TLSTATUS_FAILED;
    }
    api_ = std::move(driver.handle);
  }
  // The driver refreshes its own list first, so that a unit listed here can
  // be opened through it.
  const auto refresh = api_->api().TUSBAUDIO_EnumerateDevices;
  const TLSTATUS refreshed = refresh != nullptr ? refresh() : TLSTATUS_NOT_SUPPORTED;
  if (refreshed != TLSTATUS_SUCCESS) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kEnumerate, "TUSBAUDIO_EnumerateDevices failed, st={:#x}",
                  refreshed);
    return refreshed;
  }
  return units_.EnumerateDevices();
}

uint32_t CorvelDeviceList::count() {
  std::lock_guard guard(lock_);
  return units_.GetDeviceCount();
}

bool CorvelDeviceList::unit(uint32_t index, SdkListedUnit* unit) {
  std::lock_guard guard(lock_);
  const korsdk::DeviceEntry* entry = units_.Entry(index);
  if (entry == nullptr || unit == nullptr) return false;
  unit->typeId = entry->modelId;
  unit->inBootloader = entry->mode == korsdk::DeviceModelDb::kModeDfu;
  unit->containerId = entry->containerId;
  return true;
}

const korsdk::DeviceEntry* CorvelDeviceList::entryOfLocked(const std::string& containerId) const {
  const uint32_t count = units_.GetDeviceCount();
  for (uint32_t index = 0; index < count; ++index) {
    const korsdk::DeviceEntry* entry = units_.Entry(index);
    if (entry != nullptr && korsdk::containerIdTextsMatch(entry->containerId, containerId)) return entry;
  }
  return nullptr;
}

TLSTATUS CorvelDeviceList::createDevice(const std::string& containerId,
                                        std::unique_ptr<korsdk::UsbAudioDevice>* device) {
  std::lock_guard guard(lock_);
  if (device == nullptr) return TLSTATUS_INVALID_PARAMETER;
  device->reset();
  const korsdk::DeviceEntry* entry = entryOfLocked(containerId);
  if (entry == nullptr) return TLSTATUS_NOT_FOUND;
  korsdk::DriverApiDeviceResult found = korsdk::openDriverApiDeviceByContainerId(api_, entry->containerId);
  if (!found.holder) return TLSTATUS_NOT_FOUND;
  device->reset(new (std::nothrow) korsdk::CorvelDevice(std::move(*found.holder), entry->modelId));
  return *device ? TLSTATUS_SUCCESS : TLSTATUS_NO_MEMORY;
}

TLSTATUS CorvelDeviceList::createFirmwareUpdate(const std::string& containerId,
                                                std::unique_ptr<korsdk::DeviceFirmwareUpdateInterface>* update) {
  std::lock_guard guard(lock_);
  if (update == nullptr) return TLSTATUS_INVALID_PARAMETER;
  update->reset();
  const korsdk::DeviceEntry* entry = entryOfLocked(containerId);
  if (entry == nullptr) return TLSTATUS_NOT_FOUND;
  update->reset(new (std::nothrow) korsdk::DeviceFirmwareUpdate(*entry));
  return *update ? TLSTATUS_SUCCESS : TLSTATUS_NO_MEMORY;
}
