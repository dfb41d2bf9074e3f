/*
 * Loads a family's driver library at most once per wrapper: later calls return success without
 * touching the registry or comparing versions again.
 */
#include "sdk/driverapi/tusbaudioapihandle.h"

#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"

namespace korsdk {

uint32_t TUsbAudioApiHandle::Load(const DriverApiRegistry& registry, uint32_t expectedMajor,
                                  uint32_t expectedMinor) {
  if (loaded_) {
    return TLSTATUS_SUCCESS;
  }
  uint32_t status = dll_.LoadByGUID(registry, classId_, expectedMajor, expectedMinor);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, "korsdk::TUsbAudioApiHandle::Load",
          "Load driver API Dll failed guid={} expectedMajorApiVersion={} expectedMinorApiVersion={}, st={:#x}",
          utf16ToUtf8(classId_), expectedMajor, expectedMinor, status);
    return status;
  }
  // Set only on status 0, so isLoaded() stays false after any other answer, a version mismatch
  // included.
  loaded_ = true;
  return TLSTATUS_SUCCESS;
}

}  // namespace korsdk
