// Preloaded into the deployed program by the idle benchmark: plugs
// GEARBAY_BENCH_HID_DEVICES devices into the simulated bus before the program
// starts, so its HID service finds them as it would find amplifiers on a
// real bus (the bus's fake hidapi and udev stand first on the library path).
#include <cstdlib>
#include <string>

#include "simbus/simbus.h"

namespace {

__attribute__((constructor)) void plugDevices() {
  const char* text = std::getenv("GEARBAY_BENCH_HID_DEVICES");
  const int count = text != nullptr ? std::atoi(text) : 0;
  for (int i = 0; i < count; ++i) {
    SimBus::DeviceSpec device;
    device.vendorId = 0x1234;
    device.productId = 0x0101;
    device.serialNumber = L"IDLE-" + std::to_wstring(i);
    device.path = "/dev/hidraw" + std::to_string(i);
    device.containerId = "idle-" + std::to_string(i);
    device.manufacturer = L"Corvel";
    device.product = L"Amp";
    SimBus::plug(device, SimBus::Notify::no);
  }
}

}  // namespace
