// What the SDK hands its callers for one opened device: the device's model and
// family, and getters of the further interfaces it supports. Each getter
// answers null unless the class has that interface; a returned interface is a
// view of the same object, never released on its own. Deleting through any of
// them destroys the whole device once. Callers go through the getters and
// never cast.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/base/tlstatus.h"

namespace korsdk {

struct UsbDeviceProperties {
  uint32_t vendorId = 0;
  // What the device reports now; for the devices that switch audio modes it
  // tells the mode.
  uint32_t productId = 0;
  uint32_t bcdDevice = 0;
  std::u16string serialNumberString;
  std::u16string manufacturerString;
  std::u16string productString;
  // The driver's word after the product text; nothing in the SDK reads it.
  uint32_t flags = 0;
};

class UsbDevicePropertiesInterface {
 public:
  virtual ~UsbDevicePropertiesInterface() = default;
  virtual TLSTATUS GetDeviceProperties(UsbDeviceProperties& properties) = 0;
};

class DeviceChannelIdInterface {
 public:
  virtual ~DeviceChannelIdInterface() = default;
  virtual TLSTATUS GetChannelIndexForChannelId(const std::u16string& channelId, bool* isInput,
                                               uint32_t* channelIndex) = 0;
  // The buffer and capacity go to the driver as they are.
  virtual TLSTATUS GetChannelIdString(uint32_t channelIndex, char16_t* buffer, uint32_t capacity) = 0;
};

class DeviceIdInterface {
 public:
  virtual ~DeviceIdInterface() = default;
  // Success only with the id written.
  virtual TLSTATUS GetDeviceId(std::u16string& deviceId) = 0;
};

class DeviceContainerIdInterface {
 public:
  virtual ~DeviceContainerIdInterface() = default;
  virtual TLSTATUS GetContainerIdString(std::u16string& containerId) = 0;
};

class DeviceBulkCommandInterface {
 public:
  virtual ~DeviceBulkCommandInterface() = default;
  virtual TLSTATUS OpenBulkInterface() = 0;
  virtual TLSTATUS CloseBulkInterface() = 0;
  virtual TLSTATUS GetMaxCommandLength(uint32_t* length) = 0;
  virtual TLSTATUS GetMaxResponseLength(uint32_t* length) = 0;
  virtual TLSTATUS ExecuteCommand(const uint8_t* command, uint32_t commandLength, uint8_t* response,
                                  uint32_t responseLength, uint32_t* bytesReturned, uint32_t timeoutMs) = 0;
};

class AudioModeSwitchingInterface {
 public:
  virtual ~AudioModeSwitchingInterface() = default;
  // 0 when the mode cannot be told.
  virtual uint8_t GetCurrentAudioMode() = 0;
  virtual TLSTATUS SwitchAudioMode(int32_t mode) = 0;
};

class DeviceClockStatusInterface {
 public:
  virtual ~DeviceClockStatusInterface() = default;
  virtual TLSTATUS GetClockSourceStatus(int32_t clockSource, uint32_t* status, bool* indicator) = 0;
};

class DeviceInterface {
 public:
  virtual ~DeviceInterface() = default;                                        // 0
  virtual uint64_t GetDeviceTypeId() = 0;                                      // 1: the model id
  virtual int32_t GetFamilyId() = 0;                                           // 2
  virtual void* GetInterface3() { return nullptr; }                           // 3
  virtual void* GetInterface4() { return nullptr; }                           // 4
  virtual DeviceClockStatusInterface* GetDeviceClockStatusInterface() { return nullptr; }  // 5
  virtual void* GetInterface6() { return nullptr; }                           // 6
  virtual void* GetInterface7() { return nullptr; }                           // 7
  virtual DeviceBulkCommandInterface* GetDeviceBulkCommandInterface() { return nullptr; }  // 8
  virtual DeviceChannelIdInterface* GetDeviceChannelIdInterface() { return nullptr; }      // 9
  virtual DeviceIdInterface* GetDeviceIdInterface() { return nullptr; }                    // 10
  virtual void* GetInterface11() { return nullptr; }                          // 11
  virtual void* GetInterface12() { return nullptr; }                          // 12
  virtual void* GetInterface13() { return nullptr; }                          // 13
  virtual AudioModeSwitchingInterface* GetAudioModeSwitchingInterface() { return nullptr; }        // 14
  virtual UsbDevicePropertiesInterface* GetUsbDevicePropertiesInterface() { return nullptr; }      // 15
  virtual void* GetInterface16() { return nullptr; }                          // 16
  virtual void* GetInterface17() { return nullptr; }                          // 17
  virtual DeviceContainerIdInterface* GetDeviceContainerIdInterface() { return nullptr; }  // 18
  // 19: the object itself for the USB-audio devices.
  virtual DeviceInterface* GetDeviceInterface() { return nullptr; }
};

}  // namespace korsdk
