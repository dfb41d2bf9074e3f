// The value of one hexadecimal digit, shared by every reader of hex texts
// (colours, UIDs, percent escapes).
#pragma once

namespace QEL {

// 0..15, or -1 when c is no hexadecimal digit (either case).
constexpr int hexDigitValue(char c) {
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

static_assert(hexDigitValue('0') == 0 && hexDigitValue('f') == 15 && hexDigitValue('F') == 15 &&
              hexDigitValue('g') == -1);

}  // namespace QEL
