/*
 * Drives one USB DFU device: opens it on a port, answers property queries, reboots it and writes
 * firmware on a worker thread. StartUpgrade stores the image and parameters and starts the worker,
 * which runs PrepareForUpgrade and then DoDownload while callers poll GetUpgradeStatus;
 * FinishUpgrade must follow before another upgrade or a reboot is accepted. deviceMutex_
 * serialises the calls that use the port or change the run mode, statusMutex_ guards state and
 * progress, and stopMutex_ guards the stop flag. The worker never takes deviceMutex_, so
 * FinishUpgrade and RequestCloseDevice can join it while holding that lock.
 */
#include "sdk/dfu/device/dfudevice.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <usbkit/usbkit.h>

#include "sdk/base/sdkclock.h"
#include "sdk/base/trace.h"
#include "sdk/dfu/device/dfuunlockkey.h"
#include "sdk/dfu/port/dfudeviceportusbdfu.h"
#include "sdk/dfu/port/dfustatenames.h"
#include "sdk/dfu/port/dfuvalues.h"
#include "sdk/dfu/port/dfuwire.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagetlbinary.h"

namespace tldfu {

namespace {

using korsdk::globalTrace;
using korsdk::kTraceCall;
using korsdk::kTraceError;
using korsdk::kTraceInfo;
using korsdk::kTraceStateChange;
using korsdk::kTraceWarning;
using korsdk::trace;

// The mask of upgrade flags that StartUpgrade accepts. A new flag has to be added here, or every
// upgrade that uses it is refused.
constexpr uint32_t kKnownUpgradeFlags = TLDFU_UPGRADE_FLAG_USE_XMOS_DFU_EXTENSIONS | TLDFU_UPGRADE_FLAG_UNLOCK_TARGET;

// TLDfuRunMode_Unknown has no case of its own and prints as "unknown", which is what traces show
// after a reboot has been sent.
const char* runModeName(uint32_t runMode) {
  switch (runMode) {
    case TLDfuRunMode_Application:
      return "Application";
    case TLDfuRunMode_Bootloader:
      return "Bootloader";
    default:
      return "unknown";
  }
}

}  // namespace

const char* upgradeStateName(uint32_t state) {
  switch (state) {
    case TLDfuUpgradeState_Idle:
      return "Idle";
    case TLDfuUpgradeState_Initializing:
      return "Initializing";
    case TLDfuUpgradeState_InProgress:
      return "InProgress";
    case TLDfuUpgradeState_Finished:
      return "Finished";
    case TLDfuUpgradeState_Failed:
      return "Failed";
    default:
      return "unknown";
  }
}

// The worker uses this object's members, and destroying a std::thread that is still joinable ends
// the process, so it has to be joined first.
DfuDevice::~DfuDevice() { StopAndJoinWorker(); }

// Supplies the USB DFU port; OpenDeviceOnPort does the work and accepts whichever implementation
// of the port interface it is given, taking ownership of it.
TLSTATUS DfuDevice::OpenDevice(const DfuEnumeratorPortInterface& enumerator, uint32_t enumeratorType,
                               uint32_t deviceIndex, uint32_t flags) {
  return OpenDeviceOnPort(std::make_unique<DfuDevicePortUsbDfu>(), enumerator, enumeratorType, deviceIndex, flags);
}

TLSTATUS DfuDevice::OpenDeviceOnPort(std::unique_ptr<DfuDevicePortInterface> port,
                                     const DfuEnumeratorPortInterface& enumerator, uint32_t enumeratorType,
                                     uint32_t deviceIndex, uint32_t flags) {
  constexpr const char* kName = "tldfu::DfuDevice::OpenDevice";
  // No open flag is accepted. The XMOS flag gets a warning that points to the calls which now take
  // it, and is then refused like the others.
  if (flags != 0) {
    if ((flags & TLDFU_DEVICE_FLAG_USE_XMOS_DFU_EXTENSIONS) != 0) {
      trace(globalTrace(), kTraceWarning, kName,
            "The flag TLDFU_DEVICE_FLAG_USE_XMOS_DFU_EXTENSIONS is no longer supported. See TLDFU_RebootDevice() "
            "and TLDFU_StartUpgrade().");
    }
    trace(globalTrace(), kTraceError, kName, "invalid parameter: flags={}", flags);
    return TLSTATUS_INVALID_PARAMETER;
  }
  if (enumeratorType != TLDfuEnumeratorType_UsbDfu) {
    trace(globalTrace(), kTraceError, kName, "invalid device type {}", enumeratorType);
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Taken only after the arguments have passed, so a refused call neither waits for another
  // operation nor replaces port_.
  std::lock_guard<std::mutex> lock(deviceMutex_);
  port_ = std::move(port);
  // Set before OpenPortDevice, so that the limits already hold for transfers made while opening.
  port_->SetTimeouts(DfuDevicePortUsbDfu::kDefaultControlTimeoutMs, DfuDevicePortUsbDfu::kDefaultDownloadTimeoutMs);
  TLSTATUS status = port_->OpenPortDevice(enumerator, deviceIndex, flags);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "OpenPortDevice failed, st={:#x}", status);
    return status;
  }
  // The port fills a plain local, which is then stored in runMode_, a member that GetUpgradeStatus
  // reads without deviceMutex_. It starts as unknown in case the port fails without writing a
  // mode.
  uint32_t runMode = TLDfuRunMode_Unknown;
  status = port_->GetCurrentRunMode(runMode);
  runMode_ = runMode;
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "GetCurrentRunMode failed, st={:#x}", status);
    return status;
  }
  // Both ids are read only to see that the port can deliver them. The values are dropped, but a
  // failure of either read makes the open fail.
  uint32_t id = 0;
  status = port_->GetDevicePropertyUint(TLDfuDeviceProperty_VendorId, id);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "GetDevicePropertyUint(VID) failed, st={:#x}", status);
    return status;
  }
  status = port_->GetDevicePropertyUint(TLDfuDeviceProperty_ProductId, id);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "GetDevicePropertyUint(PID) failed, st={:#x}", status);
    return status;
  }
  trace(globalTrace(), kTraceInfo, kName, "Opened device (type={}, run mode={})", "USB DFU", runModeName(runMode_));
  return TLSTATUS_SUCCESS;
}

