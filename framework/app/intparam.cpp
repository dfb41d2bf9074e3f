/*
 * Holds an integer with its limits and default, exchanged as Variants. Changes of the value pass
 * through setValue(), which bounds the input first; moving a limit calls it again when the current
 * value no longer fits. normalize() and denormalize() convert between values and positions in the
 * range, and text goes through the formatter if one is set.
 */
#include "app/intparam.h"

#include "app/parametervalues.h"
#include "foundation/formattersupport.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(IntParam, Parameter, nullptr);

namespace {
[[maybe_unused]] const bool intParamRecordSet = [] {
  IntParam::metaClass.setNamespace("QEL");
  IntParam::metaClass.setClassUID(IntParam::classUID);
  return true;
}();
}  // namespace

IntParam::IntParam(const MutableCString& initialName, int32_t maximum) : Parameter(initialName), max(maximum) {}

Variant IntParam::getValue() const { return intValue(value); }

void IntParam::setValue(const Variant& input, bool update) {
  // Bounded before the comparison: with a range of 0 to 10 and a value of 10, an input of 50
  // counts as unchanged.
  const int32_t bounded = int32Of(boundValue(input));
  if (prepareValueChange(bounded == value, update)) {
    value = bounded;
    completeValueChange(update);
  }
}

Variant IntParam::getMin() const { return intValue(min); }

Variant IntParam::getMax() const { return intValue(max); }

void IntParam::setMin(const Variant& input) {
  const int32_t newMin = int32Of(input);
  if (newMin == min) {
    return;
  }
  // Assigned before setValue() runs, which bounds against it: raising min from 0 to 5 moves a
  // value of 3 to 5. A value that still fits only needs the change signalled.
  min = newMin;
  if (value >= min) {
    signalChanged();
  } else {
    setValue(intValue(value), false);
  }
}

void IntParam::setMax(const Variant& input) {
  const int32_t newMax = int32Of(input);
  if (newMax == max) {
    return;
  }
  // Mirrors setMin(): lowering max from 10 to 4 moves a value of 7 to 4.
  max = newMax;
  if (max >= value) {
    signalChanged();
  } else {
    setValue(intValue(value), false);
  }
}

Variant IntParam::getDefault() const { return intValue(defaultValue); }

void IntParam::setDefault(const Variant& input) { defaultValue = int32Of(input); }

Variant IntParam::boundValue(const Variant& input) const {
  // Kept in 64 bits so that an input beyond the int range is limited instead of wrapping around.
  int64_t v = integerOf(input);
  // Limited to max first: with max below min (an empty list) min wins.
  if (v > max) {
    v = max;
  }
  if (v < min) {
    v = min;
  }
  return intValue(v);
}

int IntParam::getPrecision() const {
  // Widened first, since the full int range does not fit in 32 bits. An empty or reversed range
  // gives 1.
  const int64_t steps = int64_t(max) - int64_t(min);
  return steps < 1 ? 1 : clampToInt32(steps);
}

float IntParam::normalize(const Variant& input) const {
  // A range of one value would divide by zero; its position is 0.
  if (max == min) {
    return 0.0f;
  }
  // Not clamped: a value outside the range has a position outside 0..1.
  const auto offset = static_cast<float>(int64_t(int32Of(input)) - int64_t(min));
  const auto range = static_cast<float>(int64_t(max) - int64_t(min));
  return offset / range;
}

Variant IntParam::denormalize(float position) const {
  // With limits of -5 and 5, position 0.25 gives 10 * 0.25 + 0.5 = 3 steps, so the result is -2.
  const auto range = static_cast<float>(int64_t(max) - int64_t(min));
  // Half a unit added before truncating rounds positions in 0..1 half up.
  const float scaled = range * position + 0.5f;
  // Far beyond any int range already; held so that adding min cannot overflow.
  constexpr int64_t kFarOut = int64_t(1) << 40;
  int64_t steps = truncated(scaled);
  steps = steps > kFarOut ? kFarOut : (steps < -kFarOut ? -kFarOut : steps);
  return intValue(steps + min);
}

void IntParam::formatValue(String& out, const Variant& input) const {
  out.clear();
  if (formatWithFormatter(out, input)) {
    return;
  }
  String text;
  input.toText(text);
  out.append(text);
}

void IntParam::fromString(const String& text, bool update) {
  if (formatter != nullptr) {
    Parameter::fromString(text, update);
    return;
  }
  int64_t number = 0;
  // Text that cannot be read as an integer leaves the value as it is.
  if (FormatterSupport::readInt64(text, number)) {
    setValue(intValue(number), update);
  }
}

}  // namespace QEL
