// One device opened through the driver API. The holder keeps its family's
// library alive for as long as it lives, and closes its device when it goes.
// It has no lock: its one owner uses it from one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/driverapi/tusbaudioapihandle.h"

namespace korsdk {

class TUsbAudioDeviceHandle {
 public:
  explicit TUsbAudioDeviceHandle(TUsbAudioApiHandlePtr api) : api_(std::move(api)) {}
  // Takes the other holder's device over; the other is left empty.
  TUsbAudioDeviceHandle(TUsbAudioDeviceHandle&& other) noexcept;
  TUsbAudioDeviceHandle& operator=(TUsbAudioDeviceHandle&& other) noexcept;
  TUsbAudioDeviceHandle(const TUsbAudioDeviceHandle&) = delete;
  TUsbAudioDeviceHandle& operator=(const TUsbAudioDeviceHandle&) = delete;
  ~TUsbAudioDeviceHandle();

  // Close the device held (if any) first; open exactly when 0 is returned.
  uint32_t OpenByIndex(uint32_t index);
  uint32_t OpenByChannelIdString(std::u16string_view channelId);
  void Close();

  // The driver's text for the physical device, in UTF-8; the out text is
  // left as it was on failure.
  uint32_t GetContainerIdUtf8(std::string& containerId) const;

  bool isOpen() const { return open_; }
  TUsbAudioHandle handle() const { return handle_; }
  // The family's library; empty for a holder whose device was taken over.
  const TUsbAudioApiHandlePtr& apiHandle() const { return api_; }
  // The loaded entry points; every entry null when the holder has no library.
  const TUsbAudioApiTable& api() const;

 private:
  TUsbAudioApiHandlePtr api_;
  TUsbAudioHandle handle_ = 0;
  bool open_ = false;
};

}  // namespace korsdk
