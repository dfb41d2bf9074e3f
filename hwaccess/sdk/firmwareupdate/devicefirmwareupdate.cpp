/*
 * Takes one listed unit through a firmware update: reboot into the bootloader, load an image,
 * write it on a worker thread, reboot into the application. The expected order is
 * BeginFirmwareUpdate, one of the Start calls, GetDownloadStatus as often as wanted, EndDownload,
 * then EndFirmwareUpdate. The calls that change the update run under objectLock_, while progress
 * passes between worker and callers under statusLock_, so it can be polled at any stage. A third
 * lock guards the stop flag with which the destructor wakes the worker. The worker opens the
 * DFU-mode device and leaves it open for the final reboot.
 */
#include "sdk/firmwareupdate/devicefirmwareupdate.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "sdk/base/sdkclock.h"
#include "sdk/base/trace.h"
#include "sdk/base/utf16.h"
#include "sdk/dfu/api/tldfuapi.h"
#include "sdk/firmwareupdate/physicalunit.h"
#include "sdk/images/tldeviceconfigurationbuilder.h"

namespace korsdk {
namespace {

constexpr const char* kBegin = "DeviceFirmwareUpdate::BeginFirmwareUpdate";
constexpr const char* kFromFile = "DeviceFirmwareUpdate::StartDownloadFromFile";
constexpr const char* kFromBuffer = "DeviceFirmwareUpdate::StartDownloadFromBuffer";
constexpr const char* kSerial = "DeviceFirmwareUpdate::StartSerialNumberDownload";
constexpr const char* kStartImpl = "DeviceFirmwareUpdate::StartImpl";
constexpr const char* kThread = "DeviceFirmwareUpdate::ThreadRoutine";
constexpr const char* kDoUpgrade = "DeviceFirmwareUpdate::DoUpgrade";
constexpr const char* kEndDownload = "DeviceFirmwareUpdate::EndDownload";
constexpr const char* kEnd = "DeviceFirmwareUpdate::EndFirmwareUpdate";

// With these two values the search for the application-mode device may wait about 50 x 100 ms = 5
// s.
constexpr uint32_t kAppModeRetries = 50;
constexpr uint32_t kAppModeRetryDelayMs = 100;

std::string modelFilter(uint64_t modelId, uint32_t mode) {
  return utf16ToUtf8(DeviceModelDb::instance().BuildModelDeviceFilter(modelId, mode).text);
}

// The caller's raw flag wins over the format the model gives for the target; without it, any
// format but the TL one is loaded as raw binary.
uint32_t imageTypeFor(const DeviceModelDb::FirmwareTarget& target, uint32_t flags) {
  if ((flags & DeviceFirmwareUpdateInterface::kForceRawImage) != 0) {
    return TLDfuImageType_RawBinary;
  }
  return target.imageFormat == DeviceModelDb::kImageFormatTl ? TLDfuImageType_TlBinary : TLDfuImageType_RawBinary;
}

// The CRC check is asked for with TL images alone; a raw binary is loaded with no flags.
uint32_t loadFlagsFor(uint32_t imageType) {
  return imageType == TLDfuImageType_TlBinary ? TLDFU_IMAGE_FLAG_VERIFY_CRC : 0u;
}

}  // namespace

DeviceFirmwareUpdate::DeviceFirmwareUpdate(DeviceEntry entry) : entry_(std::move(entry)) {}

// The flag is set under stopLock_ so that a worker about to sleep in pause() cannot miss the
// wake-up between testing the flag and waiting. The join must come before the members die, since
// the worker uses them, and destroying a std::thread that is still joinable would end the program.
// A worker that has already returned is joinable too until EndDownload joins it.
DeviceFirmwareUpdate::~DeviceFirmwareUpdate() {
  {
    std::lock_guard<std::mutex> lock(stopLock_);
    stopping_ = true;
  }
  stopChanged_.notify_all();
  if (worker_.joinable()) {
    worker_.join();
  }
}

// Returns as soon as the reboot request is accepted, without waiting for the unit to come back;
// that wait belongs to the worker, in doUpgrade(). A unit listed in DFU mode needs no reboot, so
// the call succeeds at once.
TLSTATUS DeviceFirmwareUpdate::BeginFirmwareUpdate() {
  std::lock_guard<std::mutex> lock(objectLock_);
  if (threadStarted_) {
    trace(globalTrace(), kTraceError, kBegin, "thread already started");
    return TLSTATUS_ALREADY_DONE;
  }
  if (entry_.mode == DeviceModelDb::kModeDfu) {
    trace(globalTrace(), kTraceInfo, kBegin, "device already in bootloader mode");
    return TLSTATUS_SUCCESS;
  }

  trace(globalTrace(), kTraceInfo, kBegin, "enumerate device in bootloader mode");
  {
    // Looks once, without retries, for devices of this model already in bootloader mode. The
    // worker later insists on exactly one such device, so with another present the reboot would
    // only lead to a refused download; it is better to stop while the unit still runs its
    // application. The scope ends this enumeration's handle before the next one begins.
    DfuEnumerationHandle enumeration;
    uint32_t count = 0;
    const std::string filter = modelFilter(entry_.modelId, DeviceModelDb::kModeDfu);
    const TLSTATUS status = TLDFU_EnumerateUsbDfuDevices(filter.c_str(), enumeration.receive(), &count, 0, 0, 0);
    if (status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kBegin, "EnumerateUsbDfuDevices in DFU mode failed, st={:#x}", status);
      return status;
    }
    if (count > 0) {
      trace(globalTrace(), kTraceError, kBegin, "other devices in bootloader mode exist");
      return TLSTATUS_NOT_ALLOWED;
    }
  }

