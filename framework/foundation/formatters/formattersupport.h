// What the named formatters share: the number a value stands for, rounding,
// reading numbers from text and reaching a boxed date-time.
#pragma once

#include <cstdint>

namespace QEL {

class String;
class Variant;
class IBoxedDateTime;
struct DateTime;
class ILocale;

namespace FormatterSupport {

// A double as is, an integer converted, anything else 0.
double numberOf(const Variant& value);

// x rounded half away from zero into out; false (out untouched) when x is
// not finite or the result does not fit 64 bits.
bool roundedInteger(double x, int64_t& out);

// The number at the start of the text, through the string object's text
// formatter; false when no number starts it.
bool readDouble(const String& text, double& value);
bool readInt64(const String& text, int64_t& value);

// The date-time of a value that holds a boxed date-time; false for any
// other value.
bool dateTimeOf(const Variant& value, DateTime& out);

// The boxed date-time held by value, with a reference for the caller, or null.
IBoxedDateTime* boxedDateTimeIn(const Variant& value);

// The boxed date-time that value holds, put into text by write; the empty
// text for any other value.
void printDateTime(String& text, const Variant& value, void (*write)(const DateTime& dateTime, String& out));

// Fills the boxed date-time that value holds with the fields that read finds
// in the text's ASCII form, every field it does not reach 0; read answers
// how many it found. False, with the date-time untouched, when value holds
// none or read found no field.
bool scanDateTime(Variant& value, const String& text, int (*read)(const char* ascii, DateTime& fields));

// The system library's locale object, or null when it is not available.
ILocale* locale();

}  // namespace FormatterSupport
}  // namespace QEL
