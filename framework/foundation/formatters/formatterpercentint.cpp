/*
 * Prints and reads a number that is already in percent, so neither direction scales it: 12.5
 * prints as "13%", and "13%" scans as 13.
 */
#include "foundation/formatters/formatterpercentint.h"

#include "foundation/formatters/formattersupport.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/variant.h"

namespace QEL {

bool PercentIntFormatter::print(String& text, const Variant& value) const {
  int64_t percent = 0;
  if (!FormatterSupport::roundedInteger(FormatterSupport::numberOf(value), percent)) {
    return false;
  }
  MutableCString printed;
  // The cast makes the argument match "%lld" on platforms where int64_t is a different type, such
  // as long.
  printed.appendFormat("%lld%%", static_cast<long long>(percent));
  text.assign(printed.str());
  return true;
}

bool PercentIntFormatter::scan(Variant& value, const String& text) const {
  int64_t number = 0;
  if (!FormatterSupport::readInt64(text, number)) {
    return false;
  }
  value.setInt(number);
  return true;
}

}  // namespace QEL
