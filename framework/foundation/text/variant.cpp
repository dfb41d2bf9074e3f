/*
 * Implements Variant, a type word plus one 64-bit payload that holds a number, a string or an
 * object, and StringArray, an owned list of strings. The kShared bit says whether the variant
 * holds a reference; the setters go through clear(), which returns that reference before the
 * payload is replaced. isEqual and order read mixed kinds through stringOf and doubleOf, which
 * supply a neutral value when the kind does not fit.
 */
#include "foundation/text/variant.h"

#include <cmath>
#include <new>

#include "qel/textvalues.h"

namespace QEL {

namespace {

constexpr uint16_t kOwnedString = VariantRecord::kString | VariantRecord::kShared;
constexpr uint16_t kOwnedObject = VariantRecord::kObject | VariantRecord::kShared;

// The string or object a variant of this type points to, or null.
IUnknown* referenced(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kString:
      return value.string;
    case VariantRecord::kObject:
      return value.object;
    default:
      return nullptr;
  }
}

// Never yields null for a null or non-string value, so the comparisons can call methods on the
// result directly.
IStringObject* stringOf(const VariantRecord& value) {
  if (value.valueType() == VariantRecord::kString && value.string != nullptr) {
    return value.string;
  }
  return QELGetEmptyString();
}

double doubleOf(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kInt:
      return double(value.intValue);
    case VariantRecord::kFloat:
      return value.floatValue;
    default:
      return 0.0;
  }
}

// Gives 0 when neither side is greater, which includes a NaN on either side.
template <class T>
int threeWay(T a, T b) {
  return a > b ? 1 : (a < b ? -1 : 0);
}

}  // namespace

// The variant is already empty when release() runs, since that call may destroy the object and run
// code that reaches this variant again.
Variant& Variant::clear() {
  IUnknown* held = isOwning() ? referenced(*this) : nullptr;
  type = kEmpty;
  intValue = 0;
  if (held != nullptr) {
    held->release();
  }
  return *this;
}

Variant& Variant::assign(const Variant& other) {
  // The new reference is taken before the old one goes, so assigning a variant
  // to itself (or to what it holds) never frees the value on the way.
  const uint16_t otherType = other.type;
  const int64_t otherValue = other.intValue;
  // A borrowed source is copied without a retain; its type word lacks kShared, so the copy will
  // not release either. Copying intValue carries over whichever payload is in use.
  if (other.isOwning()) {
    if (IUnknown* held = referenced(other)) {
      held->retain();
    }
  }
  clear();
  type = otherType;
  intValue = otherValue;
  return *this;
}

// Turns a borrowed value into an owned one. Numbers hold no reference and stay as they are; a null
// pointer still gets the flag, which clear() tolerates.
Variant& Variant::share() {
  if (isOwning()) {
    return *this;
  }
  const int valueKind = valueType();
  if (valueKind == kString || valueKind == kObject) {
    if (IUnknown* held = referenced(*this)) {
      held->retain();
    }
    type |= kShared;
  }
  return *this;
}

Variant& Variant::setInt(int64_t value) {
  clear();
  type = kInt;
  intValue = value;
  return *this;
}

Variant& Variant::setFloat(double value) {
  clear();
  type = kFloat;
  floatValue = value;
  return *this;
}

Variant& Variant::setBool(bool value) { return setInt(value ? 1 : 0); }

// Retains before clearing, because value may be the very string this variant holds.
Variant& Variant::setString(const String& value, bool owning) {
  IStringObject* held = value.object();
  if (owning) {
    held->retain();
  }
  clear();
  type = owning ? kOwnedString : uint16_t(kString);
  string = held;
  return *this;
}

// Takes over the caller's reference without a retain, so the caller must not release it
// afterwards. As clear() runs first, made needs a reference separate from the one held here.
Variant& Variant::takeString(IStringObject* made) {
  clear();
  type = kOwnedString;
  string = made;
  return *this;
}

Variant& Variant::setObject(IUnknown* value, bool owning) {
  if (owning && value != nullptr) {
    value->retain();
  }
  clear();
  type = owning ? kOwnedObject : uint16_t(kObject);
  object = value;
  return *this;
}

bool Variant::asBool() const {
  switch (valueType()) {
    case kInt:
      return intValue != 0;
    case kFloat:
      // Truncated toward zero, as an integer conversion would, but without
      // the undefined conversion of values beyond the 64-bit range.
      return std::trunc(floatValue) != 0.0;
    default:
      return false;
  }
}

