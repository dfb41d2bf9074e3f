/*
 * Lists pad controllers through the shared family enumeration and turns a list entry into an open
 * device or a firmware update object. EnumerateDevices() must run first, since both creators take
 * an index into the list it leaves. The list comes from the USB kit while devices are opened by
 * the DFU engine, so CreateDeviceObj() matches the two by physical unit, not by position. One lock
 * covers the list and the creators; the notification calls go straight to the core.
 */
#include "sdk/factories/drelkaenumerator.h"

#include <new>
#include <string>
#include <utility>

#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"
#include "sdk/dfu/api/tldfuapi.h"
#include "sdk/factories/drelkadevice.h"
#include "sdk/factories/objfactory.h"
#include "sdk/firmwareupdate/dfuhandles.h"
#include "sdk/firmwareupdate/physicalunit.h"
#include "sdk/models/devicemodeldb.h"

namespace korsdk {

namespace {
constexpr const char* kCreate = "DrelkaEnumerator::CreateDeviceObj";
constexpr const char* kCreateUpdate = "DrelkaEnumerator::CreateFirmwareUpdateObj";

// An engine device that is closed again unless it is handed on.
struct OpenedDevice {
  // Zero stands for no device, both before an open and after release(), and makes the destructor
  // do nothing.
  uint32_t handle = 0;
  OpenedDevice() = default;
  OpenedDevice(const OpenedDevice&) = delete;
  OpenedDevice& operator=(const OpenedDevice&) = delete;
  ~OpenedDevice() {
    if (handle != 0) {
      TLDFU_CloseDevice(handle);
    }
  }
  uint32_t release() { return std::exchange(handle, 0u); }
};
}  // namespace

DrelkaEnumerator& DrelkaEnumerator::Instance() {
  static DrelkaEnumerator instance;
  return instance;
}

TLSTATUS DrelkaEnumerator::EnumerateDevices() {
  std::lock_guard lock(enumeratorLock_);
  // The core appends, so without this a second run would list each pad twice. A failed run
  // therefore does not bring back the earlier list either.
  core_.Clear();
  return core_.EnumerateDevices();
}

uint32_t DrelkaEnumerator::GetDeviceCount() {
  std::lock_guard lock(enumeratorLock_);
  return core_.GetDeviceCount();
}

DeviceInfo DrelkaEnumerator::GetDeviceInfo(uint32_t index) {
  std::lock_guard lock(enumeratorLock_);
  return core_.GetDeviceInfo(index);
}

DeviceObjResult DrelkaEnumerator::CreateDeviceObj(uint32_t index) {
  std::lock_guard lock(enumeratorLock_);
  // Points into the core's list, which the next enumeration clears; the lock held until return
  // keeps it valid.
  const DeviceEntry* entry = core_.Entry(index);
  if (entry == nullptr) {
    trace(globalTrace(), kTraceError, kCreate, "invalid deviceIndex={}", index);
    return {{}, TLSTATUS_INVALID_INDEX};
  }
  // Built for application mode whatever mode the entry was listed in, so a unit listed in DFU mode
  // is found only if it has since rebooted into its application.
  const std::string filter = utf16ToUtf8(
      DeviceModelDb::instance().BuildModelDeviceFilter(entry->modelId, DeviceModelDb::kModeApplication).text);
  trace(globalTrace(), kTraceInfo, kCreate, "enumerate device in application mode");
  DfuEnumerationHandle enumeration;
  uint32_t count = 0;
  if (TLSTATUS status = TLDFU_EnumerateUsbDfuDevices(filter.c_str(), enumeration.receive(), &count, 0, 0, 0);
      status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kCreate, "EnumerateUsbDfuDevices in application mode failed, st={:#x}", status);
    return {{}, status};
  }
  // The engine numbers only the devices that match this one model's filter, so entry 1 of the list
  // can be engine device 0. Each candidate is opened to read its physical id, and closed at the
  // end of its turn unless it is the match. One that cannot be opened or read is passed over, so
  // the unit wanted may still be found after it; if it was the unit wanted, the result is
  // TLSTATUS_NOT_FOUND.
  for (uint32_t device = 0; device < count; ++device) {
    OpenedDevice opened;
    if (TLSTATUS status = TLDFU_OpenDevice(enumeration.get(), device, &opened.handle, 0);
        status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kCreate, "OpenDevice in application mode failed, st={:#x}", status);
      continue;
    }
    std::string physicalId;
    if (TLSTATUS status = ReadPhysicalDeviceId(opened.handle, physicalId); status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kCreate,
            "GetDevicePropertyString(TLDfuDeviceProperty_PhysicalDeviceIdString) in application mode failed, "
            "st={:#x}",
            status);
      continue;
    }
    // An entry without a container id names no unit, so it opens none.
    if (!SamePhysicalUnit(physicalId, entry->containerId)) {
      trace(globalTrace(), kTraceInfo, kCreate, "Physical Unit {}!={}", physicalId, entry->containerId);
      continue;
    }
    // When the allocation fails no constructor runs, so the handle still belongs to the local
    // holder, which closes it on return.
    DeviceInterface* made = new (std::nothrow) DrelkaDevice(entry->modelId, opened.handle);
    if (made == nullptr) {
      return {{}, TLSTATUS_NO_MEMORY};
    }
    // The device closes the engine's device from now on.
    opened.release();
    return {ownObject(made), TLSTATUS_SUCCESS};
  }
  return {{}, TLSTATUS_NOT_FOUND};
}

// Touches no shared state, so it takes no lock.
DeviceObjResult DrelkaEnumerator::CreateDeviceObjByChannelId(const std::u16string& /*channelId*/) {
  return {{}, TLSTATUS_NOT_POSSIBLE};
}

FirmwareUpdateObjResult DrelkaEnumerator::CreateFirmwareUpdateObj(uint32_t index) {
  std::lock_guard lock(enumeratorLock_);
  const DeviceEntry* entry = core_.Entry(index);
  if (entry == nullptr) {
    trace(globalTrace(), kTraceError, kCreateUpdate, "invalid deviceIndex={}", index);
    return {{}, TLSTATUS_INVALID_INDEX};
  }
  FirmwareUpdateObjResult result;
  // No search by mode happens here, so an entry listed in DFU mode gets its update object too. The
  // object keeps its own copy of the entry and stays usable after the list is rebuilt.
  result.update = makeFirmwareUpdate(*entry);
  result.status = result.update ? TLSTATUS_SUCCESS : TLSTATUS_NO_MEMORY;
  return result;
}

// Taken without the enumerator lock, so a slow enumeration or open does not hold up the
// notification calls.
TLSTATUS DrelkaEnumerator::EnablePnpNotification() { return core_.EnablePnpNotification(); }

void DrelkaEnumerator::DisablePnpNotification() { core_.DisablePnpNotification(); }

uint32_t DrelkaEnumerator::GetPnpChangeCount() { return core_.GetPnpChangeCount(); }

}  // namespace korsdk
