// The script face of Parameter: its property and method tables, the class
// record's identity, and how script values reach the parameter.
#include <cstring>

#include "app/curves/interpolatorcurve.h"
#include "app/parameters/listparameter.h"
#include "app/parameters/parameter.h"
#include "app/parameters/parametervalues.h"
#include "foundation/formatters/formatter.h"
#include "foundation/formatters/formattersupport.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/values/valuecurve.h"

namespace QEL {

using namespace ParameterValues;

namespace {

// The rows only publish the names; getProperty and setProperty do the work by comparing the same
// strings, so a new property needs a row here and a branch there. The row of nulls ends the table.
const PropertyRow parameterProperties[] = {
    {"type", PropertyType::kInt, nullptr, nullptr},
    {"value", PropertyType::kAny, nullptr, nullptr},
    {"min", PropertyType::kAny, nullptr, nullptr},
    {"max", PropertyType::kAny, nullptr, nullptr},
    {"default", PropertyType::kAny, nullptr, nullptr},
    {"name", PropertyType::kString, nullptr, nullptr},
    {"string", PropertyType::kString, nullptr, nullptr},
    {"enabled", PropertyType::kBool, nullptr, nullptr},
    {"signalAlways", PropertyType::kBool, nullptr, nullptr},
    {"reverse", PropertyType::kBool, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The signatures are published as scripts have always seen them, the
// misspelt argument name of "setNormalized" included.
const MethodRow parameterMethods[] = {
    {"setValue", "value: variant, update: bool = false", nullptr},
    {"fromString", "str: string, update: bool = false", nullptr},
    {"setNormalized", "value: float, upate: bool = false", nullptr},
    {"getNormalized", "", "float"},
    {"setFormatter", "formatter: Formatter", nullptr},
    {"setCurve", "curve: string", nullptr},
    {"isType", "type: string", "bool"},
    {"setSignalAlways", "state: bool = true", nullptr},
    {nullptr, nullptr, nullptr},
};

// The constant is not read anywhere. It exists so that the lambda runs during static
// initialization and attaches namespace, class UID and both tables to the class record.
[[maybe_unused]] const bool parameterRecordSet = [] {
  Parameter::metaClass.setNamespace("QEL");
  Parameter::metaClass.setClassUID(Parameter::classUID);
  Parameter::metaClass.setPropertyTable(parameterProperties);
  Parameter::metaClass.setMethodTable(parameterMethods);
  return true;
}();

// The text of a string value; the empty string for any other value.
String stringOf(const Variant& value) {
  String text;
  // Unlike toText in assignScriptValue, this does not turn numbers into digits, so a script that
  // assigns the number 5 to "name" leaves the name empty.
  value.toString(text);
  return text;
}

bool methodIs(const char* method, const char* candidate) { return std::strcmp(method, candidate) == 0; }

// A missing argument reads as the empty value, so an omitted update is false.
bool boolArgument(const IMessage& call, int index) { return borrowedCopy(call.getArg(index)).asBool(); }

}  // namespace

void Parameter::assignScriptValue(const Variant& input, bool update) {
  if ((state & storeListValue) != 0) {
    IListParameter* list = nullptr;
    // A parameter that has the flag but offers no IListParameter goes on to the switch on its type
    // below.
    if (queryInterfaceOf(asParameter(), &list) == kResultOk && list != nullptr) {
      // The exact item first; only a number may fall back to the nearest
      // one, since a text that no item holds is near none of them.
      if (!list->selectValue(input, update) && isNumber(input)) {
        list->selectNearest(input, update);
      }
      list->release();
      return;
    }
  }
  switch (getType()) {
    case kToggle:
    case kInteger:
    case kList: {
      if (isNumber(input)) {
        setValue(input, update);
        return;
      }
      String text;
      input.toText(text);
      int64_t number = 0;
      // Reading a number comes before fromString and so bypasses the formatter. On a switch the
      // text "2" becomes setValue(2), which is bounded to on, while fromString without a formatter
      // would switch off. A text that is no number, such as a list item's name, goes to
      // fromString.
      if (FormatterSupport::readInt64(text, number)) {
        setValue(intValue(number), update);
      } else {
        fromString(text, update);
      }
      return;
    }
    case kFloat: {
      if (isNumber(input)) {
        setValue(input, update);
        return;
      }
      String text;
      input.toText(text);
      double number = 0.0;
      // Here too a plain number is the value itself. In a range of 0 to 10, "0.5" stores 0.5,
      // whereas fromString with a normalized formatter could take it as a position and store 5.
      if (FormatterSupport::readDouble(text, number)) {
        setValue(floatValue(number), update);
      } else {
        fromString(text, update);
      }
      return;
    }
    case kString: {
      String text;
      // Numbers are turned into text as well, so whatever a script assigns to a string parameter
      // passes through fromString and its formatter.
      input.toText(text);
      fromString(text, update);
      return;
    }
    default:
      // The remaining types get the script's value unconverted, and their own setValue decides
      // what to make of it.
      setValue(input, update);
      return;
  }
}

void Parameter::setCurveByName(const String& curveName) {
  const MutableCString text = MutableCString::fromString(curveName, kEncodingAscii);
  ValueCurve* shape = ValueCurve::createByName(text.str());
  // A name that yields no shape removes the present curve instead of keeping it.
  if (shape == nullptr) {
    setCurve(nullptr);
    return;
  }
  auto* interpolator = new InterpolatorCurve(shape);
  if (interpolator == nullptr) {
    // The curve never took the shape over.
    delete shape;
    return;
  }
  setCurve(interpolator->asCurve());
  // setCurve has taken a reference of its own, so dropping the creating one leaves the parameter
  // as the curve's holder.
  interpolator->release();
}

// Values are read through the virtual getters, so a subclass's range and type show up without a
// branch of its own. Names not listed here go on to Object.
bool Parameter::getProperty(Variant& result, const MutableCString& property) const {
  if (property == "type") {
    result.setInt(getType());
  } else if (property == "value") {
    result = getValue();
  } else if (property == "min") {
    result = getMin();
  } else if (property == "max") {
    result = getMax();
  } else if (property == "default") {
    result = getDefault();
  } else if (property == "name") {
    result.setString(String(getName().str(), kEncodingUtf8));
  } else if (property == "string") {
    String text;
    // This is the text as displayed, made by the formatter if there is one, so it can differ from
    // "value" put into text. formatValue appends, hence the fresh empty string.
    toString(text);
    result.setString(text);
  } else if (property == "enabled") {
    result.setBool(isEnabled());
  } else if (property == "signalAlways") {
    result.setBool(getState(signalAlways));
  } else if (property == "reverse") {
    result.setBool(getState(reverse));
  } else {
    return Object::getProperty(result, property);
  }
  return true;
}

bool Parameter::setProperty(const MutableCString& property, const Variant& input) {
  if (property == "value") {
    // Assigning the property passes update as false: observers get "changed", but paramChanged is
    // not called. A script that wants the controller told calls the method "setValue" with true as
    // second argument.
    assignScriptValue(input, false);
  } else if (property == "min") {
    // setMin and setMax do nothing in Parameter itself, so on a plain switch these two assignments
    // answer true without any effect.
    setMin(input);
  } else if (property == "max") {
    setMax(input);
  } else if (property == "default") {
    setDefault(input);
  } else if (property == "name") {
    setName(MutableCString::fromString(stringOf(input), kEncodingUtf8));
  } else if (property == "string") {
    fromString(stringOf(input), false);
  } else if (property == "enabled") {
    enable(input.asBool());
  } else if (property == "signalAlways") {
    setState(signalAlways, input.asBool());
  } else if (property == "reverse") {
    // This one signals "changed" when the bit flips, since reverse is among signallingStates;
    // signalAlways above changes silently.
    setState(reverse, input.asBool());
  } else {
    // "type" among them: a script cannot change what a parameter is.
    return Object::setProperty(property, input);
  }
  return true;
}

bool Parameter::invokeMethod(Variant& result, IMessage& call) {
  // A message without an ID is treated as an empty name, because strcmp must not get a null
  // pointer. It matches no method here and ends up in Object.
  const char* method = call.getID() != nullptr ? call.getID() : "";
  if (methodIs(method, "setValue")) {
    assignScriptValue(borrowedCopy(call.getArg(0)), boolArgument(call, 1));
  } else if (methodIs(method, "fromString")) {
    fromString(stringOf(borrowedCopy(call.getArg(0))), boolArgument(call, 1));
  } else if (methodIs(method, "setNormalized")) {
    setNormalized(static_cast<float>(doubleOf(call.getArg(0))), boolArgument(call, 1));
  } else if (methodIs(method, "getNormalized")) {
    result.setFloat(getNormalized());
  } else if (methodIs(method, "setFormatter")) {
    // This stays null when the argument is missing, is no object or offers no Formatter, and
    // setFormatter then removes the present one.
    Formatter* given = nullptr;
    const VariantRecord& argument = call.getArg(0);
    if (argument.valueType() == VariantRecord::kObject) {
      queryInterfaceOf(argument.object, &given);
    }
    setFormatter(given);
    // The query's reference is given back only after setFormatter has retained the formatter for
    // the parameter.
    releaseAndClear(given);
  } else if (methodIs(method, "setCurve")) {
    // A call without an argument is refused and keeps the curve, while an argument that names no
    // shape clears it.
    if (call.getArgCount() < 1) {
      return false;
    }
    setCurveByName(stringOf(borrowedCopy(call.getArg(0))));
  } else if (methodIs(method, "isType")) {
    const MutableCString className =
        MutableCString::fromString(stringOf(borrowedCopy(call.getArg(0))), kEncodingAscii);
    const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass(className.str());
    // A class name that the registry does not know answers false as a normal result; the call
    // itself still counts as handled.
    result.setBool(record != nullptr && canCast(*record));
  } else if (methodIs(method, "setSignalAlways")) {
    // The count is tested first because an omitted argument means true here, while boolArgument
    // would read it as false.
    setState(signalAlways, call.getArgCount() < 1 || boolArgument(call, 0));
  } else {
    return Object::invokeMethod(result, call);
  }
  return true;
}

}  // namespace QEL
