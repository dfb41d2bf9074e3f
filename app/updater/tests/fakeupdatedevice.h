// A device as the updater meets it: it tells its name, flags and versions,
// and its update reports the records it was given and ends with a chosen
// code. An update may be held until the test lets it end. The test family
// plug-in has no update road of its own yet; these tests need the device's
// side exactly, without a plug-in between.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "devices/busdevice.h"
#include "foundation/messaging/message.h"
#include "hostinterfaces/hostdeviceinterface.h"
#include "qel/gui.h"

namespace Gearbay::UpdaterTesting {

class FakeUpdateDevice final : public Host::HostDeviceInterface {
 public:
  explicit FakeUpdateDevice(std::string deviceName) : name(std::move(deviceName)) {}

  void setValue(Host::ValueRequest*) override {}
  void getValue(Host::ValueRequest* request) override {
    auto* info = Host::requestAs<Host::FirmwareInfoRequest>(request, Host::kFirmwareInfoRequestKind);
    if (info == nullptr || !answersVersions) {
      return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    std::snprintf(info->installedVersion, sizeof info->installedVersion, "%s", installed.c_str());
    std::snprintf(info->availableVersion, sizeof info->availableVersion, "%s", available.c_str());
  }
  void release() override {}
  uint32_t getDeviceType() override { return 0x4D696464; }
  int32_t getDescription(Host::DeviceDescription* description) override {
    description->name = name.c_str();
    description->deviceId = name.c_str();
    return 0;
  }
  bool isAvailable() override { return true; }
  uint32_t getFlags() override { return flags; }
  int32_t updateFirmware(Host::FirmwareProgressInterface* progress, int32_t) override {
    ++updatesStarted;
    {
      std::unique_lock<std::mutex> lock(mutex);
      released.wait(lock, [this] { return !holdUpdate; });
    }
    for (const Host::FirmwareProgress& record : reports) {
      progress->updateProgress(&record);
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      installed = available;  // what a finished update leaves behind
    }
    ++updatesEnded;
    return result;
  }
  void* getServerKey() override { return nullptr; }
  uint32_t getStateFlags() override { return 0; }
  void* getServerContext() override { return nullptr; }
  void setServerId(uint32_t) override {}
  int32_t reserved12() override { return 0; }

  // Holds the next updates until letGo().
  void hold() {
    std::lock_guard<std::mutex> lock(mutex);
    holdUpdate = true;
  }
  void letGo() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      holdUpdate = false;
    }
    released.notify_all();
  }
  std::string installedVersion() {
    std::lock_guard<std::mutex> lock(mutex);
    return installed;
  }

  static Host::FirmwareProgress step(int index, int count, const char* stepName, float fraction) {
    Host::FirmwareProgress record;
    record.phase = 1;
    record.stepIndex = index;
    record.stepCount = count;
    std::snprintf(record.stepName, sizeof record.stepName, "%s", stepName);
    record.progress = fraction;
    return record;
  }

  const std::string name;
  uint32_t flags = kFirmwareInfoValid;
  bool answersVersions = true;
  std::string installed = "1.0.0";
  std::string available = "1.2.0";
  std::vector<Host::FirmwareProgress> reports;
  int32_t result = 0;
  std::atomic<int> updatesStarted{0};
  std::atomic<int> updatesEnded{0};

 private:
  std::mutex mutex;
  std::condition_variable released;
  bool holdUpdate = false;
};

// Calls the action from inside the progress dialog's modal run (the test's
// own loop passes do not return while it runs).
class OnceTheDialogRuns final : public QEL::Object {
 public:
  explicit OnceTheDialogRuns(std::function<void()> todo) : action(std::move(todo)) {
    QEL::post(asObserver(), 1, "check");
  }
  ~OnceTheDialogRuns() override { forgetSignals(); }
  void notify(QEL::ISubject*, QEL::IMessage*) override {
    if (QELGetGUI()->countModalRuns() > 0) {
      action();
    } else {
      QEL::post(asObserver(), 1, "check");
    }
  }

 private:
  std::function<void()> action;
};

}  // namespace Gearbay::UpdaterTesting
