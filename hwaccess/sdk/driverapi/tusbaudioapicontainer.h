// The process-wide list of loaded driver-API libraries, one per family. A
// family's library is loaded on its first request and kept until the
// container goes; a request that fails leaves nothing behind, so the next
// request tries again.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sdk/driverapi/driverapiregistry.h"
#include "sdk/driverapi/tusbaudioapihandle.h"

namespace korsdk {

struct DriverApiHandleResult {
  TUsbAudioApiHandlePtr handle;  // empty on failure
  uint32_t status = 0;
};

class TUsbAudioApiContainer {
 public:
  static constexpr uint32_t kSupportedMajorVersion = 5;

  // Made on first use with the registry file beside the module; destroyed at
  // unload.
  static TUsbAudioApiContainer& instance();

  explicit TUsbAudioApiContainer(DriverApiRegistry registry) : registry_(std::move(registry)) {}
  TUsbAudioApiContainer(const TUsbAudioApiContainer&) = delete;
  TUsbAudioApiContainer& operator=(const TUsbAudioApiContainer&) = delete;

  // The minor version a family asks for: family 5 needs 5.5, every other 5.0.
  static uint32_t ExpectedMinorVersion(int32_t familyId);

  // Runs wholly under the container's mutex, the load included, so that
  // concurrent first requests for a family load its library once.
  DriverApiHandleResult GetDriverApiHandle(int32_t familyId);

 private:
  DriverApiRegistry registry_;
  std::mutex mutex_;
  std::vector<TUsbAudioApiHandlePtr> handles_;
};

}  // namespace korsdk
