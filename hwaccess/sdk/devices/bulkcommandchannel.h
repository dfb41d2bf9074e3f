// The bulk command channel of an audio device: the vendor interface of the
// same physical device (found by the container id the audio driver reports
// for it), under the family's interface class. The device classes that have
// one take it as a base, so that it answers their DeviceBulkCommandInterface
// (and letting go of that interface lets go of the whole device).
#pragma once

#include <cstdint>
#include <string>

#include "sdk/bulk/bulksubdevicecmd.h"
#include "sdk/bulk/containeridsource.h"
#include "sdk/devices/deviceinterface.h"
#include "sdk/driverapi/tusbaudiodevicehandle.h"

namespace korsdk {

class BulkCommandChannel : public DeviceBulkCommandInterface {
 public:
  // interfaceGuid: the family's command interface class, brace form.
  BulkCommandChannel(TUsbAudioDeviceHandle& audioDevice, const char* interfaceGuid, const char* owner);

  TLSTATUS OpenBulkInterface() override;
  TLSTATUS CloseBulkInterface() override;
  TLSTATUS GetMaxCommandLength(uint32_t* length) override { return channel_.GetMaxCommandLength(length); }
  TLSTATUS GetMaxResponseLength(uint32_t* length) override { return channel_.GetMaxResponseLength(length); }
  TLSTATUS ExecuteCommand(const uint8_t* command, uint32_t commandLength, uint8_t* response, uint32_t responseLength,
                          uint32_t* bytesReturned, uint32_t timeoutMs) override {
    return channel_.ExecuteCommand(command, commandLength, response, responseLength, bytesReturned, timeoutMs);
  }

 private:
  class AudioDeviceContainerId final : public ContainerIdSource {
   public:
    explicit AudioDeviceContainerId(TUsbAudioDeviceHandle& device) : device_(device) {}
    TLSTATUS GetContainerIdUtf8(std::string& containerId) override { return device_.GetContainerIdUtf8(containerId); }

   private:
    TUsbAudioDeviceHandle& device_;
  };

  AudioDeviceContainerId containerId_;
  std::string filterText_;
  std::string openFunction_;
  BulkSubdeviceCmd channel_;
};

}  // namespace korsdk
