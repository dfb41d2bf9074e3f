/*
 * Prints a date and time in the form 2024-03-05T07:08:09 and scans that form back, with no
 * milliseconds either way. scan fills the boxed date-time that FormatterSupport gets for the
 * value.
 */
#include "foundation/formatterisodatetime.h"

#include <cstdio>

#include "foundation/boxedinterfaces.h"
#include "foundation/datetime.h"
#include "foundation/formattersupport.h"
#include "foundation/mutablecstring.h"
#include "foundation/variant.h"

namespace QEL {

bool IsoDateTimeFormatter::print(String& text, const Variant& value) const {
  DateTime dateTime;
  if (!FormatterSupport::dateTimeOf(value, dateTime)) {
    // A value that yields no date-time prints as empty text and counts as success.
    text.clear();
    return true;
  }
  MutableCString printed;
  printed.appendFormat("%04d-%02d-%02dT%02d:%02d:%02d", dateTime.year, dateTime.month, dateTime.day, dateTime.hour,
                       dateTime.minute, dateTime.second);
  text.assign(printed.str());
  return true;
}

bool IsoDateTimeFormatter::scan(Variant& value, const String& text) const {
  IBoxedDateTime* boxed = FormatterSupport::boxedDateTimeIn(value);
  if (boxed == nullptr) {
    return false;
  }
  const MutableCString ascii = MutableCString::fromString(text, kEncodingAscii);
  // Fields the text does not reach stay zero: "2024-03" sets year and month only, and is accepted.
  DateTime read{0, 0, 0, 0, 0, 0, 0};
  // The field widths keep every conversion within the range of an int.
  const int fields = std::sscanf(ascii.str(), "%4d-%2d-%2dT%2d:%2d:%2d", &read.year, &read.month, &read.day,
                                 &read.hour, &read.minute, &read.second);
  // For empty text sscanf returns a negative EOF, which this test also turns down.
  const bool filled = fields >= 1;
  if (filled) {
    boxed->set(read);
  }
  boxed->release();
  return filled;
}

}  // namespace QEL
