/*
 * Runs one firmware download on the unit with a given container id, using an update object that
 * the shared device list makes and `updater_` holds. Start looks up the model, enumerates, gets
 * the object, puts the unit into update mode and begins the download. GetProgress, Wait and Finish
 * then work on that object and answer kResultNotAvailable while there is none. Finish ends the
 * download before the update and drops the object, so more work needs a new Start.
 */
#include "families/sdkdevices/sdkfirmwareupdater.h"

#include <optional>
#include <utility>

#include "hostinterfaces/resultcodes.h"
#include "sdk/base/trace.h"
#include "sdk/models/devicemodeldb.h"

using namespace Gearbay::Host;

namespace {
constexpr const char* kStart = "SdkFirmwareUpdater::Start";
constexpr const char* kFinish = "SdkFirmwareUpdater::Finish";
constexpr const char* kProgress = "SdkFirmwareUpdater::GetProgress";
}  // namespace

SdkFirmwareUpdater::SdkFirmwareUpdater(std::shared_ptr<SdkDeviceList> list, uint64_t typeId, std::string containerId)
    : list_(std::move(list)), typeId_(typeId), containerId_(std::move(containerId)) {}

// The two numberings cross over: section kind 1 is target type 2 and kind 2 is target type 1. Any
// other kind gives 0, which Start looks up in the model like the rest.
uint32_t SdkFirmwareUpdater::targetTypeOf(int32_t sectionKind) {
  switch (sectionKind) {
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return 0;
  }
}

int32_t SdkFirmwareUpdater::Start(const uint8_t* image, int32_t size, int32_t sectionKind, bool) {
  // Every failure below reaches the user only as "could not connect": the
  // trace keeps what actually failed.
  if (list_ == nullptr || image == nullptr || size <= 0) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kStart, "no image or no device list, size={}", size);
    return kResultSdkCallFailed;
  }
  const std::optional<korsdk::DeviceModelDb::ModelInfo> model = korsdk::DeviceModelDb::instance().FindModelInfo(typeId_);
  if (!model) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kStart, "no model {:#x}", typeId_);
    return kResultSdkCallFailed;
  }
  if (const TLSTATUS listed = list_->enumerate(); listed != TLSTATUS_SUCCESS) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kStart, "EnumerateDevices failed, st={:#x}", listed);
    return kResultSdkCallFailed;
  }
  if (list_->count() == 0) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kStart, "no unit present");
    return kResultSdkCallFailed;
  }
  // The earlier object goes before a new one is asked for, and its release joins its download
  // thread, so two downloads of this job never overlap.
  updater_.reset();
  const TLSTATUS made = list_->createFirmwareUpdate(containerId_, &updater_);
  // An absent unit counts as a failed call; any other refusal, or success without an object, means
  // that the SDK offers no update for it.
  if (made == TLSTATUS_NOT_FOUND) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kStart, "unit {} not present", containerId_);
    updater_.reset();
    return kResultSdkCallFailed;
  }
  if (made != TLSTATUS_SUCCESS || updater_ == nullptr) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kStart, "CreateFirmwareUpdate failed, st={:#x}", made);
    updater_.reset();
    return kResultUnsupported;
  }
  // The target is checked before BeginFirmwareUpdate, so a section the model lacks is refused
  // while the unit has not yet been asked to reboot.
  const uint32_t targetType = targetTypeOf(sectionKind);
  if (!model->FindTarget(targetType)) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kStart, "no target type {} in model {:#x}", targetType,
                  typeId_);
    return kResultSdkCallFailed;
  }
  TLSTATUS status = updater_->BeginFirmwareUpdate();
  if (status != TLSTATUS_SUCCESS) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kStart, "BeginFirmwareUpdate failed, st={:#x}", status);
    return kResultSdkCallFailed;
  }
  // Loaded in the format the model names for the target, with its checks:
  // a TL image's CRC at load, and its fit asked of the bootloader.
  status = updater_->StartDownloadFromBuffer(targetType, image, uint64_t(size), 0);
  if (status != TLSTATUS_SUCCESS) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kStart, "StartDownloadFromBuffer failed, st={:#x}",
                  status);
    return kResultSdkCallFailed;
  }
  // Success says only that the download has begun; its outcome comes through GetProgress.
  return kResultSuccess;
}

int32_t SdkFirmwareUpdater::GetProgress(int32_t* finished, int32_t* current, int32_t* total) {
  if (updater_ == nullptr) return kResultNotAvailable;
  korsdk::DownloadStatus status;
  // The byte counts are handed out before the state is judged, so a failed download still shows
  // how far it got.
  updater_->GetDownloadStatus(status);
  if (current != nullptr) *current = int32_t(status.bytesDownloaded);
  if (total != nullptr) *total = int32_t(status.totalBytes);
  if (status.state == korsdk::DownloadStatus::kFailed) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceError, kProgress, "download failed, st={:#x}", status.status);
    return status.status == TLSTATUS_NO_DEVICES ? kResultDriverInstalling : kResultSdkCallFailed;
  }
  // `finished` is set to 1 on success and otherwise left alone, so the caller must clear it
  // beforehand.
  if (finished != nullptr && status.state == korsdk::DownloadStatus::kSucceeded) *finished = 1;
  return kResultSuccess;
}

int32_t SdkFirmwareUpdater::Wait() {
  if (updater_ == nullptr) return kResultNotAvailable;
  updater_->EndDownload();
  return kResultSuccess;
}

int32_t SdkFirmwareUpdater::Finish() {
  if (updater_ == nullptr) return kResultNotAvailable;
  updater_->EndDownload();
  const TLSTATUS status = updater_->EndFirmwareUpdate();
  if (status != TLSTATUS_SUCCESS) {
    korsdk::trace(korsdk::globalTrace(), korsdk::kTraceWarning, kFinish,
                  "EndFirmwareUpdate answered st={:#x}; the unit's return decides", status);
  }
  updater_.reset();
  return kResultSuccess;
}
