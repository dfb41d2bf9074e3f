// The enumerator of a family whose devices run under the USB-audio driver.
// The list comes from the USB kit (one entry per device, in either mode);
// a device object is opened through the driver API on the device whose
// container id matches the entry's, since the driver API's own order says
// nothing about the list's.
//
// Every operation but the notification runs under the enumerator lock; the
// notification has the core's own lock, so arrival reports never wait for a
// running enumeration.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/driverapi/tusbaudioapicontainer.h"
#include "sdk/enumeration/deviceenumeratorinterface.h"
#include "sdk/enumeration/familyenumeratorimpl.h"
#include "sdk/familyenum/objfactoryinterface.h"

namespace korsdk {

class FamilyEnumerator : public DeviceEnumeratorInterface {
 public:
  // Loads nothing: the driver API is first touched by EnumerateDevices.
  FamilyEnumerator(int32_t familyId, ObjFactoryInterface& factory, TUsbAudioApiContainer& container);
  FamilyEnumerator(const FamilyEnumerator&) = delete;
  FamilyEnumerator& operator=(const FamilyEnumerator&) = delete;
  ~FamilyEnumerator() override;

  int32_t GetFamilyId() const { return core_.familyId(); }

  // Empties the list, then fills it. The family's driver-API library is
  // taken on the first success and kept; a failed load is tried again by the
  // next run, and leaves the list empty.
  TLSTATUS EnumerateDevices() override;
  uint32_t GetDeviceCount() override;
  DeviceInfo GetDeviceInfo(uint32_t index) override;
  bool GetDeviceEntry(uint32_t index, DeviceEntry& entry) override;
  // TLSTATUS_INVALID_INDEX past the end of the list (before any enumeration
  // too); TLSTATUS_NOT_FOUND when the driver API shows no device of the
  // entry's unit, as for one in DFU mode.
  DeviceObjResult CreateDeviceObj(uint32_t index) override;
  // TLSTATUS_NOT_INITIALIZED before the first successful enumeration.
  DeviceObjResult CreateDeviceObjByChannelId(const std::u16string& channelId) override;
  // Needs no driver API: the update finds its unit again by the entry.
  FirmwareUpdateObjResult CreateFirmwareUpdateObj(uint32_t index) override;
  // The same two for the listed entry with this container id (letter case
  // aside), looked up and made in one hold of the list, so that a new
  // enumeration by another user never puts another unit in its place.
  // TLSTATUS_NOT_FOUND when no listed entry has it; an empty id names none.
  DeviceObjResult CreateDeviceObjByContainerId(const std::string& containerId);
  FirmwareUpdateObjResult CreateFirmwareUpdateObjByContainerId(const std::string& containerId);
  TLSTATUS EnablePnpNotification() override { return core_.EnablePnpNotification(); }
  void DisablePnpNotification() override { core_.DisablePnpNotification(); }
  uint32_t GetPnpChangeCount() override { return core_.GetPnpChangeCount(); }
  std::vector<int> PnpDescriptors() const override { return core_.PnpDescriptors(); }
  uint32_t ServicePnp() override { return core_.ServicePnp(); }

 private:
  TLSTATUS retrieveDriverApiHandle();
  DeviceObjResult createDevice(TUsbAudioDeviceHandle&& holder, const DeviceEntry& entry);
  // The caller holds enumeratorLock_.
  const DeviceEntry* entryByContainerIdLocked(const std::string& containerId) const;
  DeviceObjResult openDeviceLocked(const DeviceEntry& entry);
  FirmwareUpdateObjResult createUpdateLocked(const DeviceEntry& entry);

  std::mutex enumeratorLock_;
  FamilyEnumeratorImpl core_;
  ObjFactoryInterface& factory_;
  TUsbAudioApiContainer& container_;
  // Released before the core goes (members die in reverse order).
  TUsbAudioApiHandlePtr api_;
};

}  // namespace korsdk
