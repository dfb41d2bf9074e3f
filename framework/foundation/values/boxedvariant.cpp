/*
 * Compares and prints a boxed Variant, looking through to the object it holds, if there is one.
 * equals and toString find that object through heldObject, while compare works on the variants
 * themselves. Operands of other classes are left to Object.
 */
#include "foundation/values/boxedvariant.h"

#include "foundation/text/string.h"

namespace QEL {

QEL_DEFINE_CLASS(Boxed::Variant, Object, "Variant");

namespace {
// A plain value: documents from outside may hold one.
[[maybe_unused]] const bool boxedVariantIsDocumentValue = (Boxed::Variant::metaClass.markDocumentValue(), true);
}  // namespace

namespace Boxed {

namespace {

// Null for a plain value, and also when castObject finds no Object behind the held pointer.
Object* heldObject(const ::QEL::Variant& value) {
  return value.valueType() == VariantRecord::kObject ? castObject<Object>(value.object) : nullptr;
}

}  // namespace

tresult Variant::queryInterface(const ::QEL::UID& interfaceId, void** obj) {
  if (interfaceId == IBoxedVariant::iid) {
    *obj = static_cast<IBoxedVariant*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

bool Variant::equals(const Object& other) const {
  if (!other.canCast(metaClass)) {
    return Object::equals(other);
  }
  const ::QEL::Variant& otherValue = static_cast<const Variant&>(other).value;
  const Object* first = heldObject(value);
  const Object* second = heldObject(otherValue);
  // Both sides must hold an object; an object against a number goes to the variant comparison
  // below.
  if (first != nullptr && second != nullptr) {
    return first->equals(*second);
  }
  return value.isEqual(otherValue);
}

int Variant::compare(const Object& other) const {
  if (!other.canCast(metaClass)) {
    return Object::compare(other);
  }
  const ::QEL::Variant& otherValue = static_cast<const Variant&>(other).value;
  // Equality is tested first because a false isGreater alone cannot tell equal from less.
  if (value.isEqual(otherValue)) {
    return 0;
  }
  return value.isGreater(otherValue) ? 1 : -1;
}

bool Variant::toString(::QEL::String& text) const {
  if (const Object* object = heldObject(value)) {
    return object->toString(text);
  }
  return value.toText(text);
}

}  // namespace Boxed

}  // namespace QEL
