#include "foundation/values/datetime.h"

#include <cstdio>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"

namespace QEL {

namespace {

// Fields can hold anything a script wrote, so the 32-bit arithmetic wraps
// around instead of overflowing.
int32_t wrapped(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

int64_t DateTime::toOrdinal() const {
  const int32_t days = wrapped(uint32_t(year) * 372u + uint32_t(month) * 31u + uint32_t(day) - 403u);
  const int32_t seconds = wrapped((uint32_t(hour) * 60u + uint32_t(minute)) * 60u + uint32_t(second));
  return int64_t(days) * 86400 + seconds;
}

String& DateTime::toPortableText(String& out) const {
  MutableCString text;
  text.appendFormat("%04d/%02d/%02d %02d:%02d:%02d.%03d", year, month, day, hour, minute, second, millisecond);
  return out.assign(text.str(), kEncodingAscii);
}

DateTime DateTime::fromPortableText(const String& text) {
  DateTime value{0, 0, 0, 0, 0, 0, 0};
  if (text.isEmpty()) {
    return value;
  }
  const MutableCString ascii = MutableCString::fromString(text, kEncodingAscii);
  // The field widths keep every conversion within the range of an int.
  std::sscanf(ascii.str(), "%4d/%2d/%2d %2d:%2d:%2d.%3d", &value.year, &value.month, &value.day, &value.hour,
              &value.minute, &value.second, &value.millisecond);
  return value;
}

}  // namespace QEL
