// LibraryDictionary: the framework object around one of the text library's
// dictionaries, whatever kind of text its entries hold.
#pragma once

#include "foundation/containers/association.h"
#include "foundation/object/object.h"
#include "foundation/object/storage.h"
#include "foundation/text/variant.h"

namespace QEL {

// Interface is the library's dictionary interface and Text what its entries
// are read as (const char for 8-bit texts, IStringObject for Strings). The
// dictionary operations go unchanged to the library's dictionary; without
// one (no memory for it) the wrapper is empty and refuses every entry.
template <class Interface, class Text>
class LibraryDictionary : public Object, public Interface {
 public:
  LibraryDictionary(const LibraryDictionary&) = delete;
  LibraryDictionary& operator=(const LibraryDictionary&) = delete;

  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == Interface::iid) {
      *obj = static_cast<Interface*>(this);
      retain();
      return kResultOk;
    }
    return Object::queryInterface(interfaceId, obj);
  }
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  int count() const override { return dictionary != nullptr ? dictionary->count() : 0; }
  Text* keyAt(int index) const override { return dictionary != nullptr ? dictionary->keyAt(index) : nullptr; }
  Text* valueAt(int index) const override { return dictionary != nullptr ? dictionary->valueAt(index) : nullptr; }
  Text* valueFor(const Text* key) const override {
    return dictionary != nullptr ? dictionary->valueFor(key) : nullptr;
  }
  tresult set(const Text* key, const Text* value) override {
    return dictionary != nullptr ? dictionary->set(key, value) : kResultFailed;
  }
  bool remove(const Text* key) override { return dictionary != nullptr && dictionary->remove(key); }
  void removeAll() override {
    if (dictionary != nullptr) {
      dictionary->removeAll();
    }
  }
  tresult copyFrom(const Interface* other) override {
    return dictionary != nullptr ? dictionary->copyFrom(other) : kResultFailed;
  }

  Interface* asDictionary() { return this; }

 protected:
  // Takes over created, the library's new dictionary (null without memory).
  explicit LibraryDictionary(Interface* created) : dictionary(created) {}
  // Takes over created and fills it with the other's entries.
  LibraryDictionary(const LibraryDictionary& other, Interface* created)
      : Object(other), Interface(), dictionary(created) {
    if (dictionary != nullptr && other.dictionary != nullptr) {
      dictionary->copyFrom(other.dictionary);
    }
  }
  ~LibraryDictionary() override {
    if (dictionary != nullptr) {
      dictionary->release();
    }
  }

  // Whether other is of kind and holds the same keys, with values that
  // sameValue(value, otherValue) accepts; otherValue is never null.
  template <class SameValue>
  bool equalsDictionary(const Object& other, const MetaClass& kind, SameValue sameValue) const {
    if (&other == this) {
      return true;
    }
    if (!other.canCast(kind)) {
      return false;
    }
    const auto& that = static_cast<const LibraryDictionary&>(other);
    const int entries = count();
    if (that.count() != entries) {
      return false;
    }
    // Keys are unique on both sides, so with equal counts finding every key of
    // this one in the other means both hold the same keys.
    for (int i = 0; i < entries; ++i) {
      Text* otherValue = that.valueFor(keyAt(i));
      if (otherValue == nullptr || !sameValue(valueAt(i), otherValue)) {
        return false;
      }
    }
    return true;
  }

  // Queues an Association per entry under the empty name, its texts made
  // Strings by toString.
  template <class ToString>
  bool saveEntries(const Storage& storage, ToString toString) const {
    IAttributeList* attributes = storage.getAttributes();
    if (attributes == nullptr) {
      return false;
    }
    const int entries = count();
    for (int i = 0; i < entries; ++i) {
      auto* entry = new Association(toString(keyAt(i)), toString(valueAt(i)));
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

  // Replaces every entry by calling setEntry for each queued Association.
  template <class SetEntry>
  bool loadEntries(const Storage& storage, SetEntry setEntry) {
    if (storage.getAttributes() == nullptr) {
      return false;
    }
    removeAll();
    Association::forEachQueued(storage, setEntry);
    return true;
  }

 private:
  Interface* dictionary;
};

}  // namespace QEL
