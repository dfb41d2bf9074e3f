// What the host offers to an attached family. Families keep the pointers they
// get until detach and never release them.
#pragma once

#include <cstdint>

#include "hostinterfaces/valuerequest.h"

namespace Gearbay::Host {

class DeviceFamilyManagerInterface;
class HostDeviceInterface;

// Owned by the host; families reach it for the life of their attach. Any
// thread may ask it.
class HostServicesInterface {
 public:
  virtual void setValue(ValueRequest* request) = 0;  // 0: does nothing
  virtual void getValue(ValueRequest* request) = 0;  // 1: answers InterfaceRequests
  virtual void release() = 0;                        // 2: does nothing; the host owns it

 protected:
  ~HostServicesInterface() = default;
};

class DeviceFamilyHostInterface {
 public:
  // Codes of familyChanged and deviceChanged.
  static constexpr int32_t kDevicesChanged = 1;
  static constexpr int32_t kDeviceFlagsChanged = 6;

  virtual bool hostQuery() = 0;  // 0
  // 1 and 2 may be called on any thread of the plug-in; they never block.
  virtual int32_t familyChanged(DeviceFamilyManagerInterface* family, int32_t code) = 0;
  virtual int32_t deviceChanged(DeviceFamilyManagerInterface* family, HostDeviceInterface* device,
                                int32_t code) = 0;
  virtual HostServicesInterface* getHostServices() = 0;  // 3: null without services

 protected:
  ~DeviceFamilyHostInterface() = default;
};

}  // namespace Gearbay::Host
