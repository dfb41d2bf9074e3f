#pragma once

#include "families/sdkdevices/sdkdevicelist.h"
#include "sdk/driverapi/tusbaudioapicontainer.h"
#include "sdk/factories/driverapienumerators.h"

// The audio interfaces of the Corvel family (12), as the family's driver-API
// enumerator finds them: on the bus by the family's filter texts in either
// mode, opened through the family's driver API by their container id. The
// list has an enumerator of its own, so arming or disarming its notification
// never touches another user's.
class CorvelDeviceList final : public SdkDeviceList {
public:
  static constexpr int32_t kFamilyId = korsdk::CorvelEnumerator::kFamilyId;

  // The process's one list, made on first use from any thread; every USB DFU
  // family of the process lists the interfaces through it.
  static const std::shared_ptr<CorvelDeviceList>& shared();

  explicit CorvelDeviceList(korsdk::TUsbAudioApiContainer& drivers = korsdk::TUsbAudioApiContainer::instance())
      : units_(drivers) {}

  // The driver API is loaded on the first run and kept; without it the list
  // stays empty and its status is returned.
  TLSTATUS enumerate() override { return units_.EnumerateDevices(); }
  uint32_t count() override { return units_.GetDeviceCount(); }
  bool unit(uint32_t index, SdkListedUnit* unit) override;
  // TLSTATUS_INVALID_INDEX past the end, TLSTATUS_NOT_FOUND for a unit the
  // driver does not show (one in its bootloader).
  TLSTATUS createDevice(uint32_t index, std::unique_ptr<korsdk::UsbAudioDevice>* device) override;
  TLSTATUS createFirmwareUpdate(uint32_t index,
                                std::unique_ptr<korsdk::DeviceFirmwareUpdateInterface>* update) override;

  TLSTATUS enableNotification() override { return units_.EnablePnpNotification(); }
  void disableNotification() override { units_.DisablePnpNotification(); }
  uint32_t changeCount() override { return units_.GetPnpChangeCount(); }
  void serviceNotifications() override { units_.ServicePnp(); }

private:
  // Serialises the list and the driver calls under its own lock.
  korsdk::CorvelEnumerator units_;
};
