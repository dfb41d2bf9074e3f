// The firmware-upgradable device as the maker's audio interface: in its
// application, its interface 0 (every setting of it) is audio control, as
// the audio driver lists it; its DFU run-time interface and its bootloader
// stay as the DFU device describes them.
#pragma once

#include "simbus/dfudevice.h"

namespace SimBus::Usb {

inline UsbDeviceSpec audioInterfaceApplicationSpec(const DfuDevice& device) {
  UsbDeviceSpec spec = device.spec(DfuDevice::Mode::application);
  Bytes& configuration = spec.configurations.at(0);
  for (size_t at = 0; at + 9 <= configuration.size() && configuration[at] != 0; at += configuration[at]) {
    if (configuration[at + 1] == 4 && configuration[at + 2] == 0) {
      configuration[at + 5] = 0x01;  // audio
      configuration[at + 6] = 0x01;  // control
    }
  }
  return spec;
}

}  // namespace SimBus::Usb
