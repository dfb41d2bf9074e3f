/*
 * Supplies just the text layout for both directions; FormatterSupport finds the boxed date-time,
 * calls the function given here and stores what was scanned.
 */
#include "foundation/formatters/formatterisodatetime.h"

#include <cstdio>

#include "foundation/values/datetime.h"
#include "foundation/formatters/formattersupport.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"

namespace QEL {

bool IsoDateTimeFormatter::print(String& text, const Variant& value) const {
  FormatterSupport::printDateTime(text, value, [](const DateTime& dateTime, String& printedText) {
    MutableCString printed;
    printed.appendFormat("%04d-%02d-%02dT%02d:%02d:%02d", dateTime.year, dateTime.month, dateTime.day, dateTime.hour,
                         dateTime.minute, dateTime.second);
    printedText.assign(printed.str());
  });
  return true;
}

bool IsoDateTimeFormatter::scan(Variant& value, const String& text) const {
  // The count from sscanf tells scanDateTime whether anything was read. "2024-03" converts two
  // fields, which is enough to succeed, and leaves the day and the time at 0.
  return FormatterSupport::scanDateTime(value, text, [](const char* ascii, DateTime& read) {
    // The field widths keep every conversion within the range of an int.
    return std::sscanf(ascii, "%4d-%2d-%2dT%2d:%2d:%2d", &read.year, &read.month, &read.day, &read.hour,
                       &read.minute, &read.second);
  });
}

}  // namespace QEL
