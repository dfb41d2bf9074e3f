/*
 * Wraps the text library's dictionary in a framework object, so that it can be cloned, compared
 * and stored. Each wrapper creates a dictionary of its own, forwards the operations to it and
 * releases it at the end. When none could be created, reads find nothing and changes fail. Saving
 * queues one key and value pair per entry, and loading feeds such pairs back through set.
 */
#include "foundation/stringdictionary.h"

#include "foundation/association.h"
#include "foundation/storage.h"
#include "foundation/string.h"
#include "foundation/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(StringDictionary, Object, nullptr);

StringDictionary::StringDictionary() : dictionary(QELCreateStringDictionary()) {}

StringDictionary::StringDictionary(const StringDictionary& other)
    : Object(other), IStringDictionary(), dictionary(QELCreateStringDictionary()) {
  // Without this check a copy made when either side has no dictionary would use a null pointer; it
  // stays empty instead.
  if (dictionary != nullptr && other.dictionary != nullptr) {
    dictionary->copyFrom(other.dictionary);
  }
}

StringDictionary::~StringDictionary() {
  if (dictionary != nullptr) {
    dictionary->release();
  }
}

tresult StringDictionary::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IStringDictionary::iid) {
    *obj = static_cast<IStringDictionary*>(this);
    // The caller gets a reference of its own and has to release it.
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

int StringDictionary::count() const { return dictionary != nullptr ? dictionary->count() : 0; }

IStringObject* StringDictionary::keyAt(int index) const {
  return dictionary != nullptr ? dictionary->keyAt(index) : nullptr;
}

IStringObject* StringDictionary::valueAt(int index) const {
  return dictionary != nullptr ? dictionary->valueAt(index) : nullptr;
}

IStringObject* StringDictionary::valueFor(const IStringObject* key) const {
  return dictionary != nullptr ? dictionary->valueFor(key) : nullptr;
}

tresult StringDictionary::set(const IStringObject* key, const IStringObject* value) {
  return dictionary != nullptr ? dictionary->set(key, value) : kResultFailed;
}

bool StringDictionary::remove(const IStringObject* key) { return dictionary != nullptr && dictionary->remove(key); }

void StringDictionary::removeAll() {
  if (dictionary != nullptr) {
    dictionary->removeAll();
  }
}

tresult StringDictionary::copyFrom(const IStringDictionary* other) {
  return dictionary != nullptr ? dictionary->copyFrom(other) : kResultFailed;
}

bool StringDictionary::equals(const Object& other) const {
  if (&other == this) {
    return true;
  }
  // Must come before the static_cast below, which is only valid for an object of this class.
  if (!other.canCast(metaClass)) {
    return false;
  }
  const auto& that = static_cast<const StringDictionary&>(other);
  const int entries = count();
  if (that.count() != entries) {
    return false;
  }
  // Keys are unique on both sides, so with equal counts finding every key of
  // this one in the other means both hold the same keys.
  for (int i = 0; i < entries; ++i) {
    IStringObject* otherValue = that.valueFor(keyAt(i));
    // Both values are wrapped in String so that their texts are compared and not the addresses of
    // the two objects.
    if (otherValue == nullptr || !(String(valueAt(i)) == String(otherValue))) {
      return false;
    }
  }
  return true;
}

bool StringDictionary::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  const int entries = count();
  // Entries are queued by index, so their order is stored along with them.
  for (int i = 0; i < entries; ++i) {
    auto* entry = new Association(String(keyAt(i)), String(valueAt(i)));
    if (entry == nullptr) {
      return false;
    }
    Variant value;
    value.setObject(entry->asUnknown(), false);
    // The list takes over the entry's only reference, whatever it answers.
    attributes->queueAttribute("", value, AttributeFlags::kAdopt);
  }
  return true;
}

bool StringDictionary::load(const Storage& storage) {
  if (storage.getAttributes() == nullptr) {
    return false;
  }
  // Comes after the check for a list: a load that fails for want of one leaves the present entries
  // untouched.
  removeAll();
  Association::forEachQueued(storage, [this](const Association& entry) {
    set(entry.getKey().object(), entry.getValue().object());
  });
  return true;
}

}  // namespace QEL
