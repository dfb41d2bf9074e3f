// The enumerator of the maker's pad controllers (family 7), found in either
// mode through the USB kit and opened through the DFU engine. One object
// serves the whole process.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/enumeration/deviceenumeratorinterface.h"
#include "sdk/enumeration/familyenumeratorimpl.h"

namespace korsdk {

class DrelkaEnumerator final : public DeviceEnumeratorInterface {
 public:
  static constexpr int32_t kFamilyId = 7;

  // Made on the first call from any thread and destroyed when the library
  // unloads.
  static DrelkaEnumerator& Instance();

  DrelkaEnumerator(const DrelkaEnumerator&) = delete;
  DrelkaEnumerator& operator=(const DrelkaEnumerator&) = delete;

  TLSTATUS EnumerateDevices() override;
  uint32_t GetDeviceCount() override;
  DeviceInfo GetDeviceInfo(uint32_t index) override;
  // Opens, among the pad controllers in application mode, the one whose
  // physical device id is the entry's container id (letter case aside).
  // TLSTATUS_NOT_FOUND when none is, as for a unit in DFU mode.
  DeviceObjResult CreateDeviceObj(uint32_t index) override;
  // Pad controllers have no channels: always TLSTATUS_NOT_POSSIBLE.
  DeviceObjResult CreateDeviceObjByChannelId(const std::u16string& channelId) override;
  FirmwareUpdateObjResult CreateFirmwareUpdateObj(uint32_t index) override;
  TLSTATUS EnablePnpNotification() override;
  void DisablePnpNotification() override;
  uint32_t GetPnpChangeCount() override;
  std::vector<int> PnpDescriptors() const override { return core_.PnpDescriptors(); }
  uint32_t ServicePnp() override { return core_.ServicePnp(); }

 private:
  DrelkaEnumerator() : core_(kFamilyId) {}
  ~DrelkaEnumerator() override = default;

  // Serialises enumeration, count, information and creation; the core's own
  // lock guards the notification, so the two are never held together.
  std::mutex enumeratorLock_;
  FamilyEnumeratorImpl core_;
};

}  // namespace korsdk
