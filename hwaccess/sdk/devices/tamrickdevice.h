// A device of the Tamrick family (10): two audio modes, switched by vendor
// request, and a bulk command channel.
#pragma once

#include "sdk/devices/bulkcommandchannel.h"
#include "sdk/devices/usbaudiodevice.h"

namespace korsdk {

class TamrickDevice final : public UsbAudioDevice,
                            public AudioModeSwitchingInterface,
                            public DeviceBulkCommandInterface {
 public:
  static constexpr int32_t kFamilyId = 10;
  static constexpr const char* kBulkInterfaceGuid = "{69EE78BD-5751-4BB4-B00C-ECE34E011DF8}";

  TamrickDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId);
  ~TamrickDevice() override;

  DeviceBulkCommandInterface* GetDeviceBulkCommandInterface() override { return this; }
  AudioModeSwitchingInterface* GetAudioModeSwitchingInterface() override { return this; }

  uint8_t GetCurrentAudioMode() override;
  // Modes 1 and 2.
  TLSTATUS SwitchAudioMode(int32_t mode) override;

  TLSTATUS OpenBulkInterface() override { return bulk_.Open(); }
  TLSTATUS CloseBulkInterface() override { return bulk_.Close(); }
  TLSTATUS GetMaxCommandLength(uint32_t* length) override { return bulk_.GetMaxCommandLength(length); }
  TLSTATUS GetMaxResponseLength(uint32_t* length) override { return bulk_.GetMaxResponseLength(length); }
  TLSTATUS ExecuteCommand(const uint8_t* command, uint32_t commandLength, uint8_t* response, uint32_t responseLength,
                          uint32_t* bytesReturned, uint32_t timeoutMs) override {
    return bulk_.ExecuteCommand(command, commandLength, response, responseLength, bytesReturned, timeoutMs);
  }

 private:
  BulkCommandChannel bulk_;
};

}  // namespace korsdk
