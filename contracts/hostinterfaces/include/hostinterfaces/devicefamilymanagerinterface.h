// A hardware-access family ('DFMg'): finds devices of its kind and hands them
// to the host. The host calls every operation on its main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostinterfaces/valuerequest.h"

namespace Gearbay::Host {

class DeviceFamilyHostInterface;
class HostDeviceInterface;

struct FindDeviceRequest {
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  int32_t channelValue = 0;
  int32_t reserved3 = 0;
  int32_t deviceIndex = 0;
};
static_assert(sizeof(FindDeviceRequest) == 20);
static_assert(offsetof(FindDeviceRequest, channelValue) == 8);
static_assert(offsetof(FindDeviceRequest, deviceIndex) == 16);

class DeviceFamilyManagerInterface {
 public:
  virtual void setValue(ValueRequest* request) = 0;  // 0
  virtual void getValue(ValueRequest* request) = 0;  // 1
  virtual void release() = 0;                        // 2: destroys the family
  // 3: 0 keeps the family; anything else means the host releases it at once.
  virtual int32_t attach(DeviceFamilyHostInterface* host) = 0;
  virtual void detach() = 0;                                // 4
  virtual void poll() = 0;                                  // 5: once per idle pass
  virtual int32_t getDeviceCount() = 0;                     // 6
  virtual HostDeviceInterface* getDevice(int32_t index) = 0;  // 7: never null
  virtual uint32_t getFlags() = 0;                          // 8
  virtual const char* getModelName(int32_t index) = 0;      // 9
  virtual int32_t requestRescan() = 0;                      // 10
  virtual int32_t findDevice(FindDeviceRequest* request, const char* channelId) = 0;  // 11

 protected:
  ~DeviceFamilyManagerInterface() = default;
};

}  // namespace Gearbay::Host
