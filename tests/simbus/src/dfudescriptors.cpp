// The descriptors of the DFU device in its two modes.
#include "simbus/dfudevice.h"
#include "simbus/usbdescriptors.h"

namespace SimBus::Usb {

namespace {

constexpr uint8_t applicationSpecificClass = 0xFE;
constexpr uint8_t dfuSubClass = 0x01;
constexpr uint8_t runTimeProtocol = 1;
constexpr uint8_t dfuModeProtocol = 2;
// Indexes 1 to 3 belong to the manufacturer, product and serial number, so target names begin at
// 4: alternate setting 2 gets string 6. Only DFU mode uses them.
constexpr uint8_t firstTargetString = 4;

Bytes functionalDescriptor(const DfuDevice::Options& options) {
  return dfuFunctionalDescriptor(options.attributes, options.detachTimeOutMs, options.transferSize, options.bcdDfu);
}

}  // namespace

// Every entry has the same interface number and differs only in its alternate setting, counted
// from 0. A count of 0 gives an empty list.
std::vector<InterfaceFields> dfuInterfaceSettings(uint8_t number, uint8_t settings, uint8_t protocol) {
  std::vector<InterfaceFields> interfaces;
  for (uint8_t alternate = 0; alternate < settings; ++alternate) {
    interfaces.push_back({.number = number,
                          .alternateSetting = alternate,
                          .interfaceClass = applicationSpecificClass,
                          .interfaceSubClass = dfuSubClass,
                          .interfaceProtocol = protocol});
  }
  return interfaces;
}

// The 16-bit fields go out low byte first: a transfer size of 2048 (0x0800) becomes 00 08. The
// leading 9 is the descriptor's own length and has to match the bytes listed.
Bytes dfuFunctionalDescriptor(uint8_t attributes, uint16_t detachTimeOutMs, uint16_t transferSize, uint16_t bcdDfu) {
  return {9,
          0x21,
          attributes,
          static_cast<uint8_t>(detachTimeOutMs & 0xFF),
          static_cast<uint8_t>(detachTimeOutMs >> 8),
          static_cast<uint8_t>(transferSize & 0xFF),
          static_cast<uint8_t>(transferSize >> 8),
          static_cast<uint8_t>(bcdDfu & 0xFF),
          static_cast<uint8_t>(bcdDfu >> 8)};
}

// Holds the mutex just long enough to copy upgraded_. Code that already holds it, such as reboot()
// and attached(), calls buildSpec() directly instead.
UsbDeviceSpec DfuDevice::spec(Mode mode) const {
  bool upgraded = false;
  {
    std::lock_guard lock(mutex_);
    upgraded = upgraded_;
  }
  return buildSpec(mode, upgraded);
}

// Takes upgraded as a parameter and does not lock, so it works with or without the mutex held.
UsbDeviceSpec DfuDevice::buildSpec(Mode mode, bool upgraded) const {
  const Options& options = options_;
  const bool application = mode == Mode::application;
  UsbDeviceSpec spec;
  spec.busNumber = options.busNumber;
  spec.portPath = options.portPath;
  uint16_t bcdDevice = application ? options.applicationBcdDevice : options.dfuBcdDevice;
  // The upgraded version shows only in the application, and only when one is configured; otherwise
  // a finished upgrade leaves bcdDevice as it was.
  if (application && upgraded && options.upgradedBcdDevice)
    bcdDevice = *options.upgradedBcdDevice;
  const bool audio = application && audio_;
  // A configuration with an interface association says so in the device
  // descriptor's class, subclass and protocol.
  spec.deviceDescriptor = deviceDescriptor({.vendorId = options.vendorId,
                                            .productId = application ? options.applicationProductId : options.dfuProductId,
                                            .bcdDevice = bcdDevice,
                                            .serialNumberIndex = static_cast<uint8_t>(options.serialNumber.empty() ? 0 : 3),
                                            .deviceClass = static_cast<uint8_t>(audio ? 0xEF : 0),
                                            .deviceSubClass = static_cast<uint8_t>(audio ? 0x02 : 0),
                                            .deviceProtocol = static_cast<uint8_t>(audio ? 0x01 : 0)});
  spec.strings = {{1, options.manufacturer}, {2, application ? options.applicationProduct : options.dfuProduct}};
  if (!options.serialNumber.empty())
    spec.strings[3] = options.serialNumber;

  std::vector<InterfaceFields> interfaces;
  std::vector<InterfaceFields> audioInterfaces;
  if (audio) {
    AudioFunctionDescription description = audio_->describe();
    audioInterfaces = std::move(description.interfaces);
    // insert keeps entries that exist already, so the device's own strings win over audio strings
    // of the same index.
    spec.strings.insert(description.strings.begin(), description.strings.end());
  }
  const bool audioFirst = audio && audio_->controlInterface() == 0;
  uint8_t firstFiller = 0;
  if (audioFirst) {
    interfaces = std::move(audioInterfaces);
    // The list is appended again at the end; clearing it keeps the moved-from vector from adding
    // anything there.
    audioInterfaces.clear();
    // Relies on the audio list being non-empty and ending with its highest number. With audio on 0
    // to 2 and DFU on 5, fillers take 3 and 4.
    firstFiller = static_cast<uint8_t>(interfaces.back().number + 1);
  }
  for (uint8_t number = firstFiller; number < options.interfaceNumber; ++number)
    interfaces.push_back({.number = number});
  // The application shows one DFU setting, DFU mode one for each target. At least one is made, as
  // the placement below works on the last entry.
  const uint8_t settings = application ? 1 : std::max<uint8_t>(options.targets, 1);
  for (InterfaceFields& dfu :
       dfuInterfaceSettings(options.interfaceNumber, settings, application ? runTimeProtocol : dfuModeProtocol)) {
    if (!application) {
      const uint8_t alternate = dfu.alternateSetting;
      dfu.interfaceIndex = static_cast<uint8_t>(firstTargetString + alternate);
      // The name carries only the last decimal digit: alternate setting 12 is called "Target 2"
      // but still has its own index, 16.
      spec.strings[dfu.interfaceIndex] = u"Target " + std::u16string(1, static_cast<char16_t>(u'0' + alternate % 10));
    }
    interfaces.push_back(std::move(dfu));
  }
  // Has to run before the audio interfaces are appended, while back() is still the last DFU
  // setting. The extra interface takes interfaceNumber + 1, a number placedAudioFunction() leaves
  // free.
  switch (options.functionalPlacement) {
    case FunctionalPlacement::insideInterface:
      interfaces.back().extra = functionalDescriptor(options);
      break;
    case FunctionalPlacement::missing:
      break;
    case FunctionalPlacement::afterNextInterface:
      interfaces.push_back({.number = static_cast<uint8_t>(options.interfaceNumber + 1), .extra = functionalDescriptor(options)});
      break;
  }
  interfaces.insert(interfaces.end(), audioInterfaces.begin(), audioInterfaces.end());
  spec.configurations = {configurationDescriptor(interfaces)};
  return spec;
}

}  // namespace SimBus::Usb
