// StringParam: a text parameter. Only texts are taken as values; it has no
// range to step through.
#pragma once

#include "app/parameters/parameter.h"

namespace QEL {

class StringParam : public Parameter {
  QEL_DECLARE_CLASS(StringParam)
 public:
  static constexpr UID classUID = makeUID(0xAF7656DC, 0xDD3E, 0x47B7, 0xA763, 0x746E1BC2C7B3);

  explicit StringParam(const MutableCString& initialName = MutableCString()) : Parameter(initialName) {}
  StringParam(const StringParam& other) = default;

  Object* clone() const override { return new StringParam(*this); }

  int getType() const override { return kString; }
  Variant getValue() const override;
  // A value that is not a string is ignored.
  void setValue(const Variant& input, bool update) override;
  Variant getMax() const override { return getMin(); }
  Variant getDefault() const override;
  void setDefault(const Variant& input) override;
  // The current text, whatever value is asked about.
  void formatValue(String& out, const Variant& input) const override;
  void fromString(const String& text, bool update) override;

 protected:
  ~StringParam() override = default;

 private:
  String value;
  String defaultValue;
};

}  // namespace QEL
