// Questions the tests of several folders ask of a firmware-upgradable
// device's record of requests.
#pragma once

#include <simbus/dfudevice.h>

namespace SimBus::Usb {

// The bootloader was asked to start the application (the maker's bootloader
// takes DFU_DETACH, or its own reboot request, in DFU mode) after the last
// block of a download.
inline bool askedBackIntoApplicationAfterDownload(const DfuDevice& device) {
  bool downloaded = false;
  bool asked = false;
  for (const DfuDevice::Exchange& exchange : device.exchanges()) {
    if (exchange.setup.request == DfuRequest::dnload) {
      downloaded = true;
      asked = false;
    }
    const bool inBootloader = exchange.before >= DfuState::dfuIdle;
    if (downloaded && inBootloader && !exchange.stalled &&
        (exchange.setup.request == DfuRequest::detach || exchange.setup.request == DfuRequest::rebootIntoApplication)) {
      asked = true;
    }
  }
  return asked;
}

}  // namespace SimBus::Usb
