// PercentIntFormatter ("System.PercentInt"): a number that already counts
// percent ("50%") and back, as an integer.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class PercentIntFormatter : public FormatterBase {
 public:
  explicit PercentIntFormatter(const char* registeredName) : FormatterBase(registeredName) {}

  // "%d%%" of the number rounded half away from zero; false when it is not
  // finite or beyond 64 bits.
  bool print(String& text, const Variant& value) const override;
  // The integer at the start of the text.
  bool scan(Variant& value, const String& text) const override;
};

}  // namespace QEL
