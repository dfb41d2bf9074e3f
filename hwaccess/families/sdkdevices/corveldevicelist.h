#pragma once

#include <mutex>

#include "families/sdkdevices/sdkdevicelist.h"
#include "sdk/driverapi/tusbaudioapicontainer.h"
#include "sdk/enumeration/familyenumeratorimpl.h"

// The audio interfaces of the Corvel family (12): found on the bus by the
// family's filter texts in either mode, and opened through the family's
// driver API, whose own device order says nothing about the bus's, by their
// container id.
class CorvelDeviceList final : public SdkDeviceList {
public:
  static constexpr int32_t kFamilyId = 12;

  // The process's one list, made on first use from any thread; every USB DFU
  // family of the process lists the interfaces through it.
  static const std::shared_ptr<CorvelDeviceList>& shared();

  explicit CorvelDeviceList(korsdk::TUsbAudioApiContainer& drivers = korsdk::TUsbAudioApiContainer::instance())
      : drivers_(drivers) {}

  // The driver API is loaded on the first run and kept; without it the list
  // stays empty and its status is returned.
  TLSTATUS enumerate() override;
  uint32_t count() override;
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
  // The listed entry of the unit with this container id; the caller holds lock_.
  const korsdk::DeviceEntry* entryOfLocked(const std::string& containerId) const;

  korsdk::TUsbAudioApiContainer& drivers_;
  // Serialises the list and the driver calls; the notification has its own.
  std::mutex lock_;
  korsdk::FamilyEnumeratorImpl units_{kFamilyId};
  korsdk::TUsbAudioApiHandlePtr api_;
};