// The common gate for calls that use the port; the caller must hold deviceMutex_, and passes its
// own name so that the trace shows which call was refused. A closed device is reported as closed
// even if it was also rebooting.
TLSTATUS DfuDevice::CheckUsable(const char* function) const {
  if (closed_) {
    trace(globalTrace(), kTraceError, function, "device is closed");
    return TLSTATUS_INVALID_DEVICE_STATE;
  }
  if (rebooting_) {
    trace(globalTrace(), kTraceError, function, "device is rebooting");
    return TLSTATUS_INVALID_DEVICE_STATE;
  }
  if (!port_) {
    trace(globalTrace(), kTraceError, function, "device is not open");
    return TLSTATUS_INVALID_DEVICE_STATE;
  }
  return TLSTATUS_SUCCESS;
}

// State and completion status change under one lock, so a poller cannot see Failed together with
// the previous completion code. The trace line is written after the lock is released and does not
// hold up GetUpgradeStatus.
void DfuDevice::SetUpgradeState(uint32_t state, TLSTATUS completion) {
  uint32_t previous = 0;
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    previous = upgradeState_;
    upgradeState_ = state;
    completionStatus_ = completion;
  }
  trace(globalTrace(), kTraceStateChange, "tldfu::DfuDevice::SetUpgradeStateImpl", "{} --> {}",
        upgradeStateName(previous), upgradeStateName(state));
}

