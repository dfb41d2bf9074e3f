#include "dictionaryofcstrings.h"

#include <memory>
#include <new>

namespace QEL::Text {

DictionaryOfCStrings* DictionaryOfCStrings::create() {
  return new (std::nothrow) DictionaryOfCStrings();
}

tresult DictionaryOfCStrings::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kResultFailed;
  }
  if (requested == kIUnknownUID || requested == ICStringDictionary::iid) {
    retain();
    *obj = static_cast<ICStringDictionary*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32_t DictionaryOfCStrings::retain() {
  return count_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t DictionaryOfCStrings::release() {
  uint32_t remaining = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) {
    delete this;
  }
  return remaining;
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
      existing->value.assign(value);
    } else {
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
  if (other == this) {
    return kResultOk;
  }
  // Built aside and swapped in, as DictionaryOfStrings::copyFrom does.
  Table copy;
  const int otherCount = other->count();
  for (int i = 0; i < otherCount; ++i) {
    const char* key = other->keyAt(i);
    if (key == nullptr) {
      continue;
    }
    if (put(copy, key, other->valueAt(i)) != kResultOk) {
      return kResultFailed;
    }
  }
  table_.swap(copy);
  return kResultOk;
}

}  // namespace QEL::Text

QEL_EXPORT QEL::ICStringDictionary* QELCreateCStringDictionary() {
  return QEL::Text::DictionaryOfCStrings::create();
}
