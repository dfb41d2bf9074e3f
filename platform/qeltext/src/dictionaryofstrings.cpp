/*
 * Keeps pairs of string objects under manual reference counting in a DictionaryTable. The getters
 * return an entry's objects without retaining them, so a caller who needs one beyond the entry's
 * life must retain it. Both set and copyFrom store through put, which works on whichever table it
 * is given.
 */
#include "dictionaryofstrings.h"

#include <new>

#include "stringobject.h"

namespace QEL::Text {
namespace {

// Dictionary values are held without const: they are shared copy-on-write
// and never changed in place.
IStringObject* retainedValue(const IStringObject* value) {
  // A null value turns into the shared empty string, so an entry's value is never null and can be
  // released without a check. The reference taken here passes to the entry.
  auto* object = const_cast<IStringObject*>(value != nullptr ? value : QELGetEmptyString());
  object->retain();
  return object;
}

}  // namespace

DictionaryOfStrings::Entry::~Entry() {
  key->release();
  value->release();
}

DictionaryOfStrings::Entry::KeyView DictionaryOfStrings::Entry::keyView() const {
  return StringObject::textOf(key);
}

// Takes over the caller's reference to sharedValue and gives up the one to the old value.
void DictionaryOfStrings::Entry::replaceValue(IStringObject* sharedValue) {
  IStringObject* old = value;
  value = sharedValue;
  old->release();
}

DictionaryOfStrings* DictionaryOfStrings::create() {
  return new (std::nothrow) DictionaryOfStrings();
}

int DictionaryOfStrings::count() const {
  return table_.count();
}

IStringObject* DictionaryOfStrings::keyAt(int index) const {
  const Entry* entry = table_.at(index);
  return entry != nullptr ? entry->key : nullptr;
}

IStringObject* DictionaryOfStrings::valueAt(int index) const {
  const Entry* entry = table_.at(index);
  return entry != nullptr ? entry->value : nullptr;
}

IStringObject* DictionaryOfStrings::valueFor(const IStringObject* key) const {
  if (key == nullptr) {
    return nullptr;
  }
  const Entry* entry = table_.find(StringObject::textOf(key));
  return entry != nullptr ? entry->value : nullptr;
}

tresult DictionaryOfStrings::put(Table& table, const IStringObject* key, const IStringObject* value) {
  if (key == nullptr) {
    return kResultFailed;
  }
  // The new value is taken before the old one goes, so setting an entry to
  // its own value never frees it on the way.
  IStringObject* shared = retainedValue(value);
  if (Entry* existing = table.find(StringObject::textOf(key))) {
    existing->replaceValue(shared);
    return kResultOk;
  }
  IStringObject* ownKey = key->clone();
  if (ownKey == nullptr) {
    // Until an Entry exists nothing owns the two references, so the failure paths release them by
    // hand.
    shared->release();
    return kResultFailed;
  }
  std::unique_ptr<Entry> entry(new (std::nothrow) Entry(ownKey, shared));
  if (entry == nullptr) {
    ownKey->release();
    shared->release();
    return kResultFailed;
  }
  try {
    // From here the entry owns both references: if append throws, destroying the entry releases
    // them, and releasing them again below would be once too often.
    table.append(std::move(entry));
  } catch (const std::bad_alloc&) {
    return kResultFailed;
  }
  return kResultOk;
}

tresult DictionaryOfStrings::set(const IStringObject* key, const IStringObject* value) {
  return put(table_, key, value);
}

bool DictionaryOfStrings::remove(const IStringObject* key) {
  return key != nullptr && table_.remove(StringObject::textOf(key));
}

void DictionaryOfStrings::removeAll() {
  table_.clear();
}

tresult DictionaryOfStrings::copyFrom(const IStringDictionary* other) {
  if (other == nullptr) {
    return kResultFailed;
  }
  return other == this ? kResultOk : table_.assign(*other, put);
}

}  // namespace QEL::Text

QEL_EXPORT QEL::IStringDictionary* QELCreateStringDictionary() {
  return QEL::Text::DictionaryOfStrings::create();
}