TLSTATUS DfuDevice::RebootDevice(uint32_t runMode, uint32_t flags) {
  constexpr const char* kName = "tldfu::DfuDevice::RebootDevice";
  if (flags > TLDFU_REBOOT_FLAG_USE_XMOS_DFU_EXTENSIONS) {
    trace(globalTrace(), kTraceError, kName, "unsupported flags are specified, flags={}", flags);
    return TLSTATUS_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> lock(deviceMutex_);
  trace(globalTrace(), kTraceInfo, kName, "Rebooting from run mode {} to run mode {}", runModeName(runMode_),
        runModeName(runMode));
  TLSTATUS status = CheckUsable(kName);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  {
    std::lock_guard<std::mutex> statusLock(statusMutex_);
    // Finished and Failed count as busy too: only FinishUpgrade brings the state back to Idle, so
    // it has to be called even after an upgrade that has ended.
    if (upgradeState_ != TLDfuUpgradeState_Idle) {
      trace(globalTrace(), kTraceError, kName, "an operation is in progress");
      return TLSTATUS_NOT_ALLOWED;
    }
  }
  // Nothing is sent to the device. Callers have to treat this status as "already there" and not as
  // a failed reboot.
  if (runMode == runMode_) {
    trace(globalTrace(), kTraceInfo, kName, "already in run mode {}", runModeName(runMode));
    return TLSTATUS_ALREADY_DONE;
  }
  status = port_->RebootDevice(runMode, flags);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "mDevicePort->RebootDevice failed, st={:#x}", status);
    return status;
  }
  // From here the old mode no longer holds. No method here sets rebooting_ back, so CheckUsable
  // refuses later property, reboot and upgrade calls on this object.
  runMode_ = TLDfuRunMode_Unknown;
  rebooting_ = true;
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuDevice::StartUpgrade(std::shared_ptr<const DfuImageBase> image, uint32_t imageType, uint32_t targetId,
                                 uint32_t flags) {
  constexpr const char* kName = "tldfu::DfuDevice::StartUpgrade";
  // Tested on the full 32 bits, before the cast to uint8_t further down; there a target of 256
  // would turn into 0 and select another target.
  if (targetId > kMaxTargetId) {
    trace(globalTrace(), kTraceError, kName, "targetId {} exceeds max. {}", targetId, kMaxTargetId);
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Clearing the known bits leaves only foreign ones, so a single unknown bit refuses the call
  // even when it comes with valid flags.
  if ((flags & ~kKnownUpgradeFlags) != 0) {
    trace(globalTrace(), kTraceError, kName, "unsupported flags are specified, flags={}", flags);
    return TLSTATUS_INVALID_PARAMETER;
  }
  if (!image) {
    trace(globalTrace(), kTraceError, kName, "{} is nullptr", "image");
    return TLSTATUS_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> lock(deviceMutex_);
  TLSTATUS status = CheckUsable(kName);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  // Only the bootloader takes an upgrade. A caller with a device in application mode has to reboot
  // it first.
  if (runMode_ != TLDfuRunMode_Bootloader) {
    trace(globalTrace(), kTraceError, kName, "device not in bootloader mode, current run mode={}",
          runModeName(runMode_));
    return TLSTATUS_WRONG_DEVICE_STATE;
  }
  {
    std::lock_guard<std::mutex> statusLock(statusMutex_);
    if (upgradeState_ != TLDfuUpgradeState_Idle) {
      trace(globalTrace(), kTraceError, kName, "an operation is in progress");
      return TLSTATUS_NOT_ALLOWED;
    }
  }
  if (!port_->CanDownload()) {
    trace(globalTrace(), kTraceError, kName, "device is not download cabable");
    return TLSTATUS_NOT_SUPPORTED;
  }
  // The worker reads these four members without a lock. That holds because they are written before
  // the thread starts and are next changed only after it has been joined.
  image_ = std::move(image);
  imageType_ = imageType;
  targetId_ = static_cast<uint8_t>(targetId);
  upgradeFlags_ = flags;
  {
    std::lock_guard<std::mutex> statusLock(statusMutex_);
    // Set before the thread exists; set later, it could overwrite the InProgress or Failed that a
    // quick worker has already stored.
    upgradeState_ = TLDfuUpgradeState_Initializing;
    currentBytes_ = 0;
    totalBytes_ = image_->GetImageSize();
    completionStatus_ = TLSTATUS_SUCCESS;
  }
  // "Idle" can be a literal because the check above demanded that state, and deviceMutex_ has been
  // held since.
  trace(globalTrace(), kTraceStateChange, "tldfu::DfuDevice::SetUpgradeStateImpl", "{} --> {}", "Idle",
        "Initializing");
  trace(globalTrace(), kTraceInfo, kName, "Start upgrade operation for target {}", targetId);
  // Assigning to a std::thread that is still joinable would end the process. FinishUpgrade joins
  // before it returns to Idle, so this branch guards that rule.
  if (worker_.joinable()) {
    trace(globalTrace(), kTraceError, kName, "already created");
    status = TLSTATUS_ALREADY_DONE;
  } else {
    {
      std::lock_guard<std::mutex> stopLock(stopMutex_);
      // StopAndJoinWorker leaves the flag set, so it must be cleared before each start; otherwise
      // the new worker would abort at its first check.
      stopRequest_ = false;
    }
    workerResult_ = TLSTATUS_SUCCESS;
    try {
      worker_ = std::thread([this] { ThreadRoutine(); });
      return TLSTATUS_SUCCESS;
    } catch (const std::system_error& error) {
      // std::thread reports a failed start by exception. The system's error number is passed on as
      // the status, so it need not be one of the TLSTATUS constants.
      status = static_cast<TLSTATUS>(error.code().value());
    }
  }
  trace(globalTrace(), kTraceError, kName, "CreateThread failed, st={:#x}", status);
  // The state had already moved to Initializing, so the failure is recorded as Failed, and
  // FinishUpgrade is still needed to get back to Idle.
  SetUpgradeState(TLDfuUpgradeState_Failed, status);
  return status;
}

TLSTATUS DfuDevice::GetUpgradeStatus(uint32_t* upgradeState, uint64_t* currentBytes, uint64_t* totalBytes,
                                     TLSTATUS* completionStatus) {
  constexpr const char* kName = "tldfu::DfuDevice::GetUpgradeStatus";
  if (upgradeState == nullptr) {
    trace(globalTrace(), kTraceError, kName, "{} is nullptr", "upgradeState");
    return TLSTATUS_INVALID_PARAMETER;
  }
  // Only statusMutex_ is taken, so polling goes on while another call holds deviceMutex_, for
  // example while FinishUpgrade waits for the worker. State, byte counts and completion status
  // come from the same moment.
  std::lock_guard<std::mutex> lock(statusMutex_);
  // The run mode changes only under the device lock, which this call does
  // not take; a rebooting device reports unknown, as it is.
  const uint32_t runMode = runMode_;
  if (runMode != TLDfuRunMode_Bootloader) {
    trace(globalTrace(), kTraceError, kName, "device not in bootloader mode, current run mode={}", runModeName(runMode));
    return TLSTATUS_WRONG_DEVICE_STATE;
  }
  *upgradeState = upgradeState_;
  if (currentBytes != nullptr) *currentBytes = currentBytes_;
  if (totalBytes != nullptr) *totalBytes = totalBytes_;
  if (completionStatus != nullptr) *completionStatus = completionStatus_;
  return TLSTATUS_SUCCESS;
}

void DfuDevice::StopAndJoinWorker() {
  {
    // The flag changes under the mutex that WaitPollTimeout waits on. Without it, the worker could
    // test the flag, miss the notification and sleep through its whole wait.
    std::lock_guard<std::mutex> stopLock(stopMutex_);
    stopRequest_ = true;
  }
  stopChanged_.notify_all();
  // The stop request ends a poll wait early but does not interrupt a port call in progress, so the
  // join lasts until that call returns and the worker reaches its next check. Without a worker
  // this does nothing, so repeated calls are fine.
  if (worker_.joinable()) {
    worker_.join();
  }
}

TLSTATUS DfuDevice::FinishUpgrade(uint32_t flags) {
  constexpr const char* kName = "tldfu::DfuDevice::FinishUpgrade";
  if (flags != 0) {
    trace(globalTrace(), kTraceError, kName, "invalid parameter: flags={}", flags);
    return TLSTATUS_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> lock(deviceMutex_);
  TLSTATUS status = CheckUsable(kName);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  // Noted before the join, after which joinable() is false. Without a worker, workerResult_ says
  // nothing about this operation.
  const bool hadWorker = worker_.joinable();
  StopAndJoinWorker();
  TLSTATUS result = TLSTATUS_SUCCESS;
  // The join makes workerResult_ readable without a lock. Only an abort is returned here: an
  // upgrade that failed for another reason still gives TLSTATUS_SUCCESS, and its code sits in
  // completionStatus_, which is cleared below. Callers who want it must ask GetUpgradeStatus
  // first.
  if (hadWorker && workerResult_ == TLSTATUS_ABORTED) {
    trace(globalTrace(), kTraceInfo, kName, "operation was aborted");
    result = TLSTATUS_ABORTED;
  }
  // The worker is gone, so this object's share of the image can be released.
  image_.reset();
  uint32_t previous = 0;
  {
    std::lock_guard<std::mutex> statusLock(statusMutex_);
    previous = upgradeState_;
    upgradeState_ = TLDfuUpgradeState_Idle;
    currentBytes_ = 0;
    totalBytes_ = 0;
    completionStatus_ = TLSTATUS_SUCCESS;
  }
  trace(globalTrace(), kTraceStateChange, "tldfu::DfuDevice::SetUpgradeStateImpl", "{} --> {}",
        upgradeStateName(previous), "Idle");
  return result;
}

// Stops a running upgrade and waits for its end before marking the device closed. The port object
// stays in place; later calls are turned away by CheckUsable.
void DfuDevice::RequestCloseDevice() {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  StopAndJoinWorker();
  closed_ = true;
}

TLSTATUS DfuDevice::GetDevicePropertyUint(uint32_t propertyId, uint32_t& value) {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  const TLSTATUS status = CheckUsable("tldfu::DfuDevice::GetDevicePropertyUint");
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  // Answered from the mode recorded when the device was opened, without asking the port.
  if (propertyId == TLDfuDeviceProperty_CurrentRunMode) {
    value = runMode_;
    return TLSTATUS_SUCCESS;
  }
  return port_->GetDevicePropertyUint(propertyId, value);
}

TLSTATUS DfuDevice::GetDevicePropertyString(uint32_t propertyId, char16_t* buffer, uint32_t bufferMaxItems) {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  const TLSTATUS status = CheckUsable("tldfu::DfuDevice::GetDevicePropertyString");
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  return port_->GetDevicePropertyString(propertyId, buffer, bufferMaxItems);
}

bool DfuDevice::StopRequested() {
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  return stopRequest_;
}

// Returns true when the time has passed and false when a stop was requested. A wait of 0 ms does
// not sleep but still looks at the stop flag.
bool DfuDevice::WaitPollTimeout(uint32_t milliseconds) {
  std::unique_lock<std::mutex> stopLock(stopMutex_);
  if (milliseconds == 0) {
    return !stopRequest_;
  }
  // The cast comes before the multiplication, which is then done in 64 bits: 5,000,000 ms gives
  // 5,000,000,000 us, more than 32 bits can hold.
  return !korsdk::sdkClock().WaitAtLeastUs(stopLock, stopChanged_, int64_t(milliseconds) * 1000,
                                           [this] { return stopRequest_; });
}

// Refuses a wait before sleeping if it is too long by itself or would take the sum past limitMs.
// With limitMs 1000 and busyMs 900, a wait of 100 is allowed and brings the sum to exactly 1000,
// while 200 gives overLimit and leaves busyMs at 900 for the caller's trace. That assumes both
// waits are within kMaxPollWaitMs.
DfuDevice::BusyWait DfuDevice::WaitWhileBusy(uint32_t pollTimeoutMs, uint64_t& busyMs, uint64_t limitMs) {
  if (pollTimeoutMs > kMaxPollWaitMs || busyMs + pollTimeoutMs > limitMs) {
    return BusyWait::overLimit;
  }
  busyMs += pollTimeoutMs;
  return WaitPollTimeout(pollTimeoutMs) ? BusyWait::waited : BusyWait::stopped;
}

// Tries to take the device out of the transfer, then folds its bStatus into the result: a bStatus
// of 7 becomes TLSTATUS_DFU_STATUS_ERROR + 7. A failed abort is only logged, so that it does not
// hide the error that led here.
TLSTATUS DfuDevice::FailOnDeviceStatus(const char* function, uint8_t bStatus) {
  const TLSTATUS abort = port_->DfuAbort();
  if (abort != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceWarning, function, "DfuAbort failed, st={:#x}", abort);
  }
  return TLSTATUS_DFU_STATUS_ERROR + bStatus;
}

// Returns TLSTATUS_ABORTED even if the device refuses the abort, because FinishUpgrade recognises
// a stopped upgrade by exactly that value.
TLSTATUS DfuDevice::AbortOnStop(const char* function) {
  const TLSTATUS status = port_->DfuAbort();
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceWarning, function, "DfuAbort failed, st={:#x}", status);
  }
  return TLSTATUS_ABORTED;
}

