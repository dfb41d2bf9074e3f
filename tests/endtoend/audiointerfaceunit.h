// One audio interface 1ED8:0049 on the simulated USB bus as the application
// meets it: in its application it shows an audio-control and an audio-
// streaming interface (what the USB-audio driver lists) beside its DFU
// run-time interface; in its bootloader (1ED8:004A) the DFU interface is
// what counts. The firmware side is the bus's DFU device, which re-enumerates
// itself on every reboot; this unit keeps the audio interfaces on each of
// its returns to the application.
#pragma once

#include <memory>
#include <string>

#include <simbus/dfudevice.h>
#include <simbus/usb.h>
#include <simbus/usbdevices.h>

namespace EndToEnd {

class AudioInterfaceUnit {
 public:
  static constexpr uint16_t kApplicationProductId = 0x0049;
  static constexpr uint16_t kBootloaderProductId = 0x004A;

  // Options of a unit at its own port whose installed firmware is older than
  // the plug-in's image and which reports the image's version once it has
  // taken it.
  static SimBus::Usb::DfuDevice::Options options(uint8_t port, std::u16string serialNumber);

  // Plugs the unit in the mode of its options.
  explicit AudioInterfaceUnit(SimBus::Usb::DfuDevice::Options options);

  SimBus::Usb::UsbDevice usb() const { return usb_; }
  SimBus::Usb::DfuDevice& firmware() const { return *firmware_; }
  SimBus::Usb::AudioDevice& audio() const { return *audio_; }

 private:
  std::shared_ptr<SimBus::Usb::DfuDevice> firmware_;
  std::shared_ptr<SimBus::Usb::AudioDevice> audio_;
  SimBus::Usb::UsbDevice usb_ = 0;
};

}  // namespace EndToEnd
