/*
 * Hands out one shared driver-API handle per family. A request first searches the handles already
 * loaded; on a miss it gets the family's class id from the model database and has a new handle
 * load its library through the registry. The handle joins the list after its load has succeeded,
 * so a handle found by the search needs no further check.
 */
#include "sdk/driverapi/tusbaudioapicontainer.h"

#include "sdk/base/trace.h"
#include "sdk/models/devicemodeldb.h"

namespace korsdk {

namespace {
constexpr const char* kGetDriverApiHandle = "korsdk::TUsbAudioApiContainer::GetDriverApiHandle";
}  // namespace

TUsbAudioApiContainer& TUsbAudioApiContainer::instance() {
  // C++ initialises a function-local static once, even when several threads make the first call
  // together.
  static TUsbAudioApiContainer container(DriverApiRegistry::besideThisModule());
  return container;
}

uint32_t TUsbAudioApiContainer::ExpectedMinorVersion(int32_t familyId) { return familyId == 5 ? 5 : 0; }

DriverApiHandleResult TUsbAudioApiContainer::GetDriverApiHandle(int32_t familyId) {
  std::lock_guard lock(mutex_);
  for (const TUsbAudioApiHandlePtr& handle : handles_) {
    if (handle->familyId() == familyId) {
      return {handle, TLSTATUS_SUCCESS};
    }
  }
  std::u16string classId = DeviceModelDb::instance().GetDriverApiGuid(familyId);
  if (classId.empty()) {
    trace(globalTrace(), kTraceError, kGetDriverApiHandle, "No guid for FamilyId {} found", familyId);
    return {nullptr, TLSTATUS_FAILED};
  }
  auto handle = std::make_shared<TUsbAudioApiHandle>(familyId, std::move(classId));
  uint32_t status = handle->Load(registry_, kSupportedMajorVersion, ExpectedMinorVersion(familyId));
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kGetDriverApiHandle, "Load driver API Dll failed, st={:#x}", status);
    return {nullptr, status};
  }
  handles_.push_back(handle);
  // The list already holds its own reference, so the local one can be moved out.
  return {std::move(handle), TLSTATUS_SUCCESS};
}

}  // namespace korsdk
