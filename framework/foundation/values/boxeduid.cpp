/*
 * Carries a UID as an object and converts between its 16 bytes and its text form. Storage and
 * script strings go through formatUID and parseUID, while equality and hashing work on the value
 * itself, so equal UIDs hash alike for the same size. Native code can reach the value through
 * IBoxedUID, obtained from queryInterface.
 */
#include "foundation/values/boxeduid.h"

#include <cstring>

#include "foundation/object/storage.h"
#include "foundation/text/string.h"
#include "foundation/text/uidtext.h"
#include "foundation/text/variant.h"
#include "qel/hash.h"

namespace QEL {

QEL_DEFINE_CLASS(Boxed::UID, Object, "UID");

namespace {
// A plain value: documents from outside may hold one.
[[maybe_unused]] const bool boxedUIDIsDocumentValue = (Boxed::UID::metaClass.markDocumentValue(), true);
}  // namespace

namespace {

// The row of null pointers ends the table; the "equals" row describes the call that invokeMethod
// answers.
const MethodRow boxedUIDMethods[] = {
    {"equals", "id: UID | string", "bool"},
    {nullptr, nullptr, nullptr},
};

[[maybe_unused]] const bool boxedUIDMethodsSet = (Boxed::UID::metaClass.setMethodTable(boxedUIDMethods), true);

}  // namespace

namespace Boxed {

tresult UID::queryInterface(const ::QEL::UID& interfaceId, void** obj) {
  // IBoxedUID is a second base with its own address inside the object, so the cast must come
  // before the conversion to void*. The reference taken here belongs to the caller.
  if (interfaceId == IBoxedUID::iid) {
    *obj = static_cast<IBoxedUID*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

bool UID::equals(const Object& other) const {
  if (other.canCast(metaClass)) {
    return static_cast<const UID&>(other).value == value;
  }
  return Object::equals(other);
}

bool UID::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  ::QEL::Variant stored;
  attributes->getAttribute(stored, "uid");
  ::QEL::String text;
  stored.toString(text);
  return parseUID(value, text);
}

bool UID::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  ::QEL::String text;
  formatUID(value, text);
  ::QEL::Variant stored;
  stored.setString(text);
  return attributes->setAttribute("uid", stored, 0);
}

bool UID::toString(::QEL::String& text) const {
  formatUID(value, text);
  return true;
}

int UID::getHashCode(int size) const {
  if (size == 0) {
    return 0;
  }
  // Clearing the top bit keeps the number non-negative, and so the remainder too.
  const auto bits = static_cast<int32_t>(QELHash(&value, sizeof value, 0) & 0x7FFFFFFFu);
  return bits % size;
}

bool UID::invokeMethod(::QEL::Variant& result, IMessage& call) {
  if (std::strcmp(call.getID(), "equals") != 0) {
    return Object::invokeMethod(result, call);
  }
  const VariantRecord& argument = call.getArg(0);
  if (argument.valueType() == VariantRecord::kObject) {
    Object* other = castObject<Object>(argument.object);
    if (other == nullptr) {
      return false;
    }
    result.setInt(equals(*other) ? 1 : 0);
    return true;
  }
  if (argument.valueType() == VariantRecord::kString) {
    ::QEL::UID other{};
    // Text that does not parse counts as unequal: the script gets 0 and the call still succeeds.
    const bool same = parseUID(other, ::QEL::String(argument.string)) && other == value;
    result.setInt(same ? 1 : 0);
    return true;
  }
  return false;
}

}  // namespace Boxed

}  // namespace QEL
