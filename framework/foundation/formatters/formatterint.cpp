/*
 * Prints numbers rounded to whole decimals and reads integers back, with FormatterSupport doing
 * the rounding and reading.
 */
#include "foundation/formatters/formatterint.h"

#include "foundation/formatters/formattersupport.h"
#include "foundation/text/variant.h"

namespace QEL {

bool IntFormatter::print(String& text, const Variant& value) const {
  int64_t number = 0;
  if (!FormatterSupport::roundedInteger(FormatterSupport::numberOf(value), number)) {
    return false;
  }
  // The append adds to existing content, so text is emptied first, but only once rounding has
  // succeeded.
  text.clear();
  text.appendIntValue(number);
  return true;
}

bool IntFormatter::scan(Variant& value, const String& text) const {
  int64_t number = 0;
  if (!FormatterSupport::readInt64(text, number)) {
    return false;
  }
  value.setInt(number);
  return true;
}

}  // namespace QEL
