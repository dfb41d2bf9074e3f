#include "stringtable.h"

#include <utility>
#include <vector>

#include "qel/text.h"

namespace QEL {

namespace {

// A new string object with the 8-bit text, or null when none could be made.
IStringObject* makeString(uint32_t encoding, const char* text) {
  IStringObject* object = QELGetEmptyString()->clone();
  if (object != nullptr) {
    object->assignBytes(encoding, text, -1);
  }
  return object;
}

}  // namespace

StringTable* StringTable::create() {
  return new StringTable();
}

// Scopes and English texts are zero-terminated, so a zero between them keeps
// ("a", "bc") and ("ab", "c") apart.
std::string StringTable::keyOf(const char* scope, const char* english) {
  std::string key(scope != nullptr ? scope : "");
  key.push_back('\0');
  key.append(english);
  return key;
}

tresult StringTable::translate(IStringObject** translation, const char* scope, const char* english) const {
  if (translation == nullptr || english == nullptr) {
    return kResultFailed;
  }
  std::string found;
  bool translated = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto entry = translations_.find(keyOf(scope, english));
    if (entry != translations_.end()) {
      found = entry->second;
      translated = true;
    }
  }
  // The English source texts are plain ASCII; translations are UTF-8.
  IStringObject* text = translated ? makeString(kEncodingUtf8, found.c_str()) : makeString(kEncodingAscii, english);
  if (text == nullptr) {
    return kResultFailed;
  }
  *translation = text;
  return translated ? kResultOk : kTranslationMissing;
}

tresult StringTable::addEntries(const StringTableEntry* entries, int count) {
  if (count < 0 || (entries == nullptr && count > 0)) {
    return kResultFailed;
  }
  std::vector<std::pair<std::string, std::string>> prepared;
  prepared.reserve(static_cast<size_t>(count));
  for (int index = 0; index < count; ++index) {
    const StringTableEntry& entry = entries[index];
    if (entry.english == nullptr || entry.translation == nullptr) {
      return kResultFailed;
    }
    prepared.emplace_back(keyOf(entry.scope, entry.english), entry.translation);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [key, text] : prepared) {
    translations_.insert_or_assign(std::move(key), std::move(text));
  }
  return kResultOk;
}

}  // namespace QEL
