// The process-wide constant texts: the shared empty string, the constant
// string objects and the interned zero-terminated texts.
//
// Framework code takes them during static initialisation and releases them
// from exit handlers, so they must outlive every static destructor: all of
// them, and the tables that find them, are allocated once and never freed.
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "encodings.h"
#include "stringobject.h"

namespace QEL::Text {
namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct ConstantTables {
  std::mutex lock;
  std::unordered_map<std::string, StringObject*, TextHash, std::equal_to<>> strings;
  // Node-based, so the text of an entry never moves once handed out.
  std::unordered_set<std::string, TextHash, std::equal_to<>> cstrings;
};

ConstantTables& tables() {
  static ConstantTables* const instance = new ConstantTables;
  return *instance;
}

StringObject* emptyString() {
  static StringObject* const instance = new StringObject({}, StringObject::Lifetime::Immortal);
  return instance;
}

}  // namespace
}  // namespace QEL::Text

using QEL::Text::StringObject;

QEL_EXPORT QEL::IStringObject* QELGetEmptyString() {
  return QEL::Text::emptyString();
}

// Literals in our sources are UTF-8, so that is how the text is read.
QEL_EXPORT QEL::IStringObject* QELGetConstantString(const char* text) {
  if (text == nullptr || *text == '\0') {
    return QEL::Text::emptyString();
  }
  auto& tables = QEL::Text::tables();
  std::lock_guard guard(tables.lock);
  auto found = tables.strings.find(std::string_view(text));
  if (found != tables.strings.end()) {
    return found->second;
  }
  auto* object = new StringObject(QEL::Text::decodeText(QEL::kEncodingUtf8, text, -1),
                                  StringObject::Lifetime::Immortal);
  tables.strings.emplace(text, object);
  return object;
}

QEL_EXPORT const char* QELGetConstantCString(const char* text) {
  if (text == nullptr) {
    text = "";
  }
  auto& tables = QEL::Text::tables();
  std::lock_guard guard(tables.lock);
  auto found = tables.cstrings.find(std::string_view(text));
  if (found == tables.cstrings.end()) {
    found = tables.cstrings.emplace(text).first;
  }
  return found->c_str();
}
