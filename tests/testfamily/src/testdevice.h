// A device of the test family: every answer comes from settings a test makes
// through the control face.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "hostinterfaces/hostdeviceinterface.h"
#include "cascadeserver.h"
#include "hostinterfaces/resultcodes.h"
#include "testfamily/testfamilycontrol.h"

namespace TestFamily {

class TestDevice final : public Gearbay::Host::HostDeviceInterface {
 public:
  TestDevice(int family, const DeviceSpec& spec);

  void setValue(Gearbay::Host::ValueRequest*) override {}
  void getValue(Gearbay::Host::ValueRequest* request) override;
  void release() override {}  // owned by the family's list
  uint32_t getDeviceType() override { return type_; }
  int32_t getDescription(Gearbay::Host::DeviceDescription* description) override;
  bool isAvailable() override;
  uint32_t getFlags() override { return deviceFlags.load(); }
  int32_t updateFirmware(Gearbay::Host::FirmwareProgressInterface* progress, int32_t options) override;
  void* getServerKey() override;
  uint32_t getStateFlags() override { return stateFlags.load(); }
  void* getServerContext() override { return const_cast<char*>(name_.c_str()); }
  void setServerId(uint32_t id) override { serverId.store(id); }
  int32_t reserved12() override { return 0; }

  int family() const { return family_; }

  void setFirmwareInfo(const char* installed, const char* availableText);
  void setUpdatePlan(const UpdatePlan& plan);
  void setUpdateResult(int32_t result);
  // Unplugs or plugs in; unplugging ends a blocked update.
  void setAvailable(bool available);
  bool endBlockedUpdate(int32_t result);
  UpdateCounters updateCounters() const;
  // Null for a device that does not serve cascading.
  CascadeServer* cascadeServer() const { return cascadeServer_.get(); }

  std::atomic<bool> available{true};
  std::atomic<uint32_t> deviceFlags;
  std::atomic<uint32_t> stateFlags;
  std::atomic<int32_t> firmwareVersion;
  std::atomic<uint32_t> serverId{0};

 private:
  int family_;
  std::string name_, classId_, deviceId_, serial_;
  uint32_t type_;
  int32_t descriptionFlags_;
  bool hasServerKey_;
  // A key that is no network server: the network library must never call it.
  struct NotAServer {
    uint64_t poison = 0xDEADDEADDEADDEADull;
  } serverKey_;
  std::unique_ptr<CascadeServer> cascadeServer_;  // after serverId, which it reads

  // The firmware side, set by the test's thread and read by the updater's.
  struct Plan {
    int32_t mode = kUpdateRunsSteps;
    int32_t result = 0;
    std::string steps = "Application";
    bool changesInstalled = false;
    std::string installedAfter;
  };
  int32_t runUpdate(Gearbay::Host::FirmwareProgressInterface* progress);
  void report(Gearbay::Host::FirmwareProgressInterface* progress, const Gearbay::Host::FirmwareProgress& step);
  // Detaches and releases of the family so far, to see whether it left during an update.
  int familyDepartures() const;

  mutable std::mutex firmwareMutex_;
  std::condition_variable unblocked_;
  bool hasInfo_ = false;
  std::string installedVersion_, availableVersion_;
  Plan plan_;
  UpdateCounters updateCounters_{};
  bool endRequested_ = false;
  int32_t endResult_ = 0;
};

}  // namespace TestFamily
