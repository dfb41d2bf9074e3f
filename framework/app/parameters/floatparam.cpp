/*
 * Converts a double between its min..max range, the 0..1 normalized value and the linear position
 * that a control moves along. A step reads linearPosition, moves it by one part of the precision,
 * and sends the result through valueAtPosition into setNormalized. The two position methods apply
 * the curve and the bipolar and reverse states in mirrored order, so a change to one needs the
 * matching change in the other.
 */
#include "app/parameters/floatparam.h"

#include <cmath>

#include "app/curves/paramcurveinterface.h"
#include "app/parameters/parametervalues.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(FloatParam, Parameter, nullptr);

namespace {

[[maybe_unused]] const bool floatParamRecordSet = [] {
  FloatParam::metaClass.setNamespace("QEL");
  FloatParam::metaClass.setClassUID(FloatParam::classUID);
  return true;
}();

double clampUnit(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

}  // namespace

FloatParam::FloatParam(const MutableCString& initialName) : NumericParam(initialName, 100.0) {}

bool FloatParam::setPrecision(int steps) {
  // A step count below one has no steps to take (and zero would divide by zero).
  if (steps < 1) {
    return false;
  }
  precision = steps;
  return true;
}

float FloatParam::normalize(const Variant& input) const {
  // Catches an empty or inverted range before it can divide by zero. With 20..60, an input of 30
  // gives 10 / 40 = 0.25, and 80 is held at 1.
  if (!(max > min)) {
    return 0.0f;
  }
  return static_cast<float>(clampUnit((doubleOf(input) - min) / (max - min)));
}

Variant FloatParam::denormalize(float position) const {
  if (!(max > min)) {
    return floatValue(0.0);
  }
  return floatValue((max - min) * position + min);
}

void FloatParam::formatValue(String& out, const Variant& input) const {
  out.clear();
  if (formatWithFormatter(out, input)) {
    return;
  }
  if (input.valueType() == VariantRecord::kFloat) {
    out.appendFloatValue(input.floatValue, 2);
    return;
  }
  String text;
  input.toText(text);
  out.append(text);
}

double FloatParam::linearPosition() const {
  const double normalized = getNormalized();
  const bool reversed = getState(reverse);
  if (!getState(bipolar)) {
    double position = normalized;
    if (curve != nullptr) {
      position = curve->toLinear(position);
    }
    return reversed ? 1.0 - position : position;
  }
  // Bipolar: the curve bends each half outward from the centre.
  const double offset = 2.0 * normalized - 1.0;
  double sign = offset >= 0.0 ? 1.0 : -1.0;
  double distance = std::fabs(offset);
  if (curve != nullptr) {
    distance = curve->toLinear(distance);
  }
  // Reversing mirrors around the centre: a normalized 0.25 without a curve has offset -0.5, and
  // the flipped sign turns it into (0.5 + 1) / 2 = 0.75.
  if (reversed) {
    sign = -sign;
  }
  return (sign * distance + 1.0) / 2.0;
}

double FloatParam::valueAtPosition(double position) const {
  const bool reversed = getState(reverse);
  if (!getState(bipolar)) {
    // Undoes the reversal before the curve, because linearPosition reverses after it. Swapping the
    // two could break the round trip once a curve is set.
    double q = reversed ? 1.0 - position : position;
    return curve != nullptr ? curve->fromLinear(q) : q;
  }
  const double offset = 2.0 * position - 1.0;
  double sign = offset >= 0.0 ? 1.0 : -1.0;
  double distance = std::fabs(offset);
  if (curve != nullptr) {
    distance = curve->fromLinear(distance);
  }
  if (reversed) {
    sign = -sign;
  }
  return (sign * distance + 1.0) / 2.0;
}

void FloatParam::step(int direction) {
  const double position = linearPosition();
  const bool atEnd = direction > 0 ? position >= 1.0 : position <= 0.0;
  if (atEnd) {
    if (!getState(wrapAround)) {
      return;
    }
    // Continue from the position at the other end.
    setNormalized(static_cast<float>(valueAtPosition(direction > 0 ? 0.0 : 1.0)), true);
    return;
  }
  const int steps = getPrecision();
  if (steps < 1) {
    return;
  }
  const double stepSize = 1.0 / steps;
  // A single step can vanish in the single-precision position; a double step
  // from the same place is tried before giving up.
  for (int multiple = 1; multiple <= 2; ++multiple) {
    const double x = clampUnit(position + multiple * direction * stepSize);
    // Rounding brings a value that lies between steps onto the grid. With 100 steps, 0.337 moves
    // up to 0.347, which rounds to 35 steps, or 0.35.
    const double snapped = std::round(x * steps) * stepSize;
    setNormalized(static_cast<float>(valueAtPosition(snapped)), true);
    if (linearPosition() != position) {
      return;
    }
  }
}

}  // namespace QEL
