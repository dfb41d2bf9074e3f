// DateTimeFormatter ("System.DateTime"): a boxed date-time as the locale's
// date and time texts ("Mar 5, 2024 7:08:09 AM"). It does not scan.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class DateTimeFormatter : public FormatterBase {
 public:
  explicit DateTimeFormatter(const char* registeredName) : FormatterBase(registeredName) {}

  // The date text, a space when it is not empty, the time text. A part the
  // locale cannot write (not a calendar day, not a time of day) is left out;
  // a value that is not a boxed date-time prints the empty text.
  bool print(String& text, const Variant& value) const override;
};

}  // namespace QEL
