#pragma once

#include "families/sdkdevices/sdkdevicelist.h"
#include "sdk/factories/driverapienumerators.h"

// The audio interfaces of the Corvel family (12), as the family's driver-API
// enumerator lists them: on the bus by the family's filter texts in either
// mode, opened through the family's driver API by their container id. The
// list keeps nothing of its own; every call goes to the enumerator, which
// serialises them under its lock.
class CorvelDeviceList final : public SdkDeviceList {
public:
  static constexpr int32_t kFamilyId = korsdk::CorvelEnumerator::kFamilyId;

  // The process's one list, made on first use from any thread: a view over
  // the registry's enumerator of the family, the object every user of the
  // family in the process shares.
  static const std::shared_ptr<CorvelDeviceList>& shared();

  // Tests view an enumerator of their own over a driver container of their
  // choosing; the caller keeps it alive as long as the list.
  explicit CorvelDeviceList(korsdk::FamilyEnumerator& units = korsdk::CorvelEnumerator::Instance()) : units_(units) {}

  // The enumerator the list is a view over.
  korsdk::FamilyEnumerator& enumerator() { return units_; }

  // The driver API is loaded on the first run and kept; without it the list
  // stays empty and its status is returned.
  TLSTATUS enumerate() override { return units_.EnumerateDevices(); }
  uint32_t count() override { return units_.GetDeviceCount(); }
  bool unit(uint32_t index, SdkListedUnit* unit) override;
  // TLSTATUS_NOT_FOUND as well for a unit the driver does not show (one in
  // its bootloader).
  TLSTATUS createDevice(const std::string& containerId, std::unique_ptr<korsdk::UsbAudioDevice>* device) override;
  TLSTATUS createFirmwareUpdate(const std::string& containerId,
                                std::unique_ptr<korsdk::DeviceFirmwareUpdateInterface>* update) override;

  TLSTATUS enableNotification() override { return units_.EnablePnpNotification(); }
  void disableNotification() override { units_.DisablePnpNotification(); }
  uint32_t changeCount() override { return units_.GetPnpChangeCount(); }
  void serviceNotifications() override { units_.ServicePnp(); }

private:
  korsdk::FamilyEnumerator& units_;
};
