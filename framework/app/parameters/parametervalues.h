// How parameters read the values handed to them: numbers are taken, every
// other type counts as 0, and nothing that does not fit the target (a double
// beyond the integers, not-a-number) gets through unchecked.
#pragma once

#include <cstdint>

#include "foundation/text/variant.h"

namespace QEL::ParameterValues {

// An int as is, a double truncated toward zero, anything else 0; held to the
// 64-bit range (not-a-number reads 0).
int64_t integerOf(const VariantRecord& value);
// integerOf held to the 32-bit range.
int32_t int32Of(const VariantRecord& value);
// An int widened, a double as is (not-a-number reads 0), anything else 0.
double doubleOf(const VariantRecord& value);
// Whether the value is an int or a double.
bool isNumber(const VariantRecord& value);
// Same type and equal value: unlike Variant::isEqual, an int never equals a double.
bool isSameValue(const Variant& a, const Variant& b);

// x truncated toward zero, held to the 64-bit range (not-a-number reads 0).
int64_t truncated(double x);
int32_t clampToInt32(int64_t x);

Variant intValue(int64_t value);
Variant floatValue(double value);

// The argument of a script call as a Variant that borrows what it holds:
// the call keeps its own reference while the method runs.
Variant borrowedCopy(const VariantRecord& value);

}  // namespace QEL::ParameterValues
