#include "foundation/formatters/formatterplusone.h"

#include <cmath>
#include <limits>

#include "foundation/formatters/formattersupport.h"
#include "foundation/text/variant.h"

namespace QEL {

namespace {

// The integer part of a number value; false for other values and for
// numbers that are not finite or beyond 64 bits.
bool integerPart(const Variant& number, int64_t& out) {
  if (number.valueType() == VariantRecord::kInt) {
    out = number.intValue;
    return true;
  }
  if (number.valueType() != VariantRecord::kFloat) {
    return false;
  }
  return FormatterSupport::roundedInteger(std::trunc(number.floatValue), out);
}

}  // namespace

bool PlusOneFormatter::print(String& text, const Variant& value) const {
  int64_t index = 0;
  if (value.valueType() == VariantRecord::kInt || value.valueType() == VariantRecord::kFloat) {
    if (!integerPart(value, index)) {
      return false;
    }
  }
  if (index == std::numeric_limits<int64_t>::max()) {
    return false;
  }
  text.clear();
  text.appendIntValue(index + 1);
  return true;
}

bool PlusOneFormatter::scan(Variant& value, const String& text) const {
  Variant number;
  number.parse(text);
  int64_t shown = 0;
  if (!integerPart(number, shown) || shown == std::numeric_limits<int64_t>::min()) {
    return false;
  }
  value.setInt(shown - 1);
  return true;
}

}  // namespace QEL
