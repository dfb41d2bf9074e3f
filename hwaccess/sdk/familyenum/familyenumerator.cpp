/*
 * Keeps the list of one family's units and makes device and firmware update objects from its
 * entries. EnumerateDevices obtains the driver API handle, refreshes the driver API's list and
 * then fills core_; the creation methods look an entry up there and pass it to the factory. A
 * device also needs a handle opened through the driver API, while an update needs the entry alone.
 * The methods that callers use take enumeratorLock_ for their whole run, and the private helpers
 * rely on the lock being held already.
 */
#include "sdk/familyenum/familyenumerator.h"

#include <utility>

#include "sdk/base/trace.h"
#include "sdk/familyenum/containeridtext.h"
#include "sdk/familyenum/driverapidevicebycontainer.h"

namespace korsdk {

namespace {
constexpr const char* kEnumerate = "korsdk::FamilyEnumerator::EnumerateDevices";
constexpr const char* kRetrieve = "korsdk::FamilyEnumerator::RetrieveDriverApiHandle";
constexpr const char* kCreate = "korsdk::FamilyEnumerator::CreateDeviceObj";
constexpr const char* kCreateByChannel = "korsdk::FamilyEnumerator::CreateDeviceObjByChannelId";
constexpr const char* kCreateUpdate = "korsdk::FamilyEnumerator::CreateFirmwareUpdateObj";
}  // namespace

FamilyEnumerator::FamilyEnumerator(int32_t familyId, ObjFactoryInterface& factory, TUsbAudioApiContainer& container)
    : core_(familyId), factory_(factory), container_(container) {}

FamilyEnumerator::~FamilyEnumerator() = default;

TLSTATUS FamilyEnumerator::retrieveDriverApiHandle() {
  // A handle once obtained is kept for later runs, while a failed load leaves api_ empty and is
  // tried again by the next run.
  if (api_) {
    return TLSTATUS_SUCCESS;
  }
  DriverApiHandleResult result = container_.GetDriverApiHandle(core_.familyId());
  if (result.status != TLSTATUS_SUCCESS || !result.handle) {
    // A success status without a handle is turned into a failure; otherwise the caller would go on
    // and use an empty api_.
    const TLSTATUS status = result.status != TLSTATUS_SUCCESS ? result.status : TLSTATUS_FAILED;
    trace(globalTrace(), kTraceError, kRetrieve, "Load driver API Dll failed, st={:#x}", status);
    return status;
  }
  api_ = std::move(result.handle);
  return TLSTATUS_SUCCESS;
}

TLSTATUS FamilyEnumerator::EnumerateDevices() {
  const std::lock_guard lock(enumeratorLock_);
  // Comes first, so that a run that fails below leaves no entries of the previous run behind.
  core_.Clear();
  if (TLSTATUS status = retrieveDriverApiHandle(); status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kEnumerate, "RetrieveDriverApiHandle failed, st={:#x}", status);
    return status;
  }
  // The driver API refreshes its own list, which device objects are opened
  // from.
  const auto refresh = api_->api().TUSBAUDIO_EnumerateDevices;
  // A library that lacks the function fails the run with TLSTATUS_NOT_SUPPORTED, because devices
  // could not be opened from a list that was never refreshed.
  const TLSTATUS status = refresh != nullptr ? refresh() : TLSTATUS_NOT_SUPPORTED;
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kEnumerate, "TUSBAUDIO_EnumerateDevices failed, st={:#x}", status);
    return status;
  }
  return core_.EnumerateDevices();
}

uint32_t FamilyEnumerator::GetDeviceCount() {
  const std::lock_guard lock(enumeratorLock_);
  return core_.GetDeviceCount();
}

DeviceInfo FamilyEnumerator::GetDeviceInfo(uint32_t index) {
  const std::lock_guard lock(enumeratorLock_);
  return core_.GetDeviceInfo(index);
}

bool FamilyEnumerator::GetDeviceEntry(uint32_t index, DeviceEntry& entry) {
  const std::lock_guard lock(enumeratorLock_);
  const DeviceEntry* listed = core_.Entry(index);
  if (listed == nullptr) {
    return false;
  }
  // Copied while the lock is held, since the listed entry may go with the next run.
  entry = *listed;
  return true;
}

DeviceObjResult FamilyEnumerator::createDevice(TUsbAudioDeviceHandle&& holder, const DeviceEntry& entry) {
  DeviceObjResult result;
  // The open handle passes to the factory here and must not be used afterwards. A null device is
  // reported as TLSTATUS_NO_MEMORY.
  result.device = factory_.CreateDevice(std::move(holder), entry);
  result.status = result.device ? TLSTATUS_SUCCESS : TLSTATUS_NO_MEMORY;
  return result;
}

