// How the family manager reaches its owner (the hub of bus devices).
#pragma once

#include <cstdint>

#include "hostinterfaces/devicefamilyhostinterface.h"

namespace Gearbay {

class FamilyManagerDelegate {
 public:
  virtual bool hostQuery() = 0;                                                            // 0
  virtual void familyChanged(Host::DeviceFamilyManagerInterface* family, int32_t code) = 0;  // 1
  virtual int32_t deviceChanged(Host::DeviceFamilyManagerInterface* family, Host::HostDeviceInterface* device,
                                int32_t code) = 0;                                         // 2
  virtual Host::HostServicesInterface* getHostServices() = 0;                              // 3
  virtual void devicesUpdated() = 0;                                                       // 4

 protected:
  ~FamilyManagerDelegate() = default;
};

}  // namespace Gearbay