// workerResult_ is written without a lock; it may be read only after the thread has been joined.
void DfuDevice::ThreadRoutine() {
  workerResult_ = UpgradeOperation();
}

TLSTATUS DfuDevice::UpgradeOperation() {
  constexpr const char* kName = "tldfu::DfuDevice::UpgradeOperation";
  TLSTATUS status = TLSTATUS_SUCCESS;
  // A stop may arrive before the worker has done anything. PrepareForUpgrade does not look at the
  // flag, so a stop during preparation takes effect at the first check in DoDownload.
  if (StopRequested()) {
    trace(globalTrace(), kTraceWarning, kName, "aborting initialization");
    status = AbortOnStop(kName);
  } else {
    status = PrepareForUpgrade();
    if (status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kName, "PrepareForUpgrade failed, st={:#x}", status);
    } else {
      SetUpgradeState(TLDfuUpgradeState_InProgress, TLSTATUS_SUCCESS);
      status = DoDownload();
      if (status != TLSTATUS_SUCCESS) {
        trace(globalTrace(), kTraceError, kName, "DoDownload failed, st={:#x}", status);
      }
    }
  }
  if (status == TLSTATUS_SUCCESS) {
    SetUpgradeState(TLDfuUpgradeState_Finished, TLSTATUS_SUCCESS);
  } else {
    trace(globalTrace(), kTraceError, kName, "UpgradeOperation failed, st={:#x}", status);
    // A stopped upgrade ends here as well: its state is Failed with TLSTATUS_ABORTED as completion
    // status.
    SetUpgradeState(TLDfuUpgradeState_Failed, status);
  }
  return status;
}

