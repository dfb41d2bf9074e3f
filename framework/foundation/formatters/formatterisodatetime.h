// IsoDateTimeFormatter ("System.ISODateTime"): a boxed date-time as
// "YYYY-MM-DDThh:mm:ss" and back.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class IsoDateTimeFormatter : public FormatterBase {
 public:
  explicit IsoDateTimeFormatter(const char* registeredName) : FormatterBase(registeredName) {}

  // A value that is not a boxed date-time prints the empty text.
  bool print(String& text, const Variant& value) const override;
  // Fills the boxed date-time that value already holds, milliseconds 0; the
  // fields the text does not reach become 0. False, with the date-time
  // untouched, without a boxed date-time or when the text does not even
  // start with a year.
  bool scan(Variant& value, const String& text) const override;
};

}  // namespace QEL
