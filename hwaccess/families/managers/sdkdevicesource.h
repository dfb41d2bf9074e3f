#pragma once

#include <cstdint>
#include <memory>

#include "core/runtime/corename.h"
#include "core/runtime/corevector.h"
#include "families/managers/devicesource.h"
#include "families/sdkdevices/sdkdevicelist.h"

// The USB audio interfaces as the SDK lists them: an SdkDeviceAdapter for a
// unit in its application, a BootModeAdapter for one waiting in its
// bootloader. The list is shared with the adapters' firmware jobs.
//
// Changes are noticed on the family's poll, which runs on the host's main
// loop: it delivers the bus's waiting arrival and removal reports, then reads
// the list's change count; a change and a rescan request both report code 1
// to the listener.
class SdkDeviceSource final : public DeviceSource {
public:
  explicit SdkDeviceSource(std::shared_ptr<SdkDeviceList> list);
  ~SdkDeviceSource() override;

  // 104 when the enumeration fails, 2000 when the arrival notification
  // cannot be armed; the notification is left to the host when it watches
  // the bus itself.
  int32_t start(DeviceFamilyListener* listener) override;
  void stop() override;
  int32_t getCount() override;
  // 100 when the unit is gone or its SDK device cannot be made.
  int32_t createAdapter(DeviceAdapter** adapter, int32_t index) override;
  void poll() override;
  void requestRescan() override;
  // The interface GUID texts of the family.
  int32_t modelNameCount() override { return modelNames_.count(); }
  const char* modelName(int32_t index) override;

  SdkDeviceList& list() const { return *list_; }

private:
  void changed();

  CoreVector<CoreName64> modelNames_{5};
  DeviceFamilyListener* listener_ = nullptr;
  int32_t lastChangeCount_ = 0;
  bool started_ = false;
  bool stale_ = false;
  std::shared_ptr<SdkDeviceList> list_;
};
