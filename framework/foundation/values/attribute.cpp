#include "foundation/values/attribute.h"

#include "foundation/object/attributelist.h"
#include "foundation/values/attributenames.h"
#include "foundation/object/storage.h"

namespace QEL {

QEL_DEFINE_CLASS(Attribute, Object, nullptr);

namespace {

constexpr const char* kIdAttribute = "id";
constexpr const char* kValueAttribute = "value";

// The value a copied entry holds: owned objects are cloned so that a copied
// tree is independent of its source.
Variant copiedValue(const Variant& source) {
  Variant copy(source);
  if (copy.valueType() == VariantRecord::kString) {
    copy.share();
    return copy;
  }
  if (copy.valueType() != VariantRecord::kObject || !copy.isOwning() || copy.object == nullptr) {
    return copy;
  }
  if (Object* original = castObject<Object>(copy.object)) {
    if (Object* clone = original->clone()) {
      copy.setObject(clone->asUnknown(), true);
      clone->release();  // the copy holds the clone's only reference
    }
  }
  return copy;
}

}  // namespace

Attribute::Attribute(const MutableCString& attributeName) : name(AttributeNames::acquire(attributeName.str(), nameToken)) {}

Attribute::Attribute(const Attribute& other)
    : Object(other),
      IAttribute(),
      name(AttributeNames::acquire(other.name.str(), nameToken)),
      value(copiedValue(other.value)) {}

Attribute::~Attribute() { AttributeNames::release(nameToken); }

tresult Attribute::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IAttribute::iid) {
    *obj = static_cast<IAttribute*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void Attribute::setValue(const Variant& newValue, int flags) { value = makeStoredValue(newValue, flags); }

void Attribute::releaseAdopted(const Variant& incoming, int flags) {
  if ((flags & AttributeFlags::kAdopt) != 0 && incoming.valueType() == VariantRecord::kObject &&
      incoming.object != nullptr) {
    incoming.object->release();
  }
}

void Attribute::takeValue(Variant& out) {
  out = value;
  value.clear();
}

Object* Attribute::clone() const { return new Attribute(*this); }

void Attribute::rename(const char* text) {
  AttributeNames::Token newToken = nullptr;
  MutableCString newName = AttributeNames::acquire(text, newToken);
  AttributeNames::release(nameToken);
  name = newName;
  nameToken = newToken;
  AttributeNames::noteRename();
}

bool Attribute::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  Variant id;
  String idText;
  if (attributes->getAttribute(id, kIdAttribute)) {
    id.toText(idText);
  }
  rename(MutableCString::fromString(idText, kEncodingAscii).str());
  Variant stored;
  attributes->getAttribute(stored, kValueAttribute);
  setValue(stored, AttributeFlags::kShare);
  return true;
}

bool Attribute::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  Variant id;
  id.setString(String(name.str(), kEncodingAscii));
  attributes->setAttribute(kIdAttribute, id, 0);
  attributes->setAttribute(kValueAttribute, value, 0);
  return true;
}

}  // namespace QEL
