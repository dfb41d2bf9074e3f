/*
 * Converts a Guid to its brace text and back. Both directions use the same fixed layout, so
 * whatever guidText writes, parseGuidText reads back to the same value; the parser checks length
 * and punctuation first and then reads digits at fixed positions.
 */
#include "guidtext.h"

#include <fmt/format.h>

namespace usbkit {

// Leading zeros are kept, so the text has 38 characters for every value; a data1 of 0x1A2B becomes
// "00001A2B". Doubled braces in the format stand for literal ones.
std::string guidText(const Guid& guid) {
  return fmt::format("{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}", guid.data1, guid.data2,
                     guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4],
                     guid.data4[5], guid.data4[6], guid.data4[7]);
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Reads `digits` hexadecimal digits at `pos`; false on anything else.
bool readHex(std::string_view text, size_t pos, size_t digits, uint32_t* value) {
  // There is no bounds check: the caller must have made sure that pos + digits lies within the
  // text. Eight digits fill the 32 bits.
  uint32_t result = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = hexValue(text[pos + i]);
    if (digit < 0) {
      return false;
    }
    result = result << 4 | static_cast<uint32_t>(digit);
  }
  *value = result;
  return true;
}

}  // namespace

Status parseGuidText(std::string_view text, Guid* guid) {
  // The length is compared first, which makes the fixed positions here and below valid to read.
  if (text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-') {
    return kInvalidFormat;
  }
  Guid result;
  uint32_t value = 0;
  if (!readHex(text, 1, 8, &value)) {
    return kInvalidFormat;
  }
  result.data1 = value;
  if (!readHex(text, 10, 4, &value)) {
    return kInvalidFormat;
  }
  result.data2 = static_cast<uint16_t>(value);
  if (!readHex(text, 15, 4, &value)) {
    return kInvalidFormat;
  }
  result.data3 = static_cast<uint16_t>(value);
  // Two characters per byte; the step from 22 to 25 passes over the dash at 24.
  static constexpr size_t kBytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!readHex(text, kBytePositions[i], 2, &value)) {
      return kInvalidFormat;
    }
    result.data4[i] = static_cast<uint8_t>(value);
  }
  *guid = result;
  return kOk;
}

}  // namespace usbkit
