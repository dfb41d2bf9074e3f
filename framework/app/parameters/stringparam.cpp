/*
 * Holds a text and its default, and passes each change of value through fromString, which puts the
 * assignment between prepareValueChange and completeValueChange.
 */
#include "app/parameters/stringparam.h"

namespace QEL {

QEL_DEFINE_CLASS(StringParam, Parameter, nullptr);

namespace {
[[maybe_unused]] const bool stringParamRecordSet = [] {
  StringParam::metaClass.setNamespace("QEL");
  StringParam::metaClass.setClassUID(StringParam::classUID);
  return true;
}();
}  // namespace

Variant StringParam::getValue() const {
  Variant result;
  result.setString(value);
  return result;
}

void StringParam::setValue(const Variant& input, bool update) {
  // Cleared before the type check, so an ignored input clears the flag as well.
  changeState(valueSetFlag, false);
  if (input.valueType() != VariantRecord::kString) {
    return;
  }
  String text;
  input.toString(text);
  fromString(text, update);
}

Variant StringParam::getDefault() const {
  Variant result;
  result.setString(defaultValue);
  return result;
}

void StringParam::setDefault(const Variant& input) {
  String text;
  // Other types are turned into text here, whereas setValue takes strings only.
  input.toText(text);
  defaultValue = text;
}

void StringParam::formatValue(String& out, const Variant&) const { out = value; }

void StringParam::fromString(const String& text, bool update) {
  // The comparison has to happen before the assignment, since afterwards the old text is gone.
  if (prepareValueChange(text == value, update)) {
    value = text;
    completeValueChange(update);
  }
}

}  // namespace QEL
