// NumericParam: the range handling that the integer and the floating-point
// parameter share, so that both bound, store and re-bound their values alike.
// Stepping, positions and text output stay with each type.
#pragma once

#include <cstdint>

#include "app/parameters/parameter.h"
#include "app/parameters/parametervalues.h"
#include "foundation/formatters/formattersupport.h"

namespace QEL {

template <typename T>
struct NumericParamTraits;

template <>
struct NumericParamTraits<int32_t> {
  // Inputs are read wider than the stored type so that one beyond the 32-bit
  // range is held at a limit rather than wrapped.
  using Wide = int64_t;
  static int32_t of(const VariantRecord& input) { return ParameterValues::int32Of(input); }
  static Wide wideOf(const VariantRecord& input) { return ParameterValues::integerOf(input); }
  static Variant toVariant(Wide number) { return ParameterValues::intValue(number); }
  static bool read(const String& text, Wide& number) { return FormatterSupport::readInt64(text, number); }
};

template <>
struct NumericParamTraits<double> {
  using Wide = double;
  static double of(const VariantRecord& input) { return ParameterValues::doubleOf(input); }
  static Wide wideOf(const VariantRecord& input) { return ParameterValues::doubleOf(input); }
  static Variant toVariant(Wide number) { return ParameterValues::floatValue(number); }
  static bool read(const String& text, Wide& number) { return FormatterSupport::readDouble(text, number); }
};

template <typename T>
class NumericParam : public Parameter {
 public:
  using Traits = NumericParamTraits<T>;

  Variant getValue() const override { return Traits::toVariant(value); }
  void setValue(const Variant& input, bool update) override;
  Variant getMin() const override { return Traits::toVariant(min); }
  Variant getMax() const override { return Traits::toVariant(max); }
  void setMin(const Variant& input) override;
  void setMax(const Variant& input) override;
  Variant getDefault() const override { return Traits::toVariant(defaultValue); }
  void setDefault(const Variant& input) override { defaultValue = Traits::of(input); }
  Variant boundValue(const Variant& input) const override;
  void fromString(const String& text, bool update) override;

 protected:
  NumericParam(const MutableCString& initialName, T maximum) : Parameter(initialName), max(maximum) {}
  NumericParam(const NumericParam& other) = default;
  ~NumericParam() override = default;

  T min = 0;
  T max;
  T value = 0;
  T defaultValue = 0;

 private:
  void limitChanged(bool valueInside);
};

template <typename T>
void NumericParam<T>::setValue(const Variant& input, bool update) {
  const T bounded = Traits::of(boundValue(input));
  if (prepareValueChange(!(bounded < value) && !(bounded > value), update)) {
    value = bounded;
    completeValueChange(update);
  }
}

template <typename T>
void NumericParam<T>::setMin(const Variant& input) {
  const T newMin = Traits::of(input);
  if (newMin == min) {
    return;
  }
  min = newMin;
  limitChanged(value >= min);
}

template <typename T>
void NumericParam<T>::setMax(const Variant& input) {
  const T newMax = Traits::of(input);
  if (newMax == max) {
    return;
  }
  max = newMax;
  limitChanged(max >= value);
}

template <typename T>
void NumericParam<T>::limitChanged(bool valueInside) {
  // A value still inside only needs the observers told; one left outside is
  // pulled back in through setValue, which signals on its own.
  if (valueInside) {
    signalChanged();
  } else {
    setValue(Traits::toVariant(value), false);
  }
}

template <typename T>
Variant NumericParam<T>::boundValue(const Variant& input) const {
  typename Traits::Wide v = Traits::wideOf(input);
  // Limited to max first: with max below min (an empty list) min wins.
  if (v > max) {
    v = max;
  }
  if (v < min) {
    v = min;
  }
  return Traits::toVariant(v);
}

template <typename T>
void NumericParam<T>::fromString(const String& text, bool update) {
  if (formatter != nullptr) {
    Parameter::fromString(text, update);
    return;
  }
  typename Traits::Wide number = 0;
  if (Traits::read(text, number)) {
    setValue(Traits::toVariant(number), update);
  }
}

}  // namespace QEL
