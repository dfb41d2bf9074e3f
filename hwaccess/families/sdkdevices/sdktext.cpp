#include "families/sdkdevices/sdktext.h"

#include "sdk/base/utf16.h"

std::string sdkText(std::u16string_view text, size_t limit) {
  std::string converted = korsdk::utf16ToUtf8(text);
  if (converted.size() <= limit) return converted;
  size_t length = limit;
  // Back off continuation bytes so that the cut falls between characters.
  while (length > 0 && (static_cast<unsigned char>(converted[length]) & 0xC0) == 0x80) --length;
  converted.resize(length);
  return converted;
}