  trace(globalTrace(), kTraceInfo, kBegin, "enumerate device in application mode");
  DfuEnumerationHandle enumeration;
  uint32_t count = 0;
  const std::string filter = modelFilter(entry_.modelId, DeviceModelDb::kModeApplication);
  TLSTATUS status = TLDFU_EnumerateUsbDfuDevices(filter.c_str(), enumeration.receive(), &count, kAppModeRetries,
                                                 kAppModeRetryDelayMs, 0);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kBegin, "EnumerateUsbDfuDevices in APP mode failed, st={:#x}", status);
    return status;
  }
  // A device that cannot be opened or identified is passed over, so one bad unit does not hide the
  // wanted one. With three listed, where the first fails to open and the second is another unit,
  // the third is still compared and rebooted. If none matches, the result is TLSTATUS_NOT_FOUND,
  // whatever errors came before.
  for (uint32_t index = 0; index < count; ++index) {
    DfuDeviceHandle device;
    status = TLDFU_OpenDevice(enumeration.get(), index, device.receive(), 0);
    if (status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kBegin, "OpenDevice in APP mode failed, st={:#x}", status);
      continue;
    }
    std::string physicalId;
    status = ReadPhysicalDeviceId(device.get(), physicalId);
    if (status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kBegin,
            "GetDevicePropertyString(TLDfuDeviceProperty_PhysicalDeviceIdString) in APP mode failed, st={:#x}",
            status);
      continue;
    }
    // Two units of one model pass the same filter, so the physical id decides which of them is
    // rebooted.
    if (!SamePhysicalUnit(physicalId, entry_.containerId)) {
      trace(globalTrace(), kTraceInfo, kBegin, "Physical Unit {}!={}", physicalId, entry_.containerId);
      continue;
    }
    status = TLDFU_RebootDevice(device.get(), TLDfuRunMode_Bootloader, 0);
    // TLSTATUS_ALREADY_DONE counts as success here. Any other failure ends the search, because the
    // right unit has been found and the remaining entries cannot help.
    if (status != TLSTATUS_SUCCESS && status != TLSTATUS_ALREADY_DONE) {
      trace(globalTrace(), kTraceError, kBegin, "RebootDevice (into BL) failed, st={:#x}", status);
      return status;
    }
    return TLSTATUS_SUCCESS;
  }
  return TLSTATUS_NOT_FOUND;
}

