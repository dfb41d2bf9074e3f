/*
 * Gives a text the operations of an Object: comparing, loading, saving, conversion to text and
 * hashing. Comparison goes through textOf, which reduces either accepted kind of operand to plain
 * text, and leaves other classes to Object. Loading and saving pass through a Variant, because
 * that is what an attribute list takes.
 */
#include "foundation/values/boxedstring.h"

#include "foundation/values/boxedvariant.h"
#include "foundation/object/storage.h"
#include "foundation/text/variant.h"
#include "qel/hash.h"

namespace QEL {

QEL_DEFINE_CLASS(Boxed::String, Object, "String");

namespace {
// A plain value: documents from outside may hold one.
[[maybe_unused]] const bool boxedStringIsDocumentValue = (Boxed::String::metaClass.markDocumentValue(), true);
}  // namespace

namespace Boxed {

// On false the text is left untouched, so callers must check the result before they use it.
bool String::textOf(const Object& other, ::QEL::String& text) {
  if (other.canCast(String::metaClass)) {
    text = static_cast<const String&>(other).value;
    return true;
  }
  if (other.canCast(Variant::metaClass)) {
    static_cast<const Variant&>(other).getValue().toString(text);
    return true;
  }
  return false;
}

bool String::equals(const Object& other) const {
  ::QEL::String otherText;
  if (textOf(other, otherText)) {
    return value == otherText;
  }
  return Object::equals(other);
}

int String::compare(const Object& other) const {
  ::QEL::String otherText;
  if (textOf(other, otherText)) {
    return value.compare(otherText);
  }
  return Object::compare(other);
}

bool String::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  ::QEL::Variant stored;
  attributes->getAttribute(stored, "text");
  stored.toText(value);
  return true;
}

bool String::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  ::QEL::Variant stored;
  stored.setString(value);
  return attributes->setAttribute("text", stored, 0);
}

bool String::toString(::QEL::String& text) const {
  text = value;
  return true;
}

int String::getHashCode(int size) const {
  // Guards the remainder below against division by zero.
  if (size == 0) {
    return 0;
  }
  // Hashes the UTF-16 units, so equal texts hash alike whatever object holds them.
  const auto bits =
      static_cast<int32_t>(QELHash(value.characters(), size_t(value.length()) * sizeof(char16_t), 0) & 0x7FFFFFFFu);
  // The mask above cleared the sign bit, so for a positive size the remainder lies in 0 to size -
  // 1.
  return bits % size;
}

}  // namespace Boxed

}  // namespace QEL
