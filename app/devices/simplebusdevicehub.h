// The manager of bus devices: the application's bridge to the hardware. It
// holds the HID service, the services answered to families and the family
// manager, and polls the families from the main thread's idle passes (BusDevicePolling).
#pragma once

#include <cstdint>

#include "familymanagerdelegate.h"
#include "foundation/object/object.h"
#include "hardwaredevicefamilymanager.h"
#include "hidchangewatch.h"
#include "hostservices.h"

namespace Gearbay {

class SimpleBusDeviceHub : public QEL::Object, public FamilyManagerDelegate {
  QEL_DECLARE_CLASS(SimpleBusDeviceHub)

 public:
  // The idle task that runs pollFamilies; start-up registers it with the GUI
  // when at least one family was kept.
  struct IdleTask {
    int64_t interval = 0;
    int64_t nextDue = 0;
    bool periodic = false;
    bool registered = false;
  };

  // The process-wide hub, made on the first call and released at exit
  // through the runtime registry; no reference is added.
  static SimpleBusDeviceHub* instance();

  SimpleBusDeviceHub();

  // On: makes the HID service of the plug-in manager's class "USB Support"
  // unless one is held (none when that fails), and has the main loop watch
  // its manager's USB changes. Off: stops the watch, then releases it.
  void enableHidSupport(bool on);
  UsbHidStaticsInterface* hidService() const { return usbHidService_; }
  const HidChangeWatch& hidChangeWatch() const { return hidChangeWatch_; }

  // The idle task's body: every family's poll, in list order (a family whose
  // poll throws is dropped).
  void pollFamilies();

  // Shut-down: withdraws and releases what the family manager holds, then the HID service.
  void shutDown();

  HardwareDeviceFamilyManager& familyManager() { return *familyManager_; }
  IdleTask& idleTask() { return idleTask_; }

  // FamilyManagerDelegate
  bool hostQuery() override { return false; }
  void familyChanged(Host::DeviceFamilyManagerInterface*, int32_t) override {}
  int32_t deviceChanged(Host::DeviceFamilyManagerInterface*, Host::HostDeviceInterface*, int32_t) override {
    return 0;
  }
  Host::HostServicesInterface* getHostServices() override { return &hostServices_; }
  void devicesUpdated() override {}

 protected:
  ~SimpleBusDeviceHub() override;

 private:
  IdleTask idleTask_;
  UsbHidStaticsInterface* usbHidService_ = nullptr;
  HidChangeWatch hidChangeWatch_;
  HostServices hostServices_;
  HardwareDeviceFamilyManager* familyManager_;
};

}  // namespace Gearbay
