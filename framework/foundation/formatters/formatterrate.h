// RateFormatter ("System.BytesPerSecond", "System.SIBytesPerSecond"): bytes
// per second as the locale's rate text ("1.50 KB/s"). It does not scan.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class RateFormatter : public FormatterBase {
 public:
  // localeFlags: the locale's flags, kLocaleSIUnits for powers of 1000.
  RateFormatter(const char* registeredName, int localeFlags)
      : FormatterBase(registeredName), unitFlags(localeFlags) {}

  // False for a number that is not finite.
  bool print(String& text, const Variant& value) const override;

 private:
  const int unitFlags;
};

}  // namespace QEL
