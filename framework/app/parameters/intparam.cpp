#include "app/parameters/intparam.h"

#include "app/parameters/parametervalues.h"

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

IntParam::IntParam(const MutableCString& initialName, int32_t maximum) : NumericParam(initialName, maximum) {}

int IntParam::getPrecision() const {
  const int64_t steps = int64_t(max) - int64_t(min);
  return steps < 1 ? 1 : clampToInt32(steps);
}

float IntParam::normalize(const Variant& input) const {
  if (max == min) {
    return 0.0f;
  }
  // Not clamped: a value outside the range has a position outside 0..1.
  const auto offset = static_cast<float>(int64_t(int32Of(input)) - int64_t(min));
  const auto range = static_cast<float>(int64_t(max) - int64_t(min));
  return offset / range;
}

Variant IntParam::denormalize(float position) const {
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

}  // namespace QEL
