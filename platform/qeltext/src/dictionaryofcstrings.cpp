/*
 * Keeps pairs of 8-bit texts as copies of its own in a DictionaryTable and answers by index or by
 * key. The pointers it returns lead into the entries, so they last only until that value is set
 * again or the entry goes. Both set and copyFrom store through put, which takes the table as a
 * parameter because copyFrom fills a separate one first.
 */
#include "dictionaryofcstrings.h"

#include <memory>
#include <new>

namespace QEL::Text {

DictionaryOfCStrings* DictionaryOfCStrings::create() {
  return new (std::nothrow) DictionaryOfCStrings();
}

int DictionaryOfCStrings::count() const {
  return table_.count();
}

const char* DictionaryOfCStrings::keyAt(int index) const {
  const Entry* entry = table_.at(index);
  return entry != nullptr ? entry->key.c_str() : nullptr;
}

const char* DictionaryOfCStrings::valueAt(int index) const {
  const Entry* entry = table_.at(index);
  return entry != nullptr ? entry->value.c_str() : nullptr;
}

const char* DictionaryOfCStrings::valueFor(const char* key) const {
  if (key == nullptr) {
    return nullptr;
  }
  const Entry* entry = table_.find(key);
  return entry != nullptr ? entry->value.c_str() : nullptr;
}

tresult DictionaryOfCStrings::put(Table& table, const char* key, const char* value) {
  if (key == nullptr) {
    return kResultFailed;
  }
  if (value == nullptr) {
    value = "";
  }
  try {
    if (Entry* existing = table.find(key)) {
      // The key is already there, so the entry keeps its place in the order.
      existing->value.assign(value);
    } else {
      // The entry has an owner before append runs, so it is freed if append throws.
      table.append(std::unique_ptr<Entry>(new Entry{key, value}));
    }
  } catch (const std::bad_alloc&) {
    return kResultFailed;
  }
  return kResultOk;
}

tresult DictionaryOfCStrings::set(const char* key, const char* value) {
  return put(table_, key, value);
}

bool DictionaryOfCStrings::remove(const char* key) {
  return key != nullptr && table_.remove(key);
}

void DictionaryOfCStrings::removeAll() {
  table_.clear();
}

tresult DictionaryOfCStrings::copyFrom(const ICStringDictionary* other) {
  if (other == nullptr) {
    return kResultFailed;
  }
  return other == this ? kResultOk : table_.assign(*other, put);
}

}  // namespace QEL::Text

QEL_EXPORT QEL::ICStringDictionary* QELCreateCStringDictionary() {
  return QEL::Text::DictionaryOfCStrings::create();
}
