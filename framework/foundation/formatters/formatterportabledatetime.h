// PortableDateTimeFormatter ("System.PortableDateTime"): a boxed date-time
// as "YYYY/MM/DD hh:mm:ss.mmm" and back.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class PortableDateTimeFormatter : public FormatterBase {
 public:
  explicit PortableDateTimeFormatter(const char* registeredName) : FormatterBase(registeredName) {}

  // A value that is not a boxed date-time prints the empty text.
  bool print(String& text, const Variant& value) const override;
  // Fills the boxed date-time that value already holds; the fields the text
  // does not reach become 0. False, with the date-time untouched, without a
  // boxed date-time or when the text does not even start with a year.
  bool scan(Variant& value, const String& text) const override;
};

}  // namespace QEL
