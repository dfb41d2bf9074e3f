/*
 * Wraps a date and time value as an object that scripts and documents can hold. Equality, order
 * and the script method toOrdinal all use the value's 64-bit ordinal, while scripts read and write
 * the single parts by name through fieldNamed. Storage keeps the whole value as one portable text
 * under "time", which load parses back.
 */
#include "foundation/values/boxeddatetime.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/text/mutablecstring.h"
#include "foundation/object/storage.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(Boxed::DateTime, Object, "DateTime");

namespace {
// A plain value: documents from outside may hold one.
[[maybe_unused]] const bool boxedDateTimeIsDocumentValue = (Boxed::DateTime::metaClass.markDocumentValue(), true);
}  // namespace

namespace {

const MethodRow boxedDateTimeMethods[] = {
    {"toOrdinal", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

// Runs while statics are initialized; the constant is only there to make the call happen.
[[maybe_unused]] const bool boxedDateTimeMethodsSet =
    (Boxed::DateTime::metaClass.setMethodTable(boxedDateTimeMethods), true);

// Serves both 64-bit integers and doubles. The limits are tested before the cast because
// converting a double outside the int32_t range is undefined: 3000000000 gives 2147483647 and
// never reaches the cast.
template <class T>
int32_t clampedToField(T number) {
  constexpr auto lowest = std::numeric_limits<int32_t>::min();
  constexpr auto highest = std::numeric_limits<int32_t>::max();
  if (number <= T(lowest)) {
    return lowest;
  }
  if (number >= T(highest)) {
    return highest;
  }
  return static_cast<int32_t>(number);
}

// Script values arrive as any variant: integers and truncated doubles are
// taken (held at the 32-bit limits), anything else reads as 0.
int32_t fieldValueOf(const Variant& newValue) {
  switch (newValue.valueType()) {
    case VariantRecord::kInt:
      return clampedToField(newValue.intValue);
    case VariantRecord::kFloat:
      // NaN is sorted out first, as it would fail both limit tests and reach the cast. trunc drops
      // the fraction towards zero, so -2.7 is stored as -2.
      return std::isnan(newValue.floatValue) ? 0 : clampedToField(std::trunc(newValue.floatValue));
    default:
      return 0;
  }
}

}  // namespace

namespace Boxed {

tresult DateTime::queryInterface(const ::QEL::UID& interfaceId, void** obj) {
  if (interfaceId == IBoxedDateTime::iid) {
    *obj = static_cast<IBoxedDateTime*>(this);
    // The caller receives a reference of its own and has to release it.
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

// Dates are equal when their ordinals are, without looking at the single fields; an object of
// another class is left to Object.
bool DateTime::equals(const Object& other) const {
  if (other.canCast(metaClass)) {
    return static_cast<const DateTime&>(other).value.toOrdinal() == value.toOrdinal();
  }
  return Object::equals(other);
}

int DateTime::compare(const Object& other) const {
  if (!other.canCast(metaClass)) {
    return Object::compare(other);
  }
  const int64_t self = value.toOrdinal();
  const int64_t that = static_cast<const DateTime&>(other).value.toOrdinal();
  // The sign is worked out by comparing, since a difference of two 64-bit ordinals may not fit the
  // int returned.
  return self > that ? 1 : (self < that ? -1 : 0);
}

bool DateTime::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  ::QEL::Variant stored;
  attributes->getAttribute(stored, "time");
  ::QEL::String text;
  stored.toString(text);
  // The whole value is replaced, so no field keeps what it held before the load.
  value = ::QEL::DateTime::fromPortableText(text);
  return true;
}

bool DateTime::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  ::QEL::String text;
  value.toPortableText(text);
  ::QEL::Variant stored;
  stored.setString(text);
  attributes->setAttribute("time", stored, 0);
  return true;
}

// The one list of field names, used for reading and writing alike. Null means the name is no
// field, and the callers then pass it on to Object.
const int32_t* DateTime::fieldNamed(const MutableCString& name) const {
  if (name == "year") {
    return &value.year;
  }
  if (name == "month") {
    return &value.month;
  }
  if (name == "day") {
    return &value.day;
  }
  if (name == "hour") {
    return &value.hour;
  }
  if (name == "minute") {
    return &value.minute;
  }
  if (name == "second") {
    return &value.second;
  }
  if (name == "ms") {
    return &value.millisecond;
  }
  return nullptr;
}

int32_t* DateTime::fieldNamed(const MutableCString& name) {
  // Casting const away is sound here because this object is itself not const; it saves a second
  // list of names.
  return const_cast<int32_t*>(static_cast<const DateTime*>(this)->fieldNamed(name));
}

bool DateTime::getProperty(::QEL::Variant& result, const MutableCString& name) const {
  if (const int32_t* field = fieldNamed(name)) {
    result.setInt(*field);
    return true;
  }
  return Object::getProperty(result, name);
}

// Only the named field changes; the others are not adjusted to it. A value that is no number
// stores 0 and still answers true.
bool DateTime::setProperty(const MutableCString& name, const ::QEL::Variant& newValue) {
  if (int32_t* field = fieldNamed(name)) {
    *field = fieldValueOf(newValue);
    return true;
  }
  return Object::setProperty(name, newValue);
}

bool DateTime::invokeMethod(::QEL::Variant& result, IMessage& call) {
  if (std::strcmp(call.getID(), "toOrdinal") == 0) {
    result.setInt(value.toOrdinal());
    return true;
  }
  return Object::invokeMethod(result, call);
}

}  // namespace Boxed

}  // namespace QEL
