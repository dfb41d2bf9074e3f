/*
 * Prints a date and time with DateTime's portable text and scans the form 2024/03/05 07:08:09.123
 * into the boxed date-time that FormatterSupport gets for the value.
 */
#include "foundation/formatterportabledatetime.h"

#include <cstdio>

#include "foundation/boxedinterfaces.h"
#include "foundation/datetime.h"
#include "foundation/formattersupport.h"
#include "foundation/mutablecstring.h"
#include "foundation/variant.h"

namespace QEL {

bool PortableDateTimeFormatter::print(String& text, const Variant& value) const {
  DateTime dateTime;
  if (!FormatterSupport::dateTimeOf(value, dateTime)) {
    // Without a date-time the old text is replaced by an empty one, and the call still succeeds.
    text.clear();
    return true;
  }
  dateTime.toPortableText(text);
  return true;
}

bool PortableDateTimeFormatter::scan(Variant& value, const String& text) const {
  IBoxedDateTime* boxed = FormatterSupport::boxedDateTimeIn(value);
  if (boxed == nullptr) {
    return false;
  }
  const MutableCString ascii = MutableCString::fromString(text, kEncodingAscii);
  // Scanning stops at the first mismatch and leaves the rest zero: "2024/03/05 07:08" fills five
  // fields, with seconds and milliseconds 0.
  DateTime read{0, 0, 0, 0, 0, 0, 0};
  // The field widths keep every conversion within the range of an int.
  const int fields = std::sscanf(ascii.str(), "%4d/%2d/%2d %2d:%2d:%2d.%3d", &read.year, &read.month, &read.day,
                                 &read.hour, &read.minute, &read.second, &read.millisecond);
  const bool filled = fields >= 1;
  if (filled) {
    boxed->set(read);
  }
  boxed->release();
  return filled;
}

}  // namespace QEL
