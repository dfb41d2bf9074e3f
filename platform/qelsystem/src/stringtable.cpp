/*
 * Keeps two maps behind one mutex: translations by scope and English text, and variables by name.
 * Writers check their input and build their keys before locking, so a rejected call changes
 * nothing. Readers copy what they need under the lock and create the resulting string object after
 * releasing it. Output pointers are written only on success.
 */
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
  // A null scope and an empty one give the same key.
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
      // Copied, because another thread may replace the entry once the lock is released.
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
  // A miss still delivers a string, the English source, so the caller can show the text either way
  // and use the result code to tell them apart.
  return translated ? kResultOk : kTranslationMissing;
}

tresult StringTable::addEntries(const StringTableEntry* entries, int count) {
  if (count < 0 || (entries == nullptr && count > 0)) {
    return kResultFailed;
  }
  // The whole batch is prepared first: a null text in the third entry fails the call with the
  // first two not added either.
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
    // On equal keys the later entry wins, within a batch as well as across calls.
    translations_.insert_or_assign(std::move(key), std::move(text));
  }
  return kResultOk;
}

namespace {

bool isVariableCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

tresult StringTable::setVariable(const char* name, const IStringObject* value) {
  if (name == nullptr || name[0] == '\0') {
    return kResultFailed;
  }
  std::u16string key;
  for (const char* c = name; *c != '\0'; ++c) {
    // Names are held to the characters expandVariables scans after a '$'; a name with any other
    // could never be matched.
    if (!isVariableCharacter(static_cast<unsigned char>(*c))) {
      return kResultFailed;
    }
    key.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Null unsets the variable, while an empty string keeps it set and makes it expand to nothing.
  if (value == nullptr) {
    variables_.erase(key);
  } else {
    variables_.insert_or_assign(std::move(key), std::u16string(value->characters(), size_t(value->length())));
  }
  return kResultOk;
}

tresult StringTable::expandVariables(IStringObject** expanded, const IStringObject* text) const {
  if (expanded == nullptr) {
    return kResultFailed;
  }
  const std::u16string source = text != nullptr ? std::u16string(text->characters(), size_t(text->length())) : u"";
  std::u16string result;
  result.reserve(source.size());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t at = 0;
    while (at < source.size()) {
      const char16_t c = source[at];
      if (c != u'$') {
        result.push_back(c);
        ++at;
        continue;
      }
      size_t end = at + 1;
      while (end < source.size() && isVariableCharacter(source[end])) {
        ++end;
      }
      // The longest set name wins, so "$APPNAMEX" can still read as "$APPNAME" + "X".
      bool replaced = false;
      // For "$APPNAMEX" at position 0, end is 9, so lengths 8 ("APPNAMEX") and then 7 ("APPNAME")
      // are tried. A match at 7 moves on to position 8, where the "X" is copied as plain text.
      for (size_t length = end - at - 1; length > 0; --length) {
        const auto found = variables_.find(source.substr(at + 1, length));
        if (found != variables_.end()) {
          // The inserted value is not scanned again, so a variable whose value contains its own
          // name cannot loop.
          result.append(found->second);
          at += 1 + length;
          replaced = true;
          break;
        }
      }
      // With no match only the '$' is copied here and the name follows as ordinary text, so an
      // unknown "$5" stays "$5".
      if (!replaced) {
        result.push_back(c);
        ++at;
      }
    }
  }
  IStringObject* object = QELGetEmptyString()->clone();
  if (object == nullptr) {
    return kResultFailed;
  }
  object->assignChars(result.c_str(), static_cast<int>(result.size()));
  *expanded = object;
  return kResultOk;
}

}  // namespace QEL
