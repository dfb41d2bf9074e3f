// The enumerator of the maker's USB audio interfaces (family 12). One object
// serves the whole process: every USB DFU family of the plug-in, and later
// the registry, reach the same one through Instance().
//
// The driver-API view of the devices is not part of this build, so a run
// finds no device; the list, the notification state and the change count
// are kept as the driver-backed enumerator keeps them.
#pragma once

#include <cstdint>
#include <mutex>

#include "sdk/enumeration/deviceenumeratorinterface.h"

namespace korsdk {

class CorvelEnumerator final : public DeviceEnumeratorInterface {
 public:
  static constexpr int32_t kFamilyId = 12;

  // Made on the first call from any thread (concurrent first calls wait for
  // the one that constructs it) and destroyed when the library unloads.
  static CorvelEnumerator& Instance();

  CorvelEnumerator(const CorvelEnumerator&) = delete;
  CorvelEnumerator& operator=(const CorvelEnumerator&) = delete;

  int32_t GetFamilyId() const { return kFamilyId; }

  TLSTATUS EnumerateDevices() override;
  uint32_t GetDeviceCount() override;
  TLSTATUS EnablePnpNotification() override;
  void DisablePnpNotification() override;
  uint32_t GetPnpChangeCount() override;

 private:
  CorvelEnumerator() = default;
  ~CorvelEnumerator() override = default;

  // Serialises enumeration and the device list.
  std::mutex enumeratorLock_;
  uint32_t deviceCount_ = 0;
  // Guards the change count; never held together with the enumerator lock.
  std::mutex notificationLock_;
  uint32_t changeCount_ = 0;
};

}  // namespace korsdk
