// A device of the SelvarnLT family (13): an audio device with a bulk command
// channel.
#pragma once

#include "sdk/devices/bulkcommandchannel.h"
#include "sdk/devices/usbaudiodevice.h"

namespace korsdk {

class CorvelSelvarnLTDevice final : public UsbAudioDevice, public DeviceBulkCommandInterface {
 public:
  static constexpr int32_t kFamilyId = 13;
  static constexpr const char* kBulkInterfaceGuid = "{F7D58048-655F-4668-8039-D6B666A82FEE}";

  CorvelSelvarnLTDevice(TUsbAudioDeviceHandle&& holder, uint64_t modelId);
  ~CorvelSelvarnLTDevice() override;

  DeviceBulkCommandInterface* GetDeviceBulkCommandInterface() override { return this; }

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
