/*
 * Converts between script values and plain C++ numbers by switching on the stored type. The
 * integer readers form a chain: int32Of narrows what integerOf returns, and integerOf sends
 * doubles through truncated, so each narrowing step saturates instead of wrapping. The functions
 * keep no state and can be called in any order.
 */
#include "app/parameters/parametervalues.h"

#include <cmath>
#include <limits>

namespace QEL::ParameterValues {

namespace {
// 2^63: the first double beyond the 64-bit integers.
constexpr double kInt64Limit = 9223372036854775808.0;
}  // namespace

int64_t truncated(double x) {
  if (std::isnan(x)) {
    return 0;
  }
  // Casting a double outside the target range is undefined in C++, so the limits are tested first.
  // The test includes 2^63 itself, which is one more than the largest int64_t.
  if (x >= kInt64Limit) {
    return std::numeric_limits<int64_t>::max();
  }
  // -2^63 is exactly the smallest int64_t, so it may pass on to the cast; only values below it are
  // held.
  if (x < -kInt64Limit) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(x);
}

int32_t clampToInt32(int64_t x) {
  if (x > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  if (x < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(x);
}

int64_t integerOf(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kInt:
      return value.intValue;
    case VariantRecord::kFloat:
      return truncated(value.floatValue);
    default:
      return 0;
  }
}

int32_t int32Of(const VariantRecord& value) { return clampToInt32(integerOf(value)); }

double doubleOf(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kInt:
      return static_cast<double>(value.intValue);
    case VariantRecord::kFloat:
      // A stored not-a-number would compare unequal to everything, so every
      // later set would signal a change and no range could hold it.
      return std::isnan(value.floatValue) ? 0.0 : value.floatValue;
    default:
      return 0.0;
  }
}

bool isNumber(const VariantRecord& value) {
  const int type = value.valueType();
  return type == VariantRecord::kInt || type == VariantRecord::kFloat;
}

bool isSameValue(const Variant& a, const Variant& b) {
  return a.valueType() == b.valueType() && a.isEqual(b);
}

Variant intValue(int64_t value) {
  Variant result;
  result.setInt(value);
  return result;
}

Variant floatValue(double value) {
  Variant result;
  result.setFloat(value);
  return result;
}

Variant borrowedCopy(const VariantRecord& value) {
  Variant copy;
  static_cast<VariantRecord&>(copy) = value;
  // With the shared bit cleared the copy counts as a borrower, so it must not outlive the value it
  // was made from.
  copy.type &= static_cast<uint16_t>(~VariantRecord::kShared);
  return copy;
}

}  // namespace QEL::ParameterValues
