// A configuration descriptor split into its parts the way libusb groups
// them: descriptors before the first interface belong to the configuration,
// those between an interface descriptor and its first endpoint to the
// alternate setting, those after an endpoint to that endpoint.
#pragma once

#include <optional>
#include <vector>

#include "simbus/usb.h"

namespace SimBus::Usb {

struct ParsedEndpoint {
  Bytes descriptor;  // 7 bytes, or 9 for audio endpoints
  Bytes extra;
  uint8_t address() const { return descriptor[2]; }
  uint8_t attributes() const { return descriptor[3]; }
  uint16_t maxPacketSize() const { return static_cast<uint16_t>(descriptor[4] | (descriptor[5] << 8)); }
};

struct ParsedAltSetting {
  Bytes descriptor;  // at least 9 bytes
  Bytes extra;
  std::vector<ParsedEndpoint> endpoints;
  uint8_t number() const { return descriptor[2]; }
  uint8_t alternateSetting() const { return descriptor[3]; }
};

struct ParsedInterface {
  std::vector<ParsedAltSetting> altSettings;  // contiguous descriptors of one interface number
};

struct ParsedConfiguration {
  Bytes descriptor;  // at least 9 bytes
  Bytes extra;
  std::vector<ParsedInterface> interfaces;
  uint8_t configurationValue() const { return descriptor[5]; }
};

// nullopt for a damaged configuration: a descriptor that runs past the end
// or has a bLength below 2, a configuration, interface or endpoint
// descriptor shorter than its fields.
std::optional<ParsedConfiguration> parseConfiguration(const Bytes& bytes);

}  // namespace SimBus::Usb
