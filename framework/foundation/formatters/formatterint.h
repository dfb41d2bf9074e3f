// IntFormatter ("System.Int"): a number as a whole decimal and back, as an
// integer.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class IntFormatter : public FormatterBase {
 public:
  explicit IntFormatter(const char* registeredName) : FormatterBase(registeredName) {}

  // The number rounded half away from zero; false when it is not finite or
  // beyond 64 bits.
  bool print(String& text, const Variant& value) const override;
  // The integer at the start of the text.
  bool scan(Variant& value, const String& text) const override;
};

}  // namespace QEL
