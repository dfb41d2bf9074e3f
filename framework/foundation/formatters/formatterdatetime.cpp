/*
 * Joins two independent locale calls, date first and then time, into one text, so that a failure
 * of one still leaves the other. Printing answers true in every case, even without a locale.
 */
#include "foundation/formatters/formatterdatetime.h"

#include "foundation/values/datetime.h"
#include "foundation/formatters/formattersupport.h"
#include "foundation/text/variant.h"
#include "qel/localeformat.h"

namespace QEL {

bool DateTimeFormatter::print(String& text, const Variant& value) const {
  // Collected apart from text, which is then replaced in one step and ends up empty when neither
  // part could be written.
  String printed;
  DateTime dateTime;
  ILocale* locale = FormatterSupport::locale();
  if (locale != nullptr && FormatterSupport::dateTimeOf(value, dateTime)) {
    IStringObject* part = nullptr;
    if (locale->printDate(&part, {dateTime.year, dateTime.month, dateTime.day}) == kResultOk) {
      printed = String::takeOver(part);
    }
    if (locale->printTime(&part, {dateTime.hour, dateTime.minute, dateTime.second, dateTime.millisecond}) ==
        kResultOk) {
      const String time = String::takeOver(part);
      if (!printed.isEmpty()) {
        printed.append(String::constant(" "));
      }
      printed.append(time);
    }
  }
  text = printed;
  return true;
}

}  // namespace QEL
