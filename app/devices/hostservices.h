// The services the host offers its families, answered by interface code.
// Read-only after start-up; any thread may ask.
#pragma once

#include "hostinterfaces/devicefamilyhostinterface.h"

namespace Gearbay {

class SimpleBusDeviceHub;

class HostServices final : public Host::HostServicesInterface {
 public:
  explicit HostServices(SimpleBusDeviceHub& hub) : hub_(hub) {}

  void setValue(Host::ValueRequest*) override {}
  // 'MIOH' and 'DScH' are answered null; 'UHIM' with the HID manager while
  // the HID service runs; every other code leaves the answer as it was.
  void getValue(Host::ValueRequest* request) override;
  void release() override {}

 private:
  SimpleBusDeviceHub& hub_;
};

}  // namespace Gearbay