// Writes `target` on success alone; after a failure it holds what the caller put there. The name
// passed in `function` makes the trace show which public call asked.
TLSTATUS DeviceFirmwareUpdate::findTarget(const char* function, uint32_t targetTypeId,
                                          DeviceModelDb::FirmwareTarget& target) const {
  const std::optional<DeviceModelDb::ModelInfo> model = DeviceModelDb::instance().FindModelInfo(entry_.modelId);
  if (!model) {
    trace(globalTrace(), kTraceError, function, "model info not found ({:#x})", entry_.modelId);
    return TLSTATUS_INVALID_DEVICE_CONFIG;
  }
  const std::optional<DeviceModelDb::FirmwareTarget> found = model->FindTarget(targetTypeId);
  if (!found) {
    if (targetTypeId == static_cast<uint32_t>(DfuImageTargetTypeId::SerialNo)) {
      trace(globalTrace(), kTraceError, function, "model info not found ({:#x} targetTypeId=DfuImageTargetTypeId::SerialNo)",
            entry_.modelId);
    } else {
      trace(globalTrace(), kTraceError, function, "model info not found ({:#x} targetTypeId={})", entry_.modelId,
            targetTypeId);
    }
    return TLSTATUS_INVALID_DEVICE_CONFIG;
  }
  target = *found;
  return TLSTATUS_SUCCESS;
}

TLSTATUS DeviceFirmwareUpdate::StartDownloadFromFile(uint32_t targetTypeId, const char16_t* imageFilePath,
                                                     uint32_t flags) {
  std::lock_guard<std::mutex> lock(objectLock_);
  // The flag stays set after the worker has finished, until EndDownload joins it. A second start
  // is therefore refused even when the first download is over, and image_ is not replaced under a
  // running worker.
  if (threadStarted_) {
    trace(globalTrace(), kTraceError, kFromFile, "thread already started");
    return TLSTATUS_ALREADY_DONE;
  }
  DeviceModelDb::FirmwareTarget target{};
  TLSTATUS status = findTarget(kFromFile, targetTypeId, target);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  // The target is looked up before loading because its format decides how the file is read: a TL
  // target with kForceRawImage set is loaded as raw binary and without the CRC check.
  const uint32_t imageType = imageTypeFor(target, flags);
  status = TLDFU_LoadFirmwareImageFromFile(imageFilePath, imageType, image_.receive(), loadFlagsFor(imageType));
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kFromFile, "LoadFirmwareImageFromFile('{}') failed, st={:#x}",
          imageFilePath != nullptr ? utf16ToUtf8(imageFilePath) : std::string(), status);
    return status;
  }
  return startImpl(targetTypeId);
}

// Follows the same steps as the file variant, with the image taken from memory; a failed lookup or
// load returns before any worker exists, so the download status is left as it was.
TLSTATUS DeviceFirmwareUpdate::StartDownloadFromBuffer(uint32_t targetTypeId, const uint8_t* image, uint64_t length,
                                                       uint32_t flags) {
  std::lock_guard<std::mutex> lock(objectLock_);
  if (threadStarted_) {
    trace(globalTrace(), kTraceError, kFromBuffer, "thread already started");
    return TLSTATUS_ALREADY_DONE;
  }
  DeviceModelDb::FirmwareTarget target{};
  TLSTATUS status = findTarget(kFromBuffer, targetTypeId, target);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  const uint32_t imageType = imageTypeFor(target, flags);
  status = TLDFU_LoadFirmwareFromBuffer(image, length, imageType, image_.receive(), loadFlagsFor(imageType));
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kFromBuffer, "LoadFirmwareFromBuffer() failed, st={:#x}", status);
    return status;
  }
  return startImpl(targetTypeId);
}

