#pragma once

#include <cstdint>

#include "core/runtime/corename.h"
#include "core/runtime/corevector.h"
#include "families/managers/devicesource.h"
#include "sdk/enumeration/deviceenumeratorinterface.h"

// The USB audio interfaces as the SDK's family enumerator finds them. The
// enumerator is shared by every source of the process and not owned.
//
// Changes are noticed on the family's poll (the enumerator's change count)
// and on a rescan request; both report code 1 to the listener.
class SdkDeviceSource final : public DeviceSource {
public:
  explicit SdkDeviceSource(korsdk::DeviceEnumeratorInterface& enumerator);
  ~SdkDeviceSource() override;

  // 104 when the enumeration fails, 2000 when the arrival notification
  // cannot be armed; the notification is left to the host when it watches
  // the bus itself.
  int32_t start(DeviceFamilyListener* listener) override;
  void stop() override;
  int32_t getCount() override;
  int32_t createAdapter(DeviceAdapter** adapter, int32_t index) override;
  void poll() override;
  void requestRescan() override;
  // The interface GUID texts of the family.
  int32_t modelNameCount() override { return modelNames_.count(); }
  const char* modelName(int32_t index) override;

  korsdk::DeviceEnumeratorInterface& enumerator() const { return enumerator_; }

private:
  void changed();

  CoreVector<CoreName64> modelNames_{5};
  DeviceFamilyListener* listener_ = nullptr;
  int32_t lastChangeCount_ = 0;
  bool started_ = false;
  bool stale_ = false;
  korsdk::DeviceEnumeratorInterface& enumerator_;
};
