/*
 * Turns the enumerator's entries and result objects into the list's own types. A caller walks
 * unit() by index and passes the container id found there to createDevice() or
 * createFirmwareUpdate(), which clear the output first, so that a failure leaves it empty.
 */
#include "families/sdkdevices/corveldevicelist.h"

#include <utility>

#include "sdk/firmwareupdate/devicefirmwareupdateinterface.h"
#include "sdk/models/devicemodeldb.h"

// The language initialises a local static once even when several threads arrive together, so all
// callers get the same list.
const std::shared_ptr<CorvelDeviceList>& CorvelDeviceList::shared() {
  static const std::shared_ptr<CorvelDeviceList> list = std::make_shared<CorvelDeviceList>();
  return list;
}

// An index without an entry gives false and leaves the caller's unit untouched.
bool CorvelDeviceList::unit(uint32_t index, SdkListedUnit* unit) {
  korsdk::DeviceEntry entry;
  if (unit == nullptr || !units_.GetDeviceEntry(index, entry)) return false;
  unit->typeId = entry.modelId;
  unit->inBootloader = entry.mode == korsdk::DeviceModelDb::kModeDfu;
  unit->containerId = std::move(entry.containerId);
  return true;
}

TLSTATUS CorvelDeviceList::createDevice(const std::string& containerId,
                                        std::unique_ptr<korsdk::UsbAudioDevice>* device) {
  if (device == nullptr) return TLSTATUS_INVALID_PARAMETER;
  device->reset();
  korsdk::DeviceObjResult made = units_.CreateDeviceObjByContainerId(containerId);
  if (made.status != TLSTATUS_SUCCESS) return made.status;
  // The enumerator's factory makes only the family's device class.
  auto* audioDevice = dynamic_cast<korsdk::UsbAudioDevice*>(made.device.get());
  if (audioDevice == nullptr) return TLSTATUS_FAILED;
  // Ownership is given up only after the cast has succeeded; until then made still destroys the
  // object on an early return.
  made.device.release();
  device->reset(audioDevice);
  return TLSTATUS_SUCCESS;
}

TLSTATUS CorvelDeviceList::createFirmwareUpdate(const std::string& containerId,
                                                std::unique_ptr<korsdk::DeviceFirmwareUpdateInterface>* update) {
  if (update == nullptr) return TLSTATUS_INVALID_PARAMETER;
  update->reset();
  korsdk::FirmwareUpdateObjResult made = units_.CreateFirmwareUpdateObjByContainerId(containerId);
  if (made.status != TLSTATUS_SUCCESS) return made.status;
  update->reset(made.update.release());
  return TLSTATUS_SUCCESS;
}