// The serial number travels as an ordinary image: a small device configuration is built in memory,
// loaded as a TL binary and downloaded to the model's SerialNo target by the same worker as
// firmware.
TLSTATUS DeviceFirmwareUpdate::StartSerialNumberDownload(const char* serialNumber) {
  std::lock_guard<std::mutex> lock(objectLock_);
  if (threadStarted_) {
    trace(globalTrace(), kTraceError, kSerial, "thread already started");
    return TLSTATUS_ALREADY_DONE;
  }
  constexpr auto kSerialTarget = static_cast<uint32_t>(DfuImageTargetTypeId::SerialNo);
  DeviceModelDb::FirmwareTarget target{};
  TLSTATUS status = findTarget(kSerial, kSerialTarget, target);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  // A null pointer becomes an empty text, since building a std::string from null is undefined;
  // whether an empty serial number is acceptable is left to the builder.
  const std::string narrow = serialNumber != nullptr ? serialNumber : "";
  const std::u16string wide = widenLatin1(narrow);
  std::vector<uint8_t> config;
  // The builder takes a one-byte target id, so only the low byte is passed: 0x0102 would go in as
  // 0x02.
  status = tldfu::TLBuildSerialNumberDeviceConfig(config, static_cast<uint8_t>(target.dfuTargetId & 0xFF), wide.c_str());
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kSerial, "TLBuildSerialNumberDeviceConfig('{}') failed, st={:#x}", narrow,
          status);
    return status;
  }
  status = TLDFU_LoadFirmwareFromBuffer(config.data(), config.size(), TLDfuImageType_TlBinary, image_.receive(), 1);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kSerial, "LoadFirmwareFromBuffer() failed, st={:#x}", status);
    return status;
  }
  return startImpl(kSerialTarget);
}

// The caller holds objectLock_ and has already loaded image_. A target that cannot be found is
// reported here as TLSTATUS_NOT_FOUND, not with the code findTarget() gave.
TLSTATUS DeviceFirmwareUpdate::startImpl(uint32_t targetTypeId) {
  DeviceModelDb::FirmwareTarget target{};
  if (findTarget(kStartImpl, targetTypeId, target) != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kStartImpl, "LookupTargetInfo failed, st={:#x}", TLSTATUS_NOT_FOUND);
    return TLSTATUS_NOT_FOUND;
  }
  {
    // The status is reset before the thread is created. Done afterwards, it could overwrite the
    // result of a worker that failed quickly, and the worker could read target_ before it was
    // filled.
    std::lock_guard<std::mutex> lock(statusLock_);
    target_ = target;
    state_ = DownloadStatus::kRunning;
    status_ = TLSTATUS_SUCCESS;
    bytesDownloaded_ = 0;
    totalBytes_ = 0;
  }
  // Only EndDownload clears the flag, after joining, so a running worker is
  // never replaced here.
  try {
    worker_ = std::thread([this] { threadRoutine(); });
  } catch (const std::system_error&) {
    trace(globalTrace(), kTraceError, kStartImpl, "CreateThread failed, st={:#x}", TLSTATUS_NO_RESOURCES);
    // No worker will ever report for this attempt, so the running state set above has to be taken
    // back; threadStarted_ is still false, and a later start is allowed.
    setStatus(DownloadStatus::kIdle, TLSTATUS_SUCCESS);
    return TLSTATUS_NO_RESOURCES;
  }
  threadStarted_ = true;
  trace(globalTrace(), kTraceInfo, kStartImpl, "thread started");
  return TLSTATUS_SUCCESS;
}

