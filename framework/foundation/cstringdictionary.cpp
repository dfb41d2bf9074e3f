/*
 * Presents a dictionary made by QELCreateCStringDictionary as a reference-counted object that can
 * be compared, copied and stored. The dictionary calls guard against a null pointer, so without a
 * dictionary reads find nothing and changes report failure. Comparing, saving and loading go
 * through these guarded calls rather than to the inner dictionary directly.
 */
#include "foundation/cstringdictionary.h"

#include <cstring>

#include "foundation/association.h"
#include "foundation/mutablecstring.h"
#include "foundation/storage.h"
#include "foundation/string.h"
#include "foundation/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(CStringDictionary, Object, nullptr);

CStringDictionary::CStringDictionary() : dictionary(QELCreateCStringDictionary()) {}

// Copies the entries instead of sharing the pointer, since each destructor releases the dictionary
// it holds.
CStringDictionary::CStringDictionary(const CStringDictionary& other)
    : Object(other), ICStringDictionary(), dictionary(QELCreateCStringDictionary()) {
  if (dictionary != nullptr && other.dictionary != nullptr) {
    dictionary->copyFrom(other.dictionary);
  }
}

CStringDictionary::~CStringDictionary() {
  if (dictionary != nullptr) {
    dictionary->release();
  }
}

tresult CStringDictionary::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == ICStringDictionary::iid) {
    *obj = static_cast<ICStringDictionary*>(this);
    // The pointer handed out carries a reference that the caller must release.
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

int CStringDictionary::count() const { return dictionary != nullptr ? dictionary->count() : 0; }

const char* CStringDictionary::keyAt(int index) const {
  return dictionary != nullptr ? dictionary->keyAt(index) : nullptr;
}

const char* CStringDictionary::valueAt(int index) const {
  return dictionary != nullptr ? dictionary->valueAt(index) : nullptr;
}

const char* CStringDictionary::valueFor(const char* key) const {
  return dictionary != nullptr ? dictionary->valueFor(key) : nullptr;
}

tresult CStringDictionary::set(const char* key, const char* value) {
  return dictionary != nullptr ? dictionary->set(key, value) : kResultFailed;
}

bool CStringDictionary::remove(const char* key) { return dictionary != nullptr && dictionary->remove(key); }

void CStringDictionary::removeAll() {
  if (dictionary != nullptr) {
    dictionary->removeAll();
  }
}

tresult CStringDictionary::copyFrom(const ICStringDictionary* other) {
  return dictionary != nullptr ? dictionary->copyFrom(other) : kResultFailed;
}

bool CStringDictionary::equals(const Object& other) const {
  if (&other == this) {
    return true;
  }
  // The cast below is valid only for this class or one derived from it.
  if (!other.canCast(metaClass)) {
    return false;
  }
  const auto& that = static_cast<const CStringDictionary&>(other);
  const int entries = count();
  if (that.count() != entries) {
    return false;
  }
  // Keys are unique on both sides, so with equal counts finding every key of
  // this one in the other means both hold the same keys.
  for (int i = 0; i < entries; ++i) {
    // Looking up by key makes the order irrelevant: a=1, b=2 equals b=2, a=1. A null answer means
    // the key is missing, so an entry a with an empty value does not match an entry b with one. A
    // null value on this side counts as empty text.
    const char* otherValue = that.valueFor(keyAt(i));
    const char* value = valueAt(i);
    if (otherValue == nullptr || std::strcmp(value != nullptr ? value : "", otherValue) != 0) {
      return false;
    }
  }
  return true;
}

bool CStringDictionary::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  // An empty dictionary queues nothing and still succeeds.
  const int entries = count();
  for (int i = 0; i < entries; ++i) {
    auto* entry = new Association(String(keyAt(i), kEncodingAscii), String(valueAt(i), kEncodingAscii));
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

bool CStringDictionary::load(const Storage& storage) {
  // Tested before anything is removed, so storage without attributes leaves the present entries
  // alone.
  if (storage.getAttributes() == nullptr) {
    return false;
  }
  removeAll();
  // The converted texts are temporaries that last until set returns, so their pointers are valid
  // just for that call.
  Association::forEachQueued(storage, [this](const Association& entry) {
    set(MutableCString::fromString(entry.getKey()).str(), MutableCString::fromString(entry.getValue()).str());
  });
  return true;
}

}  // namespace QEL
