// PlusOneFormatter ("System.PlusOne"): shows a count from zero as a count
// from one (index 0 as "1") and reads it back.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class PlusOneFormatter : public FormatterBase {
 public:
  explicit PlusOneFormatter(const char* registeredName) : FormatterBase(registeredName) {}

  // The integer part of the number plus one; false when the number is not
  // finite or beyond 64 bits.
  bool print(String& text, const Variant& value) const override;
  // The text read as a number, its integer part minus one, as an integer.
  // A text that is not a number fails rather than becoming -1.
  bool scan(Variant& value, const String& text) const override;
};

}  // namespace QEL
