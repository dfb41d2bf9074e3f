/*
 * Checks UTF-8 one character at a time and uses that check to shorten a text without splitting a
 * character. The cut repeats the step from the start until the next character would pass the
 * limit.
 */
#include "core/data/coreutf8.h"

CoreUtf8Step coreUtf8Step(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {1, true};
  std::size_t need;
  unsigned char low = 0x80;  // the range of the second byte; later ones are 0x80-0xBF
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // an encoded surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return {1, false};
  }
  std::size_t at = 1;
  // With E2 82 41, need is 2; 82 fits and 41 does not, so at stops at 2 and the result is {2,
  // false}.
  for (; at <= need && at < text.size(); ++at) {
    if (bytes[at] < low || bytes[at] > high) break;
    low = 0x80;
    high = 0xBF;
  }
  return {at, at == need + 1};
}

std::size_t coreUtf8CutLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t at = 0;
  while (at < limit) {
    CoreUtf8Step step = coreUtf8Step(text.substr(at));
    std::size_t length = step.valid ? step.length : 1;
    if (at + length > limit) break;
    at += length;
  }
  return at;
}
