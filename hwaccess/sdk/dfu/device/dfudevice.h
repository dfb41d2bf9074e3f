// One opened DFU device: its port, its run mode, reboots between application
// and bootloader, and the firmware upgrade, which runs on a worker thread of
// its own (bring the device to dfuIDLE, select the target, let the device
// check a TL image's metadata, unlock the target, download block by block,
// follow the manifestation).
//
// Locks: the device lock serialises the calls (open, reboot, start, finish
// with its join, close, property reads); the worker never takes it. The
// status lock guards only the upgrade state, byte counts and completion
// status, so a status poll never waits for a USB transfer. A stop (finish or
// close) wakes a worker that waits out the device's bwPollTimeout at once:
// the waits run on the SDK clock against the stop signal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "sdk/base/tlstatus.h"
#include "sdk/dfu/port/dfudeviceportinterface.h"
#include "sdk/dfu/port/dfuenumeratorportinterface.h"
#include "sdk/images/dfuimagebase.h"

namespace tldfu {

class DfuDevice {
 public:
  static constexpr uint32_t kDefaultPollLimit = 50;
  static constexpr uint32_t kMaxBlockSize = 4096;
  static constexpr uint32_t kMaxTargetId = 255;
  // Bounds on what a device may make the host wait, each ending the upgrade
  // with TLSTATUS_TIMEOUT instead of a hang (bwPollTimeout reaches 4.66 h and
  // the poll budget repeats it). One wait: room for the slowest single flash
  // operation a bootloader may ask to be left alone for, the erase of a
  // whole QSPI NOR chip (30 to 80 s for 8 to 16 MB parts), which keeps the
  // waits of bwPollTimeout's third byte (from 65.5 s) usable. Busy time a
  // block and in the manifestation: the 300 s the road already gives a unit
  // to come back in DFU mode.
  static constexpr uint32_t kMaxPollWaitMs = 120000;
  static constexpr uint64_t kMaxBlockBusyMs = 300000;
  static constexpr uint64_t kMaxManifestationBusyMs = 300000;
  // Busy time of a whole download: the device picks the number of blocks
  // (wTransferSize down to 1), so the bound of a block alone lets one busy
  // once a block hold the upgrade for years. Room for the largest image
  // (16 MB) in 4 KiB blocks, each erased and programmed at the slowest
  // sector-erase and page-program times of QSPI NOR parts (about 0.45 s),
  // after a whole-chip erase: 33 min, rounded up to 40.
  static constexpr uint64_t kMaxDownloadBusyMs = 2400000;

  DfuDevice() = default;
  DfuDevice(const DfuDevice&) = delete;
  DfuDevice& operator=(const DfuDevice&) = delete;
  // Stops and joins a worker that is still running.
  ~DfuDevice();

  // Opens the device at the index on a USB DFU port.
  TLSTATUS OpenDevice(const DfuEnumeratorPortInterface& enumerator, uint32_t enumeratorType, uint32_t deviceIndex,
                      uint32_t flags);
  // The same on a port the caller made.
  TLSTATUS OpenDeviceOnPort(std::unique_ptr<DfuDevicePortInterface> port,
                            const DfuEnumeratorPortInterface& enumerator, uint32_t enumeratorType,
                            uint32_t deviceIndex, uint32_t flags);
  TLSTATUS RebootDevice(uint32_t runMode, uint32_t flags);
  // The device keeps its own reference to the image until finish or close.
  TLSTATUS StartUpgrade(std::shared_ptr<const DfuImageBase> image, uint32_t imageType, uint32_t targetId,
                        uint32_t flags);
  TLSTATUS GetUpgradeStatus(uint32_t* upgradeState, uint64_t* currentBytes, uint64_t* totalBytes,
                            TLSTATUS* completionStatus);
  TLSTATUS FinishUpgrade(uint32_t flags);
  void RequestCloseDevice();
  TLSTATUS GetDevicePropertyUint(uint32_t propertyId, uint32_t& value);
  TLSTATUS GetDevicePropertyString(uint32_t propertyId, char16_t* buffer, uint32_t bufferMaxItems);

  uint32_t RunMode() const { return runMode_; }
  DfuDevicePortInterface* Port() { return port_.get(); }
  void SetPollLimits(uint32_t download, uint32_t manifestation) {
    downloadPollLimit_ = download;
    manifestationPollLimit_ = manifestation;
  }
  void SetMetadataCheck(bool on) { metadataCheck_ = on; }

 private:
  TLSTATUS CheckUsable(const char* function) const;
  void SetUpgradeState(uint32_t state, TLSTATUS completion);
  void StopAndJoinWorker();
  void ThreadRoutine();
  TLSTATUS UpgradeOperation();
  TLSTATUS PrepareForUpgrade();
  TLSTATUS EnsureDfuIDLE();
  TLSTATUS CheckImageCompatibility();
  TLSTATUS UnlockTarget();
  TLSTATUS DoDownload();
  // DFU_ABORT on the way out of a stopped upgrade; its failure is only traced.
  TLSTATUS AbortOnStop(const char* function);
  // Waits the device's poll time-out on the SDK clock, never less than
  // asked; false when a stop request ended the wait early.
  bool WaitPollTimeout(uint32_t milliseconds);
  enum class BusyWait { waited, stopped, overLimit };
  // Waits a busy device's poll time-out unless it passes kMaxPollWaitMs or
  // would take busyMs, the time already waited in this phase, past limitMs.
  BusyWait WaitWhileBusy(uint32_t pollTimeoutMs, uint64_t& busyMs, uint64_t limitMs);
  // A status other than OK in a state other than dfuERROR: the device could
  // not take what it was sent. DFU_ABORT brings it back to dfuIDLE (its
  // failure only traced); the result is the status as for dfuERROR.
  TLSTATUS FailOnDeviceStatus(const char* function, uint8_t bStatus);
  bool StopRequested();

  std::mutex deviceMutex_;
  std::unique_ptr<DfuDevicePortInterface> port_;
  std::thread worker_;
  TLSTATUS workerResult_ = TLSTATUS_SUCCESS;
  // The stop request, with what a waiting worker sleeps on.
  std::mutex stopMutex_;
  std::condition_variable stopChanged_;
  bool stopRequest_ = false;
  std::atomic<uint32_t> runMode_{0};

  std::mutex statusMutex_;
  uint32_t upgradeState_ = 0;
  uint64_t totalBytes_ = 0;
  uint64_t currentBytes_ = 0;
  TLSTATUS completionStatus_ = TLSTATUS_SUCCESS;

  uint8_t targetId_ = 0;
  uint32_t upgradeFlags_ = 0;
  uint32_t imageType_ = 0;
  std::shared_ptr<const DfuImageBase> image_;
  uint32_t downloadPollLimit_ = kDefaultPollLimit;
  uint32_t manifestationPollLimit_ = kDefaultPollLimit;
  bool rebooting_ = false;
  bool closed_ = false;
  bool metadataCheck_ = true;
};

// Trace words of the upgrade states.
const char* upgradeStateName(uint32_t state);

}  // namespace tldfu