// The steps build on each other: the device must be idle before a target is selected, and an image
// the device rejects ends the upgrade before the target is unlocked. No image data has been sent
// when this returns.
TLSTATUS DfuDevice::PrepareForUpgrade() {
  constexpr const char* kName = "tldfu::DfuDevice::PrepareForUpgrade";
  TLSTATUS status = EnsureDfuIDLE();
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "EnsureDfuIDLE failed, st={:#x}", status);
    return status;
  }
  status = port_->SelectTarget(targetId_, upgradeFlags_);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "SelectTarget failed, st={:#x}", status);
    return status;
  }
  // Only this image type carries the metadata that the device can judge. Other types go on without
  // the check, as does this one when metadataCheck_ is off.
  if (imageType_ == TLDfuImageType_TlBinary && metadataCheck_) {
    status = CheckImageCompatibility();
    if (status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kName, "CheckImageCompatibility failed, st={:#x}", status);
      return status;
    }
  }
  if ((upgradeFlags_ & TLDFU_UPGRADE_FLAG_UNLOCK_TARGET) != 0) {
    status = UnlockTarget();
    if (status != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kName, "UnlockTarget failed, st={:#x}", status);
      // Whatever went wrong in UnlockTarget, the caller sees access denied; the precise status is
      // only in the trace.
      return TLSTATUS_ACCESS_DENIED;
    }
  }
  return TLSTATUS_SUCCESS;
}

// Brings a device left in the middle of an earlier transfer back to dfuIDLE with at most one
// recovery request, then reads the state again to see that it worked. A device in dfuERROR, for
// instance, gets DfuClrStatus and must then report dfuIDLE.
TLSTATUS DfuDevice::EnsureDfuIDLE() {
  constexpr const char* kName = "tldfu::DfuDevice::EnsureDfuIDLE";
  uint8_t state = 0;
  TLSTATUS status = port_->DfuGetState(state);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "DfuGetState(1) failed, st={:#x}", status);
    return status;
  }
  switch (state) {
    case dfuwire::kDfuIdle:
      return TLSTATUS_SUCCESS;
    // In these states the DFU protocol accepts an abort. Busy states are not among them and fall
    // to the default, which gives up without sending anything.
    case dfuwire::kDfuDnloadSync:
    case dfuwire::kDfuDnloadIdle:
    case dfuwire::kDfuManifestSync:
    case dfuwire::kDfuUploadIdle:
      trace(globalTrace(), kTraceWarning, kName, "state is {}, trying to abort", dfuStateName(state));
      status = port_->DfuAbort();
      if (status != TLSTATUS_SUCCESS) {
        trace(globalTrace(), kTraceError, kName, "DfuAbort failed, st={:#x}", status);
        return status;
      }
      break;
    // DFU leaves dfuERROR by a clear-status request, not by an abort.
    case dfuwire::kDfuError:
      trace(globalTrace(), kTraceWarning, kName, "state is dfuERROR, trying to clear");
      status = port_->DfuClrStatus();
      if (status != TLSTATUS_SUCCESS) {
        trace(globalTrace(), kTraceError, kName, "DfuClrStatus failed, st={:#x}", status);
        return status;
      }
      break;
    default:
      trace(globalTrace(), kTraceError, kName, "unexpected device state {:#X} ({})", state, dfuStateName(state));
      return TLSTATUS_INVALID_DEVICE_STATE;
  }
  status = port_->DfuGetState(state);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "DfuGetState(2) failed, st={:#x}", status);
    return status;
  }
  if (state != dfuwire::kDfuIdle) {
    trace(globalTrace(), kTraceError, kName, "invalid device state {:#X} ({})", state, dfuStateName(state));
    return TLSTATUS_INVALID_DEVICE_STATE;
  }
  return TLSTATUS_SUCCESS;
}

TLSTATUS DfuDevice::CheckImageCompatibility() {
  constexpr const char* kName = "tldfu::DfuDevice::CheckImageCompatibility";
  // imageType_ was passed separately from the image, so the cast confirms that the object really
  // is of the type it was declared to be.
  const auto* tlImage = dynamic_cast<const DfuImageTlBinary*>(image_.get());
  if (tlImage == nullptr) {
    trace(globalTrace(), kTraceError, kName, "invalid image type");
    return TLSTATUS_INVALID_PARAMETER;
  }
  const std::span<const uint8_t> block = tlImage->MetadataBlock();
  // The size test must precede block.first() below, which is undefined when the span is shorter
  // than the requested length.
  if (!tlImage->HasData() || block.size() < dfuwire::kMetadataHeaderLength) {
    trace(globalTrace(), kTraceError, kName, "no valid image");
    return TLSTATUS_INVALID_DATA;
  }
  // The check request carries only the target id, so the header must reach the device before it.
  TLSTATUS status = port_->PrivStoreImageMetadataHeader(block.first(dfuwire::kMetadataHeaderLength));
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "PrivStoreImageMetadataHeader failed, st={:#x}", status);
    return status;
  }
  // There are two results: status tells whether the request went through, and answer holds the
  // device's verdict. Both must be successful, and a rejection is returned with the device's own
  // code.
  TLSTATUS answer = TLSTATUS_SUCCESS;
  status = port_->PrivCheckImageCompatibility(targetId_, answer);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "PrivCheckImageCompatibility failed, st={:#x}", status);
    return status;
  }
  if (answer != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "device reports that image is incompatible, targetId={}, reqSt={:#x}",
          targetId_, answer);
    return answer;
  }
  return TLSTATUS_SUCCESS;
}

