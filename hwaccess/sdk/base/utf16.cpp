/*
 * Converts between the wide and 8-bit texts without any locale. The UTF-16 direction joins
 * surrogate pairs into code points and encodes each one as UTF-8, keeping what was converted
 * before a bad unit; the Latin-1 direction cannot fail.
 */
#include "sdk/base/utf16.h"

#include <cstdint>

namespace korsdk {

namespace {

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Picks the shortest form for the code: 0x20AC lies below 0x10000 and becomes the three bytes E2
// 82 AC.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text, bool* complete) {
  std::string out;
  out.reserve(text.size());
  size_t index = 0;
  while (index < text.size()) {
    const char16_t unit = text[index];
    uint32_t code = unit;
    if (isHighSurrogate(unit)) {
      if (index + 1 >= text.size() || !isLowSurrogate(text[index + 1])) {
        break;
      }
      // Each half gives ten bits: D83C DFB8 is 0x10000 + (0x3C << 10) + 0x3B8 = 0x1F3B8. The extra
      // increment skips the low half.
      code = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (static_cast<uint32_t>(text[index + 1]) - 0xDC00);
      ++index;
    } else if (isLowSurrogate(unit)) {
      break;
    }
    appendUtf8(out, code);
    ++index;
  }
  // A break leaves index on the unpaired unit, so it equals the size only after a full run; empty
  // text counts as complete.
  if (complete != nullptr) {
    *complete = index == text.size();
  }
  return out;
}

std::u16string widenLatin1(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char character : text) {
    // Through unsigned char, since a signed char 0xE9 would otherwise widen to 0xFFE9.
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(character)));
  }
  return out;
}

}  // namespace korsdk
