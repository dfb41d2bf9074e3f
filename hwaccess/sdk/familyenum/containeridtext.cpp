/*
 * Builds the brace text of a stored GUID and compares two such texts with ASCII letters taken as
 * upper case, so ids from the driver API and from the records can meet whatever case they use.
 */
#include "sdk/familyenum/containeridtext.h"

#include <fmt/format.h>

#include <algorithm>

namespace korsdk {

namespace {

uint32_t littleEndianField(std::span<const uint8_t, 16> guid, size_t offset, size_t length) {
  uint32_t value = 0;
  // Starts at the last byte, the most significant one: the bytes 78 56 34 12 become 0x12345678.
  for (size_t i = length; i > 0; --i) {
    value = (value << 8) | guid[offset + i - 1];
  }
  return value;
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string containerIdText(std::span<const uint8_t, 16> guid) {
  if (std::all_of(guid.begin(), guid.end(), [](uint8_t byte) { return byte == 0; })) {
    return {};
  }
  return fmt::format("{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}",
                     littleEndianField(guid, 0, 4), littleEndianField(guid, 4, 2), littleEndianField(guid, 6, 2),
                     guid[8], guid[9], guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
}

bool containerIdTextsMatch(std::string_view driverText, std::string_view recordText) {
  // The sizes must agree before the comparison below, which takes no end for the second text.
  if (driverText.empty() || recordText.empty() || driverText.size() != recordText.size()) {
    return false;
  }
  return std::equal(driverText.begin(), driverText.end(), recordText.begin(),
                    [](char a, char b) { return upperAscii(a) == upperAscii(b); });
}

}  // namespace korsdk
