/*
 * Puts the DFU device on the simulated bus dressed as a unit with audio interfaces, by rewriting
 * the descriptors it presents. The constructor plugs the first description already rewritten,
 * together with a behaviour that hands bus callbacks to the DFU device through a wrapping context.
 * When the DFU device re-enumerates itself, the request passes through that context, which
 * rewrites the new description before the bus gets it. The product ID in the description decides
 * whether anything is rewritten, so no separate record of the mode is kept here.
 */
#include "audiointerfaceunit.h"

#include <optional>
#include <vector>

namespace EndToEnd {

namespace bus = SimBus::Usb;

namespace {

// The DFU interface follows the two audio interfaces.
constexpr uint8_t kDfuInterface = 2;
constexpr uint8_t kInterfaceDescriptor = 4;

// idProduct lies at offsets 10 and 11 of the device descriptor, low byte first: 0x49, 0x00 gives
// 0x0049.
uint16_t productIdOf(const bus::UsbDeviceSpec& spec) {
  return static_cast<uint16_t>(spec.deviceDescriptor[10] | (spec.deviceDescriptor[11] << 8));
}

// The interfaces in front of the DFU interface become audio control and
// audio streaming in the application. The bootloader's description stays as
// the DFU device made it: the DFU device knows its mode by it.
bus::UsbDeviceSpec withFunctions(bus::UsbDeviceSpec spec) {
  if (productIdOf(spec) != AudioInterfaceUnit::kApplicationProductId) return spec;
  for (bus::Bytes& configuration : spec.configurations) {
    // Each descriptor starts with its own length, which is the step to the next one. A zero length
    // would keep the walk in place for ever, so it ends there; it also ends where fewer than 9
    // bytes, the size of an interface descriptor, are left.
    for (size_t at = 0; at + 8 < configuration.size() && configuration[at] != 0; at += configuration[at]) {
      if (configuration[at + 1] != kInterfaceDescriptor || configuration[at + 2] >= kDfuInterface) continue;
      configuration[at + 5] = 0x01;                                  // bInterfaceClass: audio
      // Interface 0 gets subclass 1 and interface 1 gets subclass 2.
      configuration[at + 6] = static_cast<uint8_t>(configuration[at + 2] + 1);  // control 1, streaming 2
      configuration[at + 7] = 0;
    }
  }
  return spec;
}

// The device as the bus sees it, passed on to the DFU device with each
// return to the application described with its audio interfaces.
class ContextWithFunctions final : public bus::DeviceContext {
 public:
  explicit ContextWithFunctions(bus::DeviceContext& inner) : inner_(inner) {}
  void send(uint8_t endpoint, const bus::Bytes& message, int delayMs, bool zeroLengthPacket) override {
    inner_.send(endpoint, message, delayMs, zeroLengthPacket);
  }
  void stall(uint8_t endpoint) override { inner_.stall(endpoint); }
  void reenumerate(const bus::Bytes& deviceDescriptor, int delayMs) override {
    bus::UsbDeviceSpec spec = inner_.spec();
    // The new descriptor has to be in place before withFunctions runs, which would otherwise judge
    // by the product ID the unit is leaving.
    spec.deviceDescriptor = deviceDescriptor;
    inner_.reenumerate(withFunctions(std::move(spec)), delayMs);
  }
  void reenumerate(const bus::UsbDeviceSpec& spec, int delayMs) override {
    inner_.reenumerate(withFunctions(spec), delayMs);
  }
  uint16_t maxPacketSize(uint8_t endpoint) const override { return inner_.maxPacketSize(endpoint); }
  const bus::UsbDeviceSpec& spec() const override { return inner_.spec(); }

 private:
  bus::DeviceContext& inner_;
};

// The wrapping context lives on the stack for one callback and refers to the bus's own context.
class FirmwareWithFunctions final : public bus::DeviceBehaviour {
 public:
  explicit FirmwareWithFunctions(std::shared_ptr<bus::DfuDevice> firmware) : firmware_(std::move(firmware)) {}

  std::optional<bus::ControlReply> control(bus::DeviceContext& device, const bus::Setup& setup,
                                           const bus::Bytes& dataOut) override {
    ContextWithFunctions context(device);
    return firmware_->control(context, setup, dataOut);
  }
  void received(bus::DeviceContext& device, uint8_t endpoint, const bus::Bytes& message) override {
    ContextWithFunctions context(device);
    firmware_->received(context, endpoint, message);
  }
  size_t receiveLimit(uint8_t endpoint) const override { return firmware_->receiveLimit(endpoint); }
  void attached(bus::DeviceContext& device) override {
    ContextWithFunctions context(device);
    firmware_->attached(context);
  }
  void busReset(bus::DeviceContext& device) override {
    ContextWithFunctions context(device);
    firmware_->busReset(context);
  }
  void alternateSettingSelected(bus::DeviceContext& device, uint8_t interfaceNumber,
                                uint8_t alternateSetting) override {
    ContextWithFunctions context(device);
    firmware_->alternateSettingSelected(context, interfaceNumber, alternateSetting);
  }

 private:
  std::shared_ptr<bus::DfuDevice> firmware_;
};

}  // namespace

bus::DfuDevice::Options AudioInterfaceUnit::options(uint8_t port, std::u16string serialNumber) {
  bus::DfuDevice::Options options;
  options.portPath = {2, port};
  options.serialNumber = std::move(serialNumber);
  // Must be the number withFunctions stops at, or the DFU interface itself would be turned into an
  // audio one.
  options.interfaceNumber = kDfuInterface;
  options.applicationBcdDevice = 0x0103;
  options.upgradedBcdDevice = 0x0104;
  return options;
}

AudioInterfaceUnit::AudioInterfaceUnit(bus::DfuDevice::Options options)
    : firmware_(std::make_shared<bus::DfuDevice>(options)), audio_(std::make_shared<bus::AudioDevice>()) {
  // The behaviour shares firmware_ with this unit, so what firmware() shows is the state the bus
  // is driving.
  usb_ = bus::plug(withFunctions(firmware_->spec(options.mode)),
                   {std::make_shared<FirmwareWithFunctions>(firmware_), audio_});
}

}  // namespace EndToEnd
