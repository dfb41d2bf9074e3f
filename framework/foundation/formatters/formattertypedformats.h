// The typed value formats that the system registers: whole numbers,
// two-decimal numbers, percentages of a fraction, whole percentages and
// two-digit numbers.
#pragma once

#include "foundation/formatters/formattervalueformat.h"

namespace QEL {

// "int": the value truncated toward zero ("%d", or "%d %s" with a unit);
// scans a whole number. A value that is not finite prints the empty text.
class IntValueFormat : public ValueFormat {
 public:
  // unit: a text that outlives the format, or null for none.
  explicit IntValueFormat(const char* formatName, const char* unitText = nullptr)
      : ValueFormat(formatName), unit(unitText) {}

  void print(ValueText& request) const override;
  bool scan(ValueText& request) const override;

 private:
  const char* const unit;
};

// "float": "%.2f", or "%.2f %s" with a unit; scans a number with '.' or ','
// before the decimals.
class FloatValueFormat : public ValueFormat {
 public:
  // unit: a text that outlives the format, or null for none.
  explicit FloatValueFormat(const char* formatName, const char* unitText = nullptr)
      : ValueFormat(formatName), unit(unitText) {}

  void print(ValueText& request) const override;
  bool scan(ValueText& request) const override;

 private:
  const char* const unit;
};

// "percent", "percent.1", "percent.2": the fraction as a percentage to a
// tenth of a percent, shown with 0, 1 or 2 decimals ("12 %", "12.3 %",
// "12.30 %"), rounded half away from zero; scans the percentage back into a
// fraction. A value that is not finite prints the empty text.
class PercentValueFormat : public ValueFormat {
 public:
  PercentValueFormat(const char* formatName, int decimalCount) : ValueFormat(formatName), decimals(decimalCount) {}

  void print(ValueText& request) const override;
  bool scan(ValueText& request) const override;

 private:
  const int decimals;
};

// "percentrange": a value that already counts percent, rounded half away
// from zero ("50%"); scans a whole number. A value that is not finite
// prints the empty text.
class PercentRangeValueFormat : public ValueFormat {
 public:
  explicit PercentRangeValueFormat(const char* formatName) : ValueFormat(formatName) {}

  void print(ValueText& request) const override;
  bool scan(ValueText& request) const override;
};

// "leadingzero": the value rounded half away from zero with at least two
// digits ("05", "10", "-05"); scans a whole number. A value that is not
// finite prints the empty text.
class LeadingZeroValueFormat : public ValueFormat {
 public:
  explicit LeadingZeroValueFormat(const char* formatName) : ValueFormat(formatName) {}

  void print(ValueText& request) const override;
  bool scan(ValueText& request) const override;
};

}  // namespace QEL
