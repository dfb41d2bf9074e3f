// DurationFormatter ("System.Duration"): seconds as the locale's duration
// text ("2:05", "1:02:03") and back.
#pragma once

#include "foundation/formatters/formatterbase.h"

namespace QEL {

class DurationFormatter : public FormatterBase {
 public:
  // withMilliseconds: the locale's print flag. scanFields and scanUnit: the
  // most ':'-separated fields the scan reads and the seconds its last field
  // counts.
  explicit DurationFormatter(const char* registeredName, bool printMilliseconds = false, int fields = 3,
                             int unitSeconds = 1)
      : FormatterBase(registeredName), withMilliseconds(printMilliseconds), scanFields(fields), scanUnit(unitSeconds) {}

  // False for a number that is not finite or beyond the locale's largest duration.
  bool print(String& text, const Variant& value) const override;
  // Success gives the seconds as a double.
  bool scan(Variant& value, const String& text) const override;

 private:
  const bool withMilliseconds;
  const int scanFields;
  const int scanUnit;
};

}  // namespace QEL