// Challenge and response: the device issues a token, the host computes an HMAC-SHA256 over the
// token's challenge bytes with the unlock key, and PrivUnlockTarget sends the result back.
TLSTATUS DfuDevice::UnlockTarget() {
  constexpr const char* kName = "tldfu::DfuDevice::UnlockTarget";
  // Without a key there is nothing to answer a challenge with; the device is
  // not asked for one.
  std::string problem;
  const std::optional<DfuUnlockKey> key = dfuUnlockKey(problem);
  if (!key) {
    trace(globalTrace(), kTraceError, kName, "target {} needs the unlock key: {}", targetId_, problem);
    return TLSTATUS_ACCESS_DENIED;
  }
  DfuUnlockToken token{};
  TLSTATUS status = port_->PrivGetUnlockToken(targetId_, token);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "PrivGetUnlockToken failed, st={:#x}", status);
    return status;
  }
  // The token states its own length. A mismatch means a different layout, in which the challenge
  // offset used below might not apply.
  if (token[dfuwire::kTokenSizeOffset] != dfuwire::kUnlockTokenLength) {
    trace(globalTrace(), kTraceError, kName, "invalid size {}", token[dfuwire::kTokenSizeOffset]);
    return TLSTATUS_INVALID_SIZE;
  }
  // Only key generation 0 is accepted; dfuUnlockKey() is not told a generation and so could not
  // choose another key.
  if (token[dfuwire::kTokenKeyGenerationOffset] != 0) {
    trace(globalTrace(), kTraceError, kName, "invalid keyGeneration {}", token[dfuwire::kTokenKeyGenerationOffset]);
    return TLSTATUS_INVALID_PARAMETER;
  }
  std::array<uint8_t, dfuwire::kUnlockResponseLength> response{};
  // Only the challenge part of the token is hashed, not its size or generation bytes. HMAC-SHA256
  // yields 32 bytes, which response has to hold.
  status = UsbKitGet()->hmacSha256(key->data(), key->size(), token.data() + dfuwire::kTokenChallengeOffset,
                                   dfuwire::kTokenChallengeLength, response.data());
  if (status != usbkit::kOk) {
    trace(globalTrace(), kTraceError, kName, "TLBuildBootloaderUnlockReq failed, st={:#x}", status);
    // The kit has its own set of result codes, so the value goes to the trace and the caller gets
    // a TLSTATUS.
    return TLSTATUS_FAILED;
  }
  status = port_->PrivUnlockTarget(response);
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "PrivUnlockTarget failed, st={:#x}", status);
  }
  return status;
}

