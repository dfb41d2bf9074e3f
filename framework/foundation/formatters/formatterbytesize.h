// ByteSizeFormatter ("System.ByteSize", "System.SIByteSize"): a number of
// bytes as the locale's byte-size text ("1.50 KB") and back.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class ByteSizeFormatter : public FormatterBase {
 public:
  // localeFlags: the locale's flags, kLocaleSIUnits for powers of 1000.
  ByteSizeFormatter(const char* registeredName, int localeFlags)
      : FormatterBase(registeredName), unitFlags(localeFlags) {}

  // False for a number that is not finite.
  bool print(String& text, const Variant& value) const override;
  // The number at the start of the text, times the first unit found in it
  // (case-sensitive, in this order): "KB", "MB", "GB" as powers of 1024, or
  // with SI units "kB", "MB", "GB" as powers of 1000. Success gives a double.
  bool scan(Variant& value, const String& text) const override;

 private:
  const int unitFlags;
};

}  // namespace QEL
