/*
 * Gives the formatters common access to numbers, text parsing, boxed date-times and the locale.
 * Interfaces obtained by query are released here before returning, except the one boxedDateTimeIn
 * hands to its caller. The date-time helpers take a function for the text layout and keep the
 * handling of the boxed object to themselves.
 */
#include "foundation/formatters/formattersupport.h"

#include <cmath>

#include "foundation/values/boxedinterfaces.h"
#include "foundation/values/datetime.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/variant.h"
#include "qel/locale.h"

namespace QEL::FormatterSupport {

namespace {

// 2^63: the first double beyond the 64-bit integers.
constexpr double kInt64Limit = 9223372036854775808.0;

// The caller must release the result. Callers test the pointer, which starts as null, and not the
// outcome of the query.
ITextFormatter* textFormatterOf(const String& text) {
  ITextFormatter* formatter = nullptr;
  queryInterfaceOf(text.object(), &formatter);
  return formatter;
}

}  // namespace

double numberOf(const Variant& value) {
  switch (value.valueType()) {
    case VariantRecord::kFloat:
      return value.floatValue;
    case VariantRecord::kInt:
      return static_cast<double>(value.intValue);
    default:
      // Text and object values therefore print as zero in the number formatters instead of
      // failing.
      return 0.0;
  }
}

bool roundedInteger(double x, int64_t& out) {
  const double rounded = std::round(x);
  // The lower bound is included because -2^63 fits, the upper one excluded because 2^63 does not;
  // converting a double outside this range is undefined. The negated form also catches
  // not-a-number, which fails both comparisons.
  if (!(rounded >= -kInt64Limit && rounded < kInt64Limit)) {
    return false;  // also not-a-number
  }
  out = static_cast<int64_t>(rounded);
  return true;
}

bool readDouble(const String& text, double& value) {
  ITextFormatter* formatter = textFormatterOf(text);
  if (formatter == nullptr) {
    return false;
  }
  const bool read = formatter->readDouble(value) == kResultOk;
  formatter->release();
  return read;
}

bool readInt64(const String& text, int64_t& value) {
  ITextFormatter* formatter = textFormatterOf(text);
  if (formatter == nullptr) {
    return false;
  }
  const bool read = formatter->readInt64(value) == kResultOk;
  formatter->release();
  return read;
}

bool dateTimeOf(const Variant& value, DateTime& out) {
  IBoxedDateTime* boxed = boxedDateTimeIn(value);
  if (boxed == nullptr) {
    return false;
  }
  boxed->get(out);
  boxed->release();
  return true;
}

IBoxedDateTime* boxedDateTimeIn(const Variant& value) {
  if (value.valueType() != VariantRecord::kObject) {
    return nullptr;
  }
  IBoxedDateTime* boxed = nullptr;
  if (queryInterfaceOf(value.object, &boxed) != kResultOk) {
    return nullptr;
  }
  return boxed;
}

void printDateTime(String& text, const Variant& value, void (*write)(const DateTime& dateTime, String& out)) {
  DateTime dateTime;
  if (!dateTimeOf(value, dateTime)) {
    // Clears what an earlier print may have left in text.
    text.clear();
    return;
  }
  write(dateTime, text);
}

bool scanDateTime(Variant& value, const String& text, int (*read)(const char* ascii, DateTime& fields)) {
  IBoxedDateTime* boxed = boxedDateTimeIn(value);
  if (boxed == nullptr) {
    return false;
  }
  const MutableCString ascii = MutableCString::fromString(text, kEncodingAscii);
  // Starts from zeros because read may fill only the leading fields.
  DateTime fields{0, 0, 0, 0, 0, 0, 0};
  // Also turns away the negative EOF that sscanf answers for an empty text.
  const bool filled = read(ascii.str(), fields) >= 1;
  if (filled) {
    // Changes the boxed object in place, so other holders of that object see the new date-time
    // too.
    boxed->set(fields);
  }
  boxed->release();
  return filled;
}

ILocale* locale() {
  ILocaleManager* manager = QELGetLocaleManager();
  // The formatters use this pointer without releasing it.
  return manager != nullptr ? manager->getLocale() : nullptr;
}

}  // namespace QEL::FormatterSupport