DeviceObjResult FamilyEnumerator::CreateDeviceObj(uint32_t index) {
  const std::lock_guard lock(enumeratorLock_);
  const DeviceEntry* entry = core_.Entry(index);
  if (entry == nullptr) {
    trace(globalTrace(), kTraceError, kCreate, "invalid deviceIndex={}", index);
    return {{}, TLSTATUS_INVALID_INDEX};
  }
  return openDeviceLocked(*entry);
}

DeviceObjResult FamilyEnumerator::openDeviceLocked(const DeviceEntry& entry) {
  // Entries are only listed after a run has obtained the handle, so an entry from core_ normally
  // comes with one.
  if (!api_) {
    return {{}, TLSTATUS_NOT_INITIALIZED};
  }
  DriverApiDeviceResult found = openDriverApiDeviceByContainerId(api_, entry.containerId);
  if (found.status != TLSTATUS_SUCCESS || !found.holder) {
    return {{}, TLSTATUS_NOT_FOUND};
  }
  return createDevice(std::move(*found.holder), entry);
}

// The result points into the list, so it may be used only while the caller still holds the lock.
// Letter case does not matter: {AB...} finds an entry stored as {ab...}.
const DeviceEntry* FamilyEnumerator::entryByContainerIdLocked(const std::string& containerId) const {
  if (containerId.empty()) {
    return nullptr;
  }
  for (uint32_t index = 0; index < core_.GetDeviceCount(); ++index) {
    const DeviceEntry* entry = core_.Entry(index);
    if (entry != nullptr && containerIdTextsMatch(entry->containerId, containerId)) {
      return entry;
    }
  }
  return nullptr;
}

// Unlike an index, the container id still names the same unit after the list was made again, for
// example when a new unit took a place in front of it.
DeviceObjResult FamilyEnumerator::CreateDeviceObjByContainerId(const std::string& containerId) {
  const std::lock_guard lock(enumeratorLock_);
  const DeviceEntry* entry = entryByContainerIdLocked(containerId);
  if (entry == nullptr) {
    return {{}, TLSTATUS_NOT_FOUND};
  }
  return openDeviceLocked(*entry);
}

FirmwareUpdateObjResult FamilyEnumerator::CreateFirmwareUpdateObjByContainerId(const std::string& containerId) {
  const std::lock_guard lock(enumeratorLock_);
  const DeviceEntry* entry = entryByContainerIdLocked(containerId);
  if (entry == nullptr) {
    return {{}, TLSTATUS_NOT_FOUND};
  }
  return createUpdateLocked(*entry);
}

DeviceObjResult FamilyEnumerator::CreateDeviceObjByChannelId(const std::u16string& channelId) {
  const std::lock_guard lock(enumeratorLock_);
  if (!api_) {
    return {{}, TLSTATUS_NOT_INITIALIZED};
  }
  // Goes the other way round than creation by index: the unit is opened first, and its container
  // id then leads to the entry.
  TUsbAudioDeviceHandle holder(api_);
  if (TLSTATUS status = holder.OpenByChannelIdString(channelId); status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kCreateByChannel, "OpenByChannelIdString failed, st={:#x}", status);
    return {{}, status};
  }
  std::string containerId;
  if (TLSTATUS status = holder.GetContainerIdUtf8(containerId); status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kCreateByChannel, "TUSBAUDIO_GetDeviceContainerIdString failed, st={:#x}",
          status);
    return {{}, status};
  }
  for (uint32_t index = 0; index < core_.GetDeviceCount(); ++index) {
    const DeviceEntry* entry = core_.Entry(index);
    if (containerIdTextsMatch(containerId, entry->containerId)) {
      // The handle that is already open is passed on, so the unit is not searched for or opened
      // again.
      return createDevice(std::move(holder), *entry);
    }
  }
  // The driver API knows the channel but the list has no such unit, as can happen when it arrived
  // after the last run. The handle opened above goes with this return.
  return {{}, TLSTATUS_NOT_FOUND};
}

FirmwareUpdateObjResult FamilyEnumerator::CreateFirmwareUpdateObj(uint32_t index) {
  const std::lock_guard lock(enumeratorLock_);
  const DeviceEntry* entry = core_.Entry(index);
  if (entry == nullptr) {
    trace(globalTrace(), kTraceError, kCreateUpdate, "invalid deviceIndex={}", index);
    return {{}, TLSTATUS_INVALID_INDEX};
  }
  return createUpdateLocked(*entry);
}

// No driver API handle is involved, so this also works for a unit in DFU mode, which cannot be
// opened as a device.
FirmwareUpdateObjResult FamilyEnumerator::createUpdateLocked(const DeviceEntry& entry) {
  FirmwareUpdateObjResult result;
  result.update = factory_.CreateFirmwareUpdate(entry);
  result.status = result.update ? TLSTATUS_SUCCESS : TLSTATUS_NO_MEMORY;
  return result;
}

}  // namespace korsdk
