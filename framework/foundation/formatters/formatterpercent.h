// PercentFormatter ("System.Percent", "System.PercentFloat"): a fraction as
// a whole percentage ("50%") and back.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class PercentFormatter : public FormatterBase {
 public:
  // flags: Formatter::kNormalized when a parameter should hand over its
  // normalized value ("System.Percent"), 0 for the plain value.
  PercentFormatter(const char* registeredName, int formatterFlags)
      : FormatterBase(registeredName), flags(formatterFlags) {}

  int getFlags() const override { return flags; }
  // "%d%%" of the number times 100, rounded half away from zero; false when
  // that is not finite or beyond 64 bits.
  bool print(String& text, const Variant& value) const override;
  // The number at the start of the text times 0.01, as a double.
  bool scan(Variant& value, const String& text) const override;

 private:
  const int flags;
};

}  // namespace QEL
