// The firmware update of a device: the sections of its model, one job per
// section, progress for the host and the wait for the device to come back.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "families/devices/familydevicebase.h"
#include "families/devices/familyupdatehooks.h"
#include "families/devices/updatepacer.h"
#include "families/interfaces/firmwarejob.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

namespace {

// Only the first sections of a model take part in an update.
constexpr int32_t kSectionsConsidered = 5;
constexpr int32_t kJobPollMs = 50;
constexpr int32_t kReturnWaitMs = 20000;
// Every report is a message in the host's queue: the wait for the device to
// come back reports at this pace rather than as fast as it can loop.
constexpr int32_t kReturnReportMs = 100;
constexpr float kNearEnd = 0.9f;
// Below this a step has not really begun: its progress is shown as unknown.
constexpr float kLeastKnown = 0.01f;

// The host's progress record as the sections go by.
class ProgressReport {
public:
  ProgressReport(FirmwareProgressInterface* sink, int32_t stepCount) : sink_(sink) {
    record_.phase = 0;
    record_.stepCount = stepCount;
    record_.stepIndex = -1;
    record_.progress = -1.0f;
  }

  void beginStep(int32_t index, const char* name) {
    record_.stepIndex = index;
    std::snprintf(record_.stepName, sizeof record_.stepName, "%s", name != nullptr ? name : "");
    record_.progress = -1.0f;
    nearEnd_ = false;
    send();
  }

  void jobProgress(int32_t current, int32_t total) {
    float progress = -1.0f;
    if (total != 0 && current < total) {
      progress = float(double(current) / double(total));
      if (progress < kLeastKnown) progress = -1.0f;
    }
    const bool known = progress >= 0.0f;
    if (progress >= kNearEnd) nearEnd_ = true;
    if (known && record_.phase == 0 && !nearEnd_) record_.phase = 1;
    // The last step has sent its data and the device is busy with it: no
    // step to show any more.
    if (!known && nearEnd_ && lastStep()) record_.phase = 0;
    record_.progress = progress;
    send();
  }

  void waitingForDevice() {
    record_.progress = -1.0f;
    if (nearEnd_ && lastStep()) record_.phase = 0;
    send();
  }

  bool hasSink() const { return sink_ != nullptr; }

private:
  bool lastStep() const { return record_.stepIndex + 1 == record_.stepCount; }
  void send() {
    if (sink_ != nullptr) sink_->updateProgress(&record_);
  }

  FirmwareProgressInterface* sink_;
  FirmwareProgress record_;
  bool nearEnd_ = false;
};

// Names the device to its family for as long as the update runs.
class UpdatedDeviceMark {
public:
  UpdatedDeviceMark(FamilyUpdateHooks* family, FamilyDeviceBase* device) : family_(family) {
    if (family_ != nullptr) family_->setUpdatedDevice(device);
  }
  ~UpdatedDeviceMark() {
    if (family_ != nullptr) family_->setUpdatedDevice(nullptr);
  }
  UpdatedDeviceMark(const UpdatedDeviceMark&) = delete;
  UpdatedDeviceMark& operator=(const UpdatedDeviceMark&) = delete;

private:
  FamilyUpdateHooks* family_;
};

// The family's updating mark while the sections are sent; the previous mark
// comes back however they end.
class UpdatingMark {
public:
  explicit UpdatingMark(FamilyUpdateHooks* family) : family_(family) {
    if (family_ != nullptr) previous_ = family_->exchangeUpdating(true);
  }
  ~UpdatingMark() {
    if (family_ != nullptr) family_->exchangeUpdating(previous_);
  }
  UpdatingMark(const UpdatingMark&) = delete;
  UpdatingMark& operator=(const UpdatingMark&) = delete;

private:
  FamilyUpdateHooks* family_;
  bool previous_ = false;
};

// 0 when every section went, else the first failure. A section that failed
// is waited for before the next would start, so no thread of the job outlives
// the loop with an error.
int32_t sendSections(FirmwareJob& job, const std::vector<const FirmwareSection*>& sections, ProgressReport& report,
                     int32_t settleMillis, UpdatePacer& pacer) {
  const size_t count = sections.size();
  for (size_t k = 0; k < count; ++k) {
    const FirmwareSection& section = *sections[k];
    report.beginStep(int32_t(k), section.name);
    int32_t result = job.Start(section.image, section.size, section.index, k + 1 < count);
    if (result == kResultSuccess) {
      for (;;) {
        int32_t finished = 0, current = 0, total = 0;
        result = job.GetProgress(&finished, &current, &total);
        if (result != kResultSuccess) break;
        report.jobProgress(current, total);
        if (finished != 0) break;
        pacer.pause(kJobPollMs);
      }
      if (result == kResultSuccess && settleMillis > 0) pacer.pause(settleMillis);
    }
    if (result != kResultSuccess) {
      const int32_t waited = job.Wait();
      return waited != kResultSuccess ? waited : result;
    }
  }
  return kResultSuccess;
}

}  // namespace

int32_t FamilyDeviceBase::updateFirmware(FirmwareProgressInterface* progress, int32_t options) {
  if (options != 0) return kResultUnsupported;
  if (!isAvailable()) return kResultNotAvailable;

  std::vector<const FirmwareSection*> selected;
  bool powerCycle = false;
  bool keepOpen = false;
  int32_t settleMillis = 0;
  {
    CoreScopedLock guard(familyLock());
    const int32_t considered = std::min(model_->sections.count(), kSectionsConsidered);
    for (int32_t i = 0; i < considered; ++i) {
      if (model_->sections[i].flags & FirmwareSection::kAlwaysSent) selected.push_back(&model_->sections[i]);
    }
    powerCycle = (updateFlags_ & kPowerCycleAfterUpdate) != 0;
    keepOpen = keepOpenDuringUpdate_ != 0;
    settleMillis = settleMillis_;
  }
  if (selected.empty()) return kResultNotAvailable;

  FamilyUpdateHooks* const family = dynamic_cast<FamilyUpdateHooks*>(family_);
  UpdatedDeviceMark mark(family, this);
  ProgressReport report(progress, int32_t(selected.size()));
  UpdatePacer& pacer = updatePacer();

  std::unique_ptr<FirmwareJob> job(createUpdateJob());
  if (!job) return kResultNotAvailable;
  if (const int32_t status = job->CheckStatus(); status != kResultSuccess) return status;

  int32_t result;
  {
    UpdatingMark updating(family);
    if (!keepOpen && family != nullptr) family->closeForUpdate(this);
    result = sendSections(*job, selected, report, settleMillis, pacer);
    // Finishing is the last step of the update itself (a USB DFU device ends
    // its download there): when it fails, the sections were not all taken.
    const int32_t finished = job->Finish();
    if (result == kResultSuccess) result = finished;
  }
  job.reset();

  if (powerCycle) return result == kResultSuccess ? kResultPowerCycleNeeded : result;

  if (settleMillis > 0) pacer.pause(settleMillis);
  if (family != nullptr) family->pollAfterUpdate();
  if (report.hasSink()) {
    const int64_t since = pacer.nowMs();
    // Counted as well as measured: a clock that stands still ends the wait too.
    for (int32_t waited = 0; waited < kReturnWaitMs && pacer.nowMs() - since < kReturnWaitMs && !isAvailable();
         waited += kReturnReportMs) {
      report.waitingForDevice();
      pacer.pause(kReturnReportMs);
    }
    // A device that restarts by itself and is not back has not shown that it
    // runs the new firmware: telling the user it was updated would be a guess.
    if (result == kResultSuccess && !isAvailable()) result = kResultUpdateFailed;
  }
  return result;
}
