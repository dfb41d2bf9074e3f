// The enumerator of the maker's pad controllers (family 7), found in either
// mode through the USB kit. One object serves the whole process.
#pragma once

#include <cstdint>
#include <mutex>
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
  // Zeros for an index past the end.
  DeviceInfo GetDeviceInfo(uint32_t index);
  TLSTATUS EnablePnpNotification() override;
  void DisablePnpNotification() override;
  uint32_t GetPnpChangeCount() override;
  // What the main loop polls, and what it calls when one is readable.
  std::vector<int> PnpDescriptors() const { return core_.PnpDescriptors(); }
  uint32_t ServicePnp() { return core_.ServicePnp(); }

 private:
  DrelkaEnumerator() : core_(kFamilyId) {}
  ~DrelkaEnumerator() override = default;

  // Serialises enumeration, count and information; the core's own lock
  // guards the notification, so the two are never held together.
  std::mutex enumeratorLock_;
  FamilyEnumeratorImpl core_;
};

}  // namespace korsdk
