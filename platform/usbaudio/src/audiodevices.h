// The driver API's view of the maker's USB audio devices, on the USB kit:
// the list of the last enumeration and the devices opened from it. Handles
// are small numbers that are never reused while the library is loaded, so a
// stale handle is refused instead of reaching another device.
#pragma once

#include <usbaudio/tusbaudioapi.h>
#include <usbkit/usbkit.h>

#include "devicenotices.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace usbaudio {

// An open device with the enumeration entry it came from. Released through
// the kit when the last user lets go, so a call in flight on one thread
// keeps it while another thread closes the handle.
struct OpenDevice {
  usbkit::UsbInstanceId identity;
  std::shared_ptr<usbkit::UsbDeviceInterface> device;
  // The streaming interfaces this handle chose a format on, by interface
  // number: held claimed while the handle is open, since an interface given
  // back returns to its idle setting.
  std::mutex streamingLock;
  std::map<uint8_t, std::shared_ptr<usbkit::UsbInterfaceInterface>> claimed;
  std::map<uint8_t, uint8_t> chosenSetting;
  // Made when first asked for; stopped when the handle closes.
  std::mutex noticesLock;
  std::unique_ptr<DeviceNotices> notices;

  // Null until the notices are made.
  DeviceNotices* existingNotices();
  DeviceNotices& makeNotices();
};

// The language the device lists first for its strings (US English when it
// lists none).
uint16_t firstLanguage(usbkit::UsbDeviceInterface& device);

class AudioDevices {
 public:
  static AudioDevices& instance();

  TUsbAudioStatus enumerate();
  uint32_t count();
  TUsbAudioStatus open(uint32_t index, TUsbAudioHandle* handle);
  TUsbAudioStatus close(TUsbAudioHandle handle);
  // The open device of a handle; null for an unknown or closed handle.
  std::shared_ptr<OpenDevice> find(TUsbAudioHandle handle);
  // Every handle open on the same device as `device`, itself included.
  std::vector<std::shared_ptr<OpenDevice>> openOnSameDevice(const OpenDevice& device);

 private:
  AudioDevices() = default;

  std::mutex lock_;
  std::vector<usbkit::UsbInstanceId> found_;
  std::map<TUsbAudioHandle, std::shared_ptr<OpenDevice>> open_;
  TUsbAudioHandle lastHandle_ = 0;
};

// The start of every entry point that takes a handle: body runs on the open
// device behind it; an unknown or closed handle is INVALID_HANDLE.
template <class Body>
TUsbAudioStatus withOpenDevice(TUsbAudioHandle handle, Body&& body) {
  const std::shared_ptr<OpenDevice> open = AudioDevices::instance().find(handle);
  if (!open) {
    return TUSBAUDIO_STATUS_INVALID_HANDLE;
  }
  return body(open);
}

}  // namespace usbaudio