// Sends the image block by block, polling the device after each until it is ready for the next,
// then sends an empty block and polls through manifestation. With 10,000 bytes and full reads of
// 4,096, blocks 0, 1 and 2 carry 4,096, 4,096 and 1,808 bytes, and the empty block has number 3.
TLSTATUS DfuDevice::DoDownload() {
  constexpr const char* kName = "tldfu::DfuDevice::DoDownload";
  const uint64_t total = image_->GetImageSize();
  // The device's transfer size is the most it takes in one request; kMaxBlockSize also caps the
  // buffer when a descriptor names a very large value.
  const uint32_t blockSize = std::min<uint32_t>(port_->TransferSize(), kMaxBlockSize);
  // A transfer size of 0 would send empty blocks for ever: the device's
  // descriptor is wrong, and the upgrade says so instead of spinning.
  if (blockSize == 0) {
    trace(globalTrace(), kTraceError, kName, "device reports wTransferSize 0, cannot download");
    return TLSTATUS_INVALID_DESCRIPTOR;
  }
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(blockSize);
  } catch (const std::bad_alloc&) {
    trace(globalTrace(), kTraceError, kName, "AllocateBuffer({} bytes) failed, st={:#x}", blockSize,
          TLSTATUS_NO_MEMORY);
    return TLSTATUS_NO_MEMORY;
  }
  trace(globalTrace(), kTraceInfo, kName, "Downloading {} bytes in blocks of {} bytes", total, blockSize);
  // A 16-bit counter that goes from 65535 back to 0 on a long image. Progress is kept in position,
  // which does not wrap.
  uint16_t blockNumber = 0;
  uint64_t position = 0;
  // Counts the waiting over all blocks, while busyMs further down starts afresh for each one.
  // Without it, many blocks that each stay within their own bound could add up to an endless
  // download.
  uint64_t downloadBusyMs = 0;
  DfuStatus status;
  while (position < total) {
    if (StopRequested()) {
      trace(globalTrace(), kTraceWarning, kName, "aborting download, current block={}", blockNumber);
      return AbortOnStop(kName);
    }
    uint64_t read = 0;
    TLSTATUS result = image_->ReadFromImage(buffer, position, read);
    if (result != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kName, "ReadFromImage(block={}) failed, st={:#x}", blockNumber, result);
      return result;
    }
    // A read of 0 bytes would leave position where it is and repeat the loop for ever. An empty
    // block would also tell the device that the download is over.
    if (read == 0) {
      trace(globalTrace(), kTraceError, kName, "ReadFromImage(block={}) gave no bytes at position {} of {}",
            blockNumber, position, total);
      return TLSTATUS_INVALID_DATA;
    }
    trace(globalTrace(), kTraceCall, kName, "Downloading data block {} ({} bytes)", blockNumber, read);
    // Only the bytes just read are sent; after a short last block the rest of the buffer still
    // holds data from the block before.
    const std::span<const uint8_t> block(buffer.data(), static_cast<size_t>(read));
    result = port_->DfuDnload(block, blockNumber);
    if (result != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kName, "DfuDnload(data block={}) failed, st={:#x}", blockNumber, result);
      return result;
    }
    // In DFU the device moves on from a received block when it is asked for its status, so this
    // request is part of the transfer and not just a check.
    result = port_->DfuGetStatus(status);
    if (result != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kName, "DfuGetStatus(after DfuDnload, block={}) failed, st={:#x}",
            blockNumber, result);
      return result;
    }
    // Limits the number of busy polls for this block. The time bounds alone would not do: a device
    // that keeps reporting dfuDNBUSY with a poll timeout of 0 adds nothing to busyMs.
    uint32_t budget = downloadPollLimit_;
    uint64_t busyMs = 0;
    bool syncRepolled = false;
    // A usual path: dfuDNBUSY with 50 ms is waited out, adding 50 to busyMs and downloadBusyMs and
    // taking 1 from budget; the next status is dfuDNLOAD_SYNC, which is polled once more; then
    // dfuDNLOAD_IDLE with an OK status ends the loop.
    while (status.bState != dfuwire::kDfuDnloadIdle || status.bStatus != dfuwire::kStatusOk) {
      // An error status outside dfuERROR is handled here with an abort. dfuERROR is left to the
      // switch, since it needs a clear-status request.
      if (status.bStatus != dfuwire::kStatusOk && status.bState != dfuwire::kDfuError) {
        trace(globalTrace(), kTraceError, kName, "device reports bStatus={:#X} ({}) in {} after data block {}",
              status.bStatus, dfuStatusName(status.bStatus), dfuStateName(status.bState), blockNumber);
        return FailOnDeviceStatus(kName, status.bStatus);
      }
      if (StopRequested()) {
        trace(globalTrace(), kTraceWarning, kName, "aborting download sync., current block={}", blockNumber);
        return AbortOnStop(kName);
      }
      switch (status.bState) {
        case dfuwire::kDfuDnbusy:
          if (budget == 0) {
            trace(globalTrace(), kTraceError, kName, "timeout while processing data block {}", blockNumber);
            return TLSTATUS_TIMEOUT;
          }
          // A single wait past its own bound is reported as such below.
          if (status.bwPollTimeout <= kMaxPollWaitMs && downloadBusyMs + status.bwPollTimeout > kMaxDownloadBusyMs) {
            trace(globalTrace(), kTraceError, kName,
                  "timeout while processing data block {}: a wait of {} ms after {} ms busy in this download passes "
                  "the bound of {} ms",
                  blockNumber, status.bwPollTimeout, downloadBusyMs, kMaxDownloadBusyMs);
            return TLSTATUS_TIMEOUT;
          }
          // Waits as long as the device asked before polling again. The inner switch only returns
          // or breaks, and its break leads on to the accounting below.
          switch (WaitWhileBusy(status.bwPollTimeout, busyMs, kMaxBlockBusyMs)) {
            case BusyWait::overLimit:
              trace(globalTrace(), kTraceError, kName,
                    "timeout while processing data block {}: a wait of {} ms after {} ms busy passes the bound "
                    "({} ms a wait, {} ms a block)",
                    blockNumber, status.bwPollTimeout, busyMs, kMaxPollWaitMs, kMaxBlockBusyMs);
              return TLSTATUS_TIMEOUT;
            case BusyWait::stopped:
              trace(globalTrace(), kTraceWarning, kName, "aborting download sync., current block={}", blockNumber);
              return AbortOnStop(kName);
            case BusyWait::waited:
              break;
          }
          // Added only after the whole wait has passed; the paths that stop or exceed a bound have
          // returned already.
          downloadBusyMs += status.bwPollTimeout;
          --budget;
          // The device has made progress through a busy phase, so a following dfuDNLOAD_SYNC may
          // again be polled once.
          syncRepolled = false;
          result = port_->DfuGetStatus(status);
          break;
        case dfuwire::kDfuDnloadSync:
          // One repeat is normal, since the status request itself moves the device on. Two in a
          // row without a busy phase between them mean that it is not advancing.
          if (syncRepolled) {
            trace(globalTrace(), kTraceError, kName, "device seems to stuck in dfuDNLOAD_SYNC state after data block {}",
                  blockNumber);
            return TLSTATUS_INVALID_DEVICE_STATE;
          }
          syncRepolled = true;
          result = port_->DfuGetStatus(status);
          if (result != TLSTATUS_SUCCESS) {
            trace(globalTrace(), kTraceError, kName, "DfuGetStatus(in state dfuDNLOAD_SYNC, block={}) failed, st={:#x}",
                  blockNumber, result);
            return result;
          }
          break;
        case dfuwire::kDfuError:
          trace(globalTrace(), kTraceError, kName, "device has enterred dfuERROR after data block {}, bStatus={:#X} ({})",
                blockNumber, status.bStatus, dfuStatusName(status.bStatus));
          // The device stays in dfuERROR; EnsureDfuIDLE clears it at the start of the next
          // upgrade.
          return TLSTATUS_DFU_STATUS_ERROR + status.bStatus;
        default:
          trace(globalTrace(), kTraceError, kName, "invalid device state {:#X} ({}) during download", status.bState,
                dfuStateName(status.bState));
          return TLSTATUS_INVALID_DEVICE_STATE;
      }
      if (result != TLSTATUS_SUCCESS) {
        trace(globalTrace(), kTraceError, kName, "DfuGetStatus(block={}) failed, st={:#x}", blockNumber, result);
        return result;
      }
    }
    // Moved on only once the device has accepted the block, so currentBytes_ never counts data
    // that is merely sent. The lock lets GetUpgradeStatus read the figure while the worker runs.
    position += read;
    {
      std::lock_guard<std::mutex> lock(statusMutex_);
      currentBytes_ = position;
    }
    ++blockNumber;
  }

  trace(globalTrace(), kTraceInfo, kName, "Finish downloading and enter manifestation");
  // A download request without data ends the transfer in DFU and makes the device install what it
  // has received. It takes the next block number.
  TLSTATUS result = port_->DfuDnload({}, blockNumber);
  if (result != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "DfuDnload(zero-length block={}) failed, st={:#x}", blockNumber, result);
    return result;
  }
  result = port_->DfuGetStatus(status);
  if (result != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, kName, "DfuGetStatus(after zero-length DfuDnload, block={}) failed, st={:#x}",
          blockNumber, result);
    return result;
  }
  // Manifestation starts with its own poll count and time sum; what the blocks used up does not
  // shorten it.
  uint32_t budget = manifestationPollLimit_;
  uint64_t busyMs = 0;
  bool syncRepolled = false;
  // The goal is now dfuIDLE, not dfuDNLOAD_IDLE. A device that reports it with an OK status
  // straight away skips the loop.
  while (status.bState != dfuwire::kDfuIdle || status.bStatus != dfuwire::kStatusOk) {
    if (status.bStatus != dfuwire::kStatusOk && status.bState != dfuwire::kDfuError) {
      trace(globalTrace(), kTraceError, kName, "device reports bStatus={:#X} ({}) in {} during manifestation",
            status.bStatus, dfuStatusName(status.bStatus), dfuStateName(status.bState));
      return FailOnDeviceStatus(kName, status.bStatus);
    }
    if (StopRequested()) {
      trace(globalTrace(), kTraceWarning, kName, "aborting download sync., current block={}", blockNumber);
      return AbortOnStop(kName);
    }
    switch (status.bState) {
      case dfuwire::kDfuManifest:
        if (budget == 0) {
          trace(globalTrace(), kTraceError, kName, "timeout while waiting for manifestation to complete");
          return TLSTATUS_TIMEOUT;
        }
        // The same per-wait limit as for data blocks, but the sum is held against
        // kMaxManifestationBusyMs.
        switch (WaitWhileBusy(status.bwPollTimeout, busyMs, kMaxManifestationBusyMs)) {
          case BusyWait::overLimit:
            trace(globalTrace(), kTraceError, kName,
                  "timeout while waiting for manifestation to complete: a wait of {} ms after {} ms busy passes "
                  "the bound ({} ms a wait, {} ms in all)",
                  status.bwPollTimeout, busyMs, kMaxPollWaitMs, kMaxManifestationBusyMs);
            return TLSTATUS_TIMEOUT;
          case BusyWait::stopped:
            trace(globalTrace(), kTraceWarning, kName, "aborting download sync., current block={}", blockNumber);
            return AbortOnStop(kName);
          case BusyWait::waited:
            break;
        }
        // A device without manifestation tolerance can no longer be reached over USB until it is
        // reset, so another status request would fail. Having waited the time it asked for counts
        // as success, without a final confirmation from the device.
        if (!port_->IsManifestationTolerant()) {
          trace(globalTrace(), kTraceInfo, kName,
                "Manifestation done after poll timeout in dfuMANIFEST state (device is not manifestation tolerant)");
          return TLSTATUS_SUCCESS;
        }
        --budget;
        syncRepolled = false;
        result = port_->DfuGetStatus(status);
        break;
      case dfuwire::kDfuManifestSync:
        // As with dfuDNLOAD_SYNC, one repeat is allowed and a dfuMANIFEST wait in between permits
        // another.
        if (syncRepolled) {
          trace(globalTrace(), kTraceError, kName, "device seems to stuck in dfuMANIFEST_SYNC state");
          return TLSTATUS_INVALID_DEVICE_STATE;
        }
        syncRepolled = true;
        result = port_->DfuGetStatus(status);
        if (result != TLSTATUS_SUCCESS) {
          trace(globalTrace(), kTraceError, kName, "DfuGetStatus(in state dfuMANIFEST_SYNC) failed, st={:#x}", result);
          return result;
        }
        break;
      // Devices that are not tolerant have returned after their wait in dfuMANIFEST, so meeting
      // this state in a status reply is treated as a protocol error.
      case dfuwire::kDfuManifestWaitReset:
        trace(globalTrace(), kTraceError, kName, "unexpected state dfuMANIFEST_WAIT_RESET during manifestation");
        return TLSTATUS_INVALID_DEVICE_STATE;
      case dfuwire::kDfuError:
        trace(globalTrace(), kTraceError, kName, "device has enterred dfuERROR during manifestation, bStatus={:#X} ({})",
              status.bStatus, dfuStatusName(status.bStatus));
        return TLSTATUS_DFU_STATUS_ERROR + status.bStatus;
      default:
        trace(globalTrace(), kTraceError, kName, "invalid device state {:#X} ({}) during manifestation", status.bState,
              dfuStateName(status.bState));
        return TLSTATUS_INVALID_DEVICE_STATE;
    }
    // Catches a failed poll from the dfuMANIFEST case; going round the loop again would judge the
    // device by a status that was not properly read.
    if (result != TLSTATUS_SUCCESS) {
      trace(globalTrace(), kTraceError, kName, "DfuGetStatus during manifestation failed, st={:#x}", result);
      return result;
    }
  }
  trace(globalTrace(), kTraceInfo, kName, "Manifestation done");
  return TLSTATUS_SUCCESS;
}

}  // namespace tldfu
