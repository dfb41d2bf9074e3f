// Progress of a firmware update, reported by the device from the updater's
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Gearbay::Host {

struct FirmwareProgress {
  int32_t phase = 0;
  int32_t stepCount = 0;
  int32_t stepIndex = 0;
  char stepName[64] = {};
  float progress = 0.0f;
};
static_assert(sizeof(FirmwareProgress) == 80);
static_assert(offsetof(FirmwareProgress, stepIndex) == 8);
static_assert(offsetof(FirmwareProgress, stepName) == 12);
static_assert(offsetof(FirmwareProgress, progress) == 76);

// Implemented by the host's update task and handed to the device for one
// update. Any thread may call it; the record of updateProgress may be reused
// by the caller as soon as the call returns.
class FirmwareProgressInterface {
 public:
  virtual void beginUpdate() = 0;                                 // 0
  virtual void updateProgress(const FirmwareProgress* progress) = 0;  // 1
  virtual void endUpdate(int32_t result) = 0;                     // 2

 protected:
  ~FirmwareProgressInterface() = default;
};

}  // namespace Gearbay::Host