String& Variant::toString(String& out) const {
  out = String(stringOf(*this));
  return out;
}

bool Variant::toText(String& out) const {
  out.clear();
  switch (valueType()) {
    case kInt:
      out.appendIntValue(intValue);
      break;
    case kFloat:
      out.appendFloatValue(floatValue, -1);
      break;
    case kString:
      toString(out);
      break;
    case kObject:
      out = String::constant("[OBJECT]");
      break;
    default:
      break;
  }
  return true;
}

// The old reference has to go before the parser overwrites the record. share() then retains a
// string result, so the variant no longer depends on text staying alive.
Variant& Variant::parse(const String& text) {
  clear();
  QELParseVariantString(this, text.object());
  return share();
}

bool Variant::isEqual(const Variant& other) const {
  if ((type & kSubtypeMask) != (other.type & kSubtypeMask)) {
    return false;
  }
  const int kind = valueType();
  const int otherKind = other.valueType();
  if (kind == otherKind) {
    switch (kind) {
      case kFloat:
        return floatValue == other.floatValue;
      case kString:
        return stringOf(*this)->equals(stringOf(other));
      // Covers integers, empty values and objects; for objects the shared payload is the address,
      // so equality means identity.
      default:
        return intValue == other.intValue;
    }
  }
  const bool numbers = (kind == kInt && otherKind == kFloat) || (kind == kFloat && otherKind == kInt);
  // Mixed numbers are equal when they agree in single precision.
  return numbers && float(doubleOf(*this)) == float(doubleOf(other));
}

// Returns a positive, zero or negative result and ignores the subtype. Zero does not imply
// isEqual: an integer and an empty string order as 0 but are not equal.
int Variant::order(const Variant& other) const {
  const int kind = valueType();
  const int otherKind = other.valueType();
  if (kind == otherKind) {
    switch (kind) {
      case kFloat:
        return threeWay(floatValue, other.floatValue);
      case kString:
        return stringOf(*this)->compare(stringOf(other), 0);
      case kObject:
        return threeWay(reinterpret_cast<uintptr_t>(object), reinterpret_cast<uintptr_t>(other.object));
      default:
        return threeWay(intValue, other.intValue);
    }
  }
  // Doubles take precedence over strings: 0.5 beside "9" compares 0.5 with 0.0 and gives 1.
  if (kind == kFloat || otherKind == kFloat) {
    return threeWay(doubleOf(*this), doubleOf(other));
  }
  if (kind == kString || otherKind == kString) {
    return stringOf(*this)->compare(stringOf(other), 0);
  }
  // Only mixes of integer, object and empty get here. An empty value has payload 0, so it is
  // greater than -3.
  return threeWay(intValue, other.intValue);
}

bool Variant::isGreater(const Variant& other) const { return order(other) > 0; }

bool Variant::isLess(const Variant& other) const { return order(other) < 0; }

void StringArray::copy(StringArray& out, const ArgumentList& arguments) {
  // Releasing first means that each early return below, a failed allocation included, leaves an
  // empty array and not the old one.
  out.release();
  if (arguments.count <= 0 || arguments.texts == nullptr) {
    return;
  }
  String* elements = new (std::nothrow) String[size_t(arguments.count)];
  if (elements == nullptr) {
    return;
  }
  for (int32_t i = 0; i < arguments.count; ++i) {
    const void* text = arguments.texts[i];
    // A skipped entry keeps its default empty String, so the later texts stay at their own index.
    if (text == nullptr) {
      continue;
    }
    if (arguments.wide == 0) {
      const char* narrow = static_cast<const char*>(text);
      if (*narrow != '\0') {
        elements[i].assign(narrow, kEncodingAscii);
      }
    } else {
      elements[i].assign(static_cast<const char16_t*>(text));
    }
  }
  out.count_ = arguments.count;
  out.elements_ = elements;
}

// Returns a reference into the array, which ends with the next copy() or release(); an index out
// of range gives the static empty string.
const String& StringArray::at(int index) const {
  static const String empty;
  return index >= 0 && index < count_ ? elements_[index] : empty;
}

// Resetting both members makes a second call harmless and keeps at() within bounds.
void StringArray::release() {
  delete[] elements_;
  elements_ = nullptr;
  count_ = 0;
}

}  // namespace QEL
