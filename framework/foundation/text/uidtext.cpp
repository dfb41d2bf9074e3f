/*
 * Converts UIDs to and from their brace text. Parsing runs a UIDScanner over a terminated
 * character buffer and stores the fields only once they have all been read. The String overloads
 * go through a fixed local buffer to the character versions, and newUIDString formats a freshly
 * created UID.
 */
#include "foundation/text/uidtext.h"

#include <cstdio>

#include "foundation/text/string.h"
#include "qel/hexdigit.h"
#include "qel/system.h"
#include "qel/text.h"

namespace QEL {

namespace {

// Reads the UID fields the way the brace format's conversions would: each
// field 1 to its width hex digits, literals matched exactly, nothing else
// (no white space, sign or "0x") accepted.
class UIDScanner {
 public:
  explicit UIDScanner(const char* text) : position_(text) {}

  // On a mismatch the position stays put, so the scanner cannot step past the terminating zero.
  bool literal(char c) {
    if (*position_ != c) {
      return false;
    }
    ++position_;
    return true;
  }

  // Stops at the first character that is no hex digit, the terminator included, and fails only if
  // it read none. "9ABC" builds up as 0x9, 0x9A, 0x9AB, 0x9ABC; eight digits just fill the 32
  // bits.
  bool field(int width, uint32_t& value) {
    value = 0;
    int digits = 0;
    for (; digits < width; ++digits) {
      const int digit = QEL::hexDigitValue(position_[digits]);
      if (digit < 0) {
        break;
      }
      value = (value << 4) | uint32_t(digit);
    }
    position_ += digits;
    return digits > 0;
  }

 private:
  const char* position_;
};

}  // namespace

void formatUID(const UID& uid, char (&buffer)[kUIDTextBufferSize]) {
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(uid.data1),
                unsigned(uid.data2), unsigned(uid.data3), unsigned(uid.data4[0]), unsigned(uid.data4[1]),
                unsigned(uid.data4[2]), unsigned(uid.data4[3]), unsigned(uid.data4[4]), unsigned(uid.data4[5]),
                unsigned(uid.data4[6]), unsigned(uid.data4[7]));
}

bool parseUID(UID& uid, const char* text) {
  if (text == nullptr || *text == '\0') {
    return false;
  }
  UIDScanner scanner(text);
  uint32_t data1 = 0, data2 = 0, data3 = 0;
  uint32_t data4[8] = {};
  bool ok = scanner.literal('{') && scanner.field(8, data1) && scanner.literal('-') && scanner.field(4, data2) &&
            scanner.literal('-') && scanner.field(4, data3) && scanner.literal('-') && scanner.field(2, data4[0]) &&
            scanner.field(2, data4[1]) && scanner.literal('-');
  // The last six bytes have no separators. With only ten digits after the dash, the sixth field
  // meets the closing brace and fails.
  for (int i = 2; ok && i < 8; ++i) {
    ok = scanner.field(2, data4[i]);
  }
  // The closing brace is not needed: all eleven fields come before it.
  if (!ok) {
    return false;
  }
  // The narrowing below loses nothing: four digits reach at most 0xFFFF and two at most 0xFF.
  uid.data1 = data1;
  uid.data2 = uint16_t(data2);
  uid.data3 = uint16_t(data3);
  for (int i = 0; i < 8; ++i) {
    uid.data4[i] = uint8_t(data4[i]);
  }
  return true;
}

String& formatUID(const UID& uid, String& out) {
  char text[kUIDTextBufferSize];
  formatUID(uid, text);
  return out.assign(text, kEncodingAscii);
}

bool parseUID(UID& uid, const String& text) {
  char buffer[kUIDTextBufferSize] = {};
  text.object()->writeBytes(kEncodingAscii, buffer, sizeof buffer, 0);
  // Forces termination, so at most 127 characters are parsed however long the string is.
  buffer[sizeof buffer - 1] = '\0';
  return parseUID(uid, buffer);
}

String& newUIDString(String& out) {
  UID uid{};
  QELCreateUID(&uid);
  return formatUID(uid, out);
}

}  // namespace QEL
