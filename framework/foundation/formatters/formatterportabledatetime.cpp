/*
 * Pairs the date-time's own portable text with a matching sscanf pattern; FormatterSupport handles
 * the boxed object around both.
 */
#include "foundation/formatters/formatterportabledatetime.h"

#include <cstdio>

#include "foundation/values/datetime.h"
#include "foundation/formatters/formattersupport.h"
#include "foundation/text/string.h"

namespace QEL {

bool PortableDateTimeFormatter::print(String& text, const Variant& value) const {
  FormatterSupport::printDateTime(
      text, value, [](const DateTime& dateTime, String& printedText) { dateTime.toPortableText(printedText); });
  return true;
}

bool PortableDateTimeFormatter::scan(Variant& value, const String& text) const {
  // Conversion stops at the first mismatch and sscanf answers the count so far. "2024/3/5" gives
  // three fields, so the time stays at 0.
  return FormatterSupport::scanDateTime(value, text, [](const char* ascii, DateTime& read) {
    // The field widths keep every conversion within the range of an int.
    return std::sscanf(ascii, "%4d/%2d/%2d %2d:%2d:%2d.%3d", &read.year, &read.month, &read.day, &read.hour,
                       &read.minute, &read.second, &read.millisecond);
  });
}

}  // namespace QEL