// The end state is set as the worker's last act, so a caller that sees kSucceeded or kFailed knows
// that doUpgrade() has returned. The thread still has to be joined through EndDownload.
void DeviceFirmwareUpdate::threadRoutine() {
  trace(globalTrace(), kTraceInfo, kThread, "thread entry");
  const TLSTATUS status = doUpgrade();
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kThread, "DoUpgrade failed, st={:#x}", status);
    setStatus(DownloadStatus::kFailed, status);
  } else {
    setStatus(DownloadStatus::kSucceeded, TLSTATUS_SUCCESS);
  }
}

TLSTATUS DeviceFirmwareUpdate::doUpgrade() {
  DeviceModelDb::FirmwareTarget target{};
  {
    // Works on a copy, so that statusLock_ is not held during the long driver calls below and
    // GetDownloadStatus can answer meanwhile.
    std::lock_guard<std::mutex> lock(statusLock_);
    target = target_;
  }
  trace(globalTrace(), kTraceInfo, kDoUpgrade, "enumerate device in DFU mode");
  DfuEnumerationHandle enumeration;
  uint32_t count = 0;
  const std::string filter = modelFilter(entry_.modelId, DeviceModelDb::kModeDfu);
  // Rounds up, so the wait is not cut short when the interval does not divide it: 300000 / 200
  // gives 1500 retries, while 300100 would give 1501.
  const uint32_t retries = (kDfuModeWaitMs + kDfuModePollIntervalMs - 1) / kDfuModePollIntervalMs;
  TLSTATUS status =
      TLDFU_EnumerateUsbDfuDevices(filter.c_str(), enumeration.receive(), &count, retries, kDfuModePollIntervalMs, 0);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kDoUpgrade, "EnumerateUsbDfuDevices in DFU mode failed, st={:#x}", status);
    return status;
  }
  if (count == 0) {
    trace(globalTrace(), kTraceError, kDoUpgrade, "no devices found (after {} ms)", kDfuModeWaitMs);
    return TLSTATUS_NO_DEVICES;
  }
  // The filter names a model, not a unit, so with two matches nothing here could tell which one to
  // write; the download is refused before any device is opened.
  if (count > 1) {
    trace(globalTrace(), kTraceError, kDoUpgrade,
          "we do not support firmware update if more than one device is connected (DFU mode devCount={})", count);
    return TLSTATUS_NOT_POSSIBLE;
  }
  // The handle goes into a member because EndFirmwareUpdate needs the same open device after this
  // thread has ended.
  status = TLDFU_OpenDevice(enumeration.get(), 0, device_.receive(), 0);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kDoUpgrade, "OpenDevice in DFU mode failed, st={:#x}", status);
    return status;
  }
  trace(globalTrace(), kTraceInfo, kDoUpgrade, "start upgrade");
  const uint32_t upgradeFlags =
      (target.upgradeFlags & DeviceModelDb::kUnlocksTarget) != 0 ? TLDFU_UPGRADE_FLAG_UNLOCK_TARGET : 0;
  status = TLDFU_StartUpgrade(device_.get(), image_.get(), target.dfuTargetId, upgradeFlags);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kDoUpgrade, "StartUpgrade failed, st={:#x}", status);
    return status;
  }
  for (;;) {
    uint32_t state = 0;
    uint64_t current = 0;
    uint64_t total = 0;
    TLSTATUS completion = TLSTATUS_SUCCESS;
    status = TLDFU_GetUpgradeStatus(device_.get(), &state, &current, &total, &completion);
    if (status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kDoUpgrade, "GetUpgradeStatus failed, st={:#x}", status);
      return status;
    }
    {
      // Published before the state is examined, so the last round's counts are visible too. state_
      // stays at running until threadRoutine() sets the end state.
      std::lock_guard<std::mutex> lock(statusLock_);
      status_ = completion;
      bytesDownloaded_ = current;
      totalBytes_ = total;
    }
    if (state == TLDfuUpgradeState_Finished) {
      trace(globalTrace(), kTraceInfo, kDoUpgrade, "finish upgrade");
      TLDFU_FinishUpgrade(device_.get(), 0);
      return TLSTATUS_SUCCESS;
    }
    if (state == TLDfuUpgradeState_Failed) {
      // A failed upgrade that carries a success code must not be returned as it is, or
      // threadRoutine() would report kSucceeded.
      if (completion == TLSTATUS_SUCCESS) {
        trace(globalTrace(), kTraceWarning, kDoUpgrade,
              "GetUpgradeStatus returned completionStatus={:#x} which is unexpected in TLDfuUpgradeState_Failed",
              completion);
        return TLSTATUS_FAILED;
      }
      return completion;
    }
    if (!pause(kUpgradePollIntervalMs)) {
      // The object is going away: stop the engine's upgrade rather than
      // keep the destructor waiting for a download nobody will use.
      TLDFU_FinishUpgrade(device_.get(), 0);
      return TLSTATUS_ABORTED;
    }
  }
}

