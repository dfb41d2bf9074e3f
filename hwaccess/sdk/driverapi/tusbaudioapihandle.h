// A family's driver-API library, shared by the container, the family's
// enumerator and every device object of the family through shared owners.
// The library is freed when the last owner lets go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/driverapi/tusbaudioapidll.h"

namespace korsdk {

class TUsbAudioApiHandle {
 public:
  TUsbAudioApiHandle(int32_t familyId, std::u16string classId) : familyId_(familyId), classId_(std::move(classId)) {}
  TUsbAudioApiHandle(const TUsbAudioApiHandle&) = delete;
  TUsbAudioApiHandle& operator=(const TUsbAudioApiHandle&) = delete;

  // Loads the library through the registry unless this wrapper loaded it
  // already; the status of LoadByGUID.
  uint32_t Load(const DriverApiRegistry& registry, uint32_t expectedMajor, uint32_t expectedMinor);

  int32_t familyId() const { return familyId_; }
  const std::u16string& classId() const { return classId_; }
  bool isLoaded() const { return loaded_; }
  const TUsbAudioApiDll& dll() const { return dll_; }
  const TUsbAudioApiTable& api() const { return dll_.api(); }

 private:
  int32_t familyId_;
  std::u16string classId_;
  bool loaded_ = false;
  TUsbAudioApiDll dll_;
};

using TUsbAudioApiHandlePtr = std::shared_ptr<TUsbAudioApiHandle>;

}  // namespace korsdk
