/*
 * Walks a raw configuration descriptor once, front to back, cutting it at each bLength and filing
 * each piece under the interface, alternate setting or endpoint opened last. One malformed piece
 * discards the whole result.
 */
#include "usbconfiguration.h"

namespace SimBus::Usb {

std::optional<ParsedConfiguration> parseConfiguration(const Bytes& bytes) {
  if (bytes.size() < 9 || bytes[0] < 9 || bytes[1] != 2)
    return std::nullopt;
  // wTotalLength is little-endian and capped by the buffer: 0x29 0x00 gives 41, so a 50-byte
  // buffer is read to 41 and a 30-byte one to 30.
  const size_t total = std::min<size_t>(bytes.size(), static_cast<size_t>(bytes[2] | (bytes[3] << 8)));
  if (total < 9)
    return std::nullopt;
  ParsedConfiguration configuration;
  configuration.descriptor.assign(bytes.begin(), bytes.begin() + bytes[0]);
  ParsedAltSetting* altSetting = nullptr;
  ParsedEndpoint* endpoint = nullptr;
  for (size_t at = bytes[0]; at < total;) {
    if (total - at < 2)
      return std::nullopt;
    const size_t length = bytes[at];
    const uint8_t type = bytes[at + 1];
    if (length < 2 || length > total - at)
      return std::nullopt;
    Bytes descriptor(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
    at += length;
    if (type == 4) {
      if (length < 9)
        return std::nullopt;
      const uint8_t number = descriptor[2];
      // Only the last interface is compared: numbers 0, 0, 1 make two entries, but 0, 1, 0 make
      // three.
      if (configuration.interfaces.empty() || configuration.interfaces.back().altSettings.front().number() != number)
        configuration.interfaces.emplace_back();
      auto& alts = configuration.interfaces.back().altSettings;
      alts.push_back(ParsedAltSetting{std::move(descriptor), {}, {}});
      // Taken afresh because push_back may move the settings; the endpoint is cleared so that
      // extras now land on this setting.
      altSetting = &alts.back();
      endpoint = nullptr;
    } else if (type == 5) {
      if (length < 7)
        return std::nullopt;
      if (!altSetting)
        return std::nullopt;  // an endpoint outside any interface
      altSetting->endpoints.push_back(ParsedEndpoint{std::move(descriptor), {}});
      endpoint = &altSetting->endpoints.back();
    } else {
      Bytes& extra = endpoint ? endpoint->extra : altSetting ? altSetting->extra : configuration.extra;
      extra.insert(extra.end(), descriptor.begin(), descriptor.end());
    }
  }
  return configuration;
}

}  // namespace SimBus::Usb
