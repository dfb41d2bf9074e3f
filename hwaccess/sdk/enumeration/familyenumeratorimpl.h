// The enumeration shared by the family enumerators: the present devices of
// one family, found through the USB kit by the family's device filter texts
// (application mode, then DFU mode, per model), one entry per device.
// Callers serialise the calls with their own enumerator lock.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/base/tlstatus.h"
#include "sdk/enumeration/deviceentry.h"

namespace korsdk {

// What callers outside the SDK see of one listed device.
struct DeviceInfo {
  int32_t familyId = 0;
  uint64_t modelId = 0;
  uint32_t mode = 0;
  bool firmwareUpdatable = false;

  bool operator==(const DeviceInfo&) const = default;
};

class FamilyEnumeratorImpl {
 public:
  explicit FamilyEnumeratorImpl(int32_t familyId) : familyId_(familyId) {}

  int32_t familyId() const { return familyId_; }

  // Appends the present devices to the entries (the caller clears them
  // first). A device whose identifiers cannot be read is skipped and traced,
  // so the devices after it are still listed; a filter the kit cannot read
  // or enumerate ends the run with its status.
  TLSTATUS EnumerateDevices();
  void Clear() { entries_.clear(); }

  uint32_t GetDeviceCount() const { return static_cast<uint32_t>(entries_.size()); }
  // Zeros for an index past the end.
  DeviceInfo GetDeviceInfo(uint32_t index) const;
  // Null for an index past the end.
  const DeviceEntry* Entry(uint32_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }

 private:
  const int32_t familyId_;
  std::vector<DeviceEntry> entries_;
};

}  // namespace korsdk
