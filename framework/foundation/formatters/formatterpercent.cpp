/*
 * Scales a fraction by 100 on the way out and by 0.01 on the way back, using FormatterSupport for
 * rounding and reading.
 */
#include "foundation/formatters/formatterpercent.h"

#include "foundation/formatters/formattersupport.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/variant.h"

namespace QEL {

bool PercentFormatter::print(String& text, const Variant& value) const {
  int64_t percent = 0;
  // Scaling comes before rounding: 0.125 becomes 12.5 and prints as "13%", where rounding first
  // would give "0%".
  if (!FormatterSupport::roundedInteger(FormatterSupport::numberOf(value) * 100.0, percent)) {
    return false;
  }
  MutableCString printed;
  printed.appendFormat("%lld%%", static_cast<long long>(percent));
  text.assign(printed.str());
  return true;
}

bool PercentFormatter::scan(Variant& value, const String& text) const {
  double number = 0.0;
  if (!FormatterSupport::readDouble(text, number)) {
    return false;
  }
  value.setFloat(number * 0.01);
  return true;
}

}  // namespace QEL
