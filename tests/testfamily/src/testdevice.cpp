/*
 * Plays a device whose answers and firmware updates follow settings made by a test. An update runs
 * on the caller's thread: updateFirmware checks and counts, runUpdate sends the planned reports
 * and may then block until endBlockedUpdate or setAvailable(false) wakes it. The firmware mutex
 * guards the plan, versions and counters and is not recursive, so it is released around progress
 * reports. Control calls take the family mutex first and the firmware mutex second; code here must
 * not take them in the opposite order.
 */
#include "testdevice.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "familystate.h"

namespace TestFamily {

using namespace Gearbay::Host;

// Copies the strings, with null becoming empty, so the spec need not outlive the call. Giving
// either version stores fixed version texts; with neither, getValue derives them from
// firmwareVersion.
TestDevice::TestDevice(int family, const DeviceSpec& spec)
    : deviceFlags(spec.deviceFlags),
      stateFlags(spec.stateFlags),
      firmwareVersion(spec.firmwareVersion),
      family_(family),
      name_(spec.name != nullptr ? spec.name : ""),
      classId_(spec.classId != nullptr ? spec.classId : ""),
      deviceId_(spec.deviceId != nullptr ? spec.deviceId : ""),
      serial_(spec.serial != nullptr ? spec.serial : ""),
      type_(spec.type),
      descriptionFlags_(spec.descriptionFlags),
      hasServerKey_(spec.hasServerKey) {
  if (spec.servesCascading) {
    cascadeServer_ = std::make_unique<CascadeServer>(serverId);
    cascadeServer_->setMaster(spec.masterClassId, spec.masterDeviceId);
    cascadeServer_->setAnswerCode(spec.answerCode);
  }
  if (spec.installedVersion != nullptr || spec.availableVersion != nullptr) {
    setFirmwareInfo(spec.installedVersion, spec.availableVersion);
  }
}

void TestDevice::setFirmwareInfo(const char* installed, const char* availableText) {
  std::lock_guard lock(firmwareMutex_);
  hasInfo_ = true;
  installedVersion_ = installed != nullptr ? installed : "";
  availableVersion_ = availableText != nullptr ? availableText : "";
}

// Null and empty differ for installedAfter: null leaves the installed version alone after a
// success, while "" replaces it with an empty text.
void TestDevice::setUpdatePlan(const UpdatePlan& plan) {
  std::lock_guard lock(firmwareMutex_);
  plan_.mode = plan.mode;
  plan_.result = plan.result;
  plan_.steps = plan.steps != nullptr ? plan.steps : "";
  plan_.changesInstalled = plan.installedAfter != nullptr;
  plan_.installedAfter = plan.installedAfter != nullptr ? plan.installedAfter : "";
}

// An update already past its start works on its own copy of the plan, so this affects the next
// one.
void TestDevice::setUpdateResult(int32_t result) {
  std::lock_guard lock(firmwareMutex_);
  plan_.result = result;
}

void TestDevice::setAvailable(bool nowAvailable) {
  std::lock_guard lock(firmwareMutex_);
  // Stored under the mutex although it is atomic: otherwise the change could fall between a
  // waiting update's check and its sleep, and the wake-up would be lost.
  available.store(nowAvailable);
  unblocked_.notify_all();
}

bool TestDevice::endBlockedUpdate(int32_t result) {
  std::lock_guard lock(firmwareMutex_);
  // A request stays pending until the blocked update consumes it, so a second call in that gap is
  // refused rather than overwriting the first result.
  if (updateCounters_.blocked == 0 || endRequested_) {
    return false;
  }
  endRequested_ = true;
  endResult_ = result;
  unblocked_.notify_all();
  return true;
}

UpdateCounters TestDevice::updateCounters() const {
  std::lock_guard lock(firmwareMutex_);
  return updateCounters_;
}

// A cascade server takes precedence over hasServerKey_. The cast picks the server interface before
// the pointer turns into void*, since that is the type the library will assume.
void* TestDevice::getServerKey() {
  if (cascadeServer_ != nullptr) {
    // The library calls its key as a server.
    return static_cast<Deziv::NetworkServerInterface*>(cascadeServer_.get());
  }
  return hasServerKey_ ? &serverKey_ : nullptr;
}

void TestDevice::getValue(ValueRequest* request) {
  if (auto* info = requestAs<FirmwareInfoRequest>(request, kFirmwareInfoRequestKind)) {
    std::lock_guard lock(firmwareMutex_);
    if (hasInfo_) {
      std::snprintf(info->installedVersion, sizeof(info->installedVersion), "%s", installedVersion_.c_str());
      std::snprintf(info->availableVersion, sizeof(info->availableVersion), "%s", availableVersion_.c_str());
      return;
    }
    // High bits and low byte are printed in hex, and the available version is one higher: 0x104
    // gives v1.04 and v1.05, 0x1FF gives v1.ff and v2.00.
    int32_t version = firmwareVersion.load();
    std::snprintf(info->installedVersion, sizeof(info->installedVersion), "v%x.%02x", unsigned(version >> 8),
                  unsigned(version & 0xFF));
    std::snprintf(info->availableVersion, sizeof(info->availableVersion), "v%x.%02x", unsigned((version + 1) >> 8),
                  unsigned((version + 1) & 0xFF));
  }
}

// The description points into this device's own strings, so it is valid only as long as the device
// exists.
int32_t TestDevice::getDescription(DeviceDescription* description) {
  {
    std::lock_guard lock(FamilyState::instance().mutex);
    if (FamilyState::instance().families[family_].throwFrom == kThrowFromDeviceDescription) {
      throw std::runtime_error("test family: device description");
    }
  }
  description->name = name_.c_str();
  description->classId = classId_.c_str();
  description->deviceId = deviceId_.c_str();
  description->path = serial_.c_str();
  description->flags = descriptionFlags_;
  description->firmwareVersion = firmwareVersion.load();
  return description->firmwareVersion;
}

int32_t TestDevice::updateFirmware(FirmwareProgressInterface* progress, int32_t options) {
  // Taken before the update starts and compared at its end, to notice a family that was detached
  // or released meanwhile.
  const int departuresBefore = familyDepartures();
  {
    std::lock_guard lock(firmwareMutex_);
    ++updateCounters_.started;
  }
  // As a real device: the options and availability are checked before anything is reported.
  const int32_t result =
      options != 0 ? kResultUnsupported : !available.load() ? kResultNotAvailable : runUpdate(progress);
  // Read before the firmware mutex is locked, because it takes the family mutex. The other way
  // round it could deadlock with a control call such as TestFamilyUpdateCounters.
  const bool familyLeft = familyDepartures() != departuresBefore;
  std::lock_guard lock(firmwareMutex_);
  ++updateCounters_.ended;
  updateCounters_.lastResult = result;
  updateCounters_.endedAfterFamilyLeft += familyLeft ? 1 : 0;
  return result;
}

int32_t TestDevice::runUpdate(FirmwareProgressInterface* progress) {
  std::unique_lock lock(firmwareMutex_);
  // A copy, so the plan can be replaced during the update; the string views below also point into
  // it.
  const Plan plan = plan_;
  if (plan.mode == kUpdateFailsAtOnce) {
    return plan.result;
  }
  std::vector<std::string> names;
  // Splits at semicolons: "Application;Presets" gives two names, a trailing semicolon adds none,
  // and an empty text gives no steps, leaving just the opening report.
  for (std::string_view rest = plan.steps; !rest.empty();) {
    const size_t end = rest.find(';');
    names.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  lock.unlock();

  // The host may get its reports at any time: none is made under the lock.
  FirmwareProgress step;
  step.stepCount = int32_t(names.size());
  step.stepIndex = -1;
  step.progress = -1.0f;
  report(progress, step);
  for (size_t index = 0; index < names.size(); ++index) {
    step.phase = 1;
    step.stepIndex = int32_t(index);
    std::snprintf(step.stepName, sizeof(step.stepName), "%s", names[index].c_str());
    // Three reports for each step, so two steps make 7 with the opening one. An update that never
    // ends stops after the first report of its first step.
    for (float done : {-1.0f, 0.5f, 1.0f}) {
      step.progress = done;
      report(progress, step);
      if (plan.mode == kUpdateNeverEnds) {
        break;
      }
    }
    if (plan.mode == kUpdateNeverEnds) {
      break;
    }
  }

  lock.lock();
  int32_t result = plan.result;
  if (plan.mode == kUpdateNeverEnds) {
    ++updateCounters_.blocked;
    // Waiting releases the mutex, which lets the control face in. If a request and an unplugging
    // are both present, the requested result wins.
    unblocked_.wait(lock, [this] { return endRequested_ || !available.load(); });
    --updateCounters_.blocked;
    result = endRequested_ ? endResult_ : kResultUpdateFailed;
    endRequested_ = false;
  }
  if (result == kResultSuccess && plan.changesInstalled) {
    hasInfo_ = true;
    installedVersion_ = plan.installedAfter;
  }
  return result;
}

// Counts a report after the sink has returned and locks only then, so a sink may itself query this
// device.
void TestDevice::report(FirmwareProgressInterface* progress, const FirmwareProgress& step) {
  progress->updateProgress(&step);
  std::lock_guard lock(firmwareMutex_);
  ++updateCounters_.reports;
}

// Only a change in this sum matters: a detach followed by a release counts as two. A device
// outside both families has no counters and gives 0.
int TestDevice::familyDepartures() const {
  if (!FamilyState::validFamily(family_)) {
    return 0;
  }
  std::lock_guard lock(FamilyState::instance().mutex);
  const Counters& counters = FamilyState::instance().families[family_].counters;
  return counters.detaches + counters.familiesReleased;
}

bool TestDevice::isAvailable() {
  std::lock_guard lock(FamilyState::instance().mutex);
  if (FamilyState::instance().families[family_].throwFrom == kThrowFromDeviceState) {
    throw std::runtime_error("test family: device state");
  }
  return available.load();
}

}  // namespace TestFamily