// Sleeps on the SDK clock until the deadline or until the destructor sets stopping_. Because the
// flag itself is the wait's condition, a spurious wake-up does not end the pause early.
bool DeviceFirmwareUpdate::pause(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(stopLock_);
  SdkClock& clock = sdkClock();
  const int64_t deadline = sdkDeadlineAfter(clock.NowMs(), milliseconds);
  return !clock.WaitUntil(lock, stopChanged_, deadline, [this] { return stopping_; });
}

void DeviceFirmwareUpdate::setStatus(uint32_t state, TLSTATUS status) {
  std::lock_guard<std::mutex> lock(statusLock_);
  state_ = state;
  status_ = status;
}

// Takes statusLock_ alone, so it does not block while EndDownload holds objectLock_ and waits for
// the worker. The counters are kept in 64 bits and reported as their low 32 bits.
TLSTATUS DeviceFirmwareUpdate::GetDownloadStatus(DownloadStatus& status) {
  std::lock_guard<std::mutex> lock(statusLock_);
  status.state = state_;
  status.bytesDownloaded = static_cast<uint32_t>(bytesDownloaded_);
  status.totalBytes = static_cast<uint32_t>(totalBytes_);
  status.status = status_;
  return TLSTATUS_SUCCESS;
}

// Waits for the worker to finish by itself; it does not cancel the download. With no worker
// started it succeeds and changes nothing.
TLSTATUS DeviceFirmwareUpdate::EndDownload() {
  std::lock_guard<std::mutex> lock(objectLock_);
  if (threadStarted_) {
    trace(globalTrace(), kTraceInfo, kEndDownload, "wait for thread termination");
    // Joining under objectLock_ cannot deadlock, because the worker takes just statusLock_ and
    // stopLock_. Other calls that need objectLock_ wait until it has ended.
    worker_.join();
    threadStarted_ = false;
    trace(globalTrace(), kTraceInfo, kEndDownload, "thread has terminated");
    // Taken after objectLock_, the same order as in startImpl(); keep it so wherever both are
    // held.
    std::lock_guard<std::mutex> statusLock(statusLock_);
    state_ = DownloadStatus::kIdle;
    status_ = TLSTATUS_SUCCESS;
    bytesDownloaded_ = 0;
    totalBytes_ = 0;
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS DeviceFirmwareUpdate::EndFirmwareUpdate() {
  trace(globalTrace(), kTraceInfo, kEnd, "rebooting device into application mode");
  std::lock_guard<std::mutex> lock(objectLock_);
  // Refused until EndDownload has joined the worker, even if the download is already over, since
  // device_ belongs to the worker until then.
  if (threadStarted_) {
    return TLSTATUS_NOT_POSSIBLE;
  }
  const TLSTATUS status = TLDFU_RebootDevice(device_.get(), TLDfuRunMode_Application, 0);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kEnd, "RebootDevice (into APP) failed, st={:#x}", status);
  }
  return status;
}

}  // namespace korsdk
