/*
 * Converts between string objects and UTF-8, leaving the encoding work to the string objects
 * themselves. New string objects are clones of the shared empty string, and each clone has to be
 * released by whoever receives it. localize adds translation and variable expansion on top and
 * falls back to the English text when no translation comes.
 */
#include "guitext.h"

#include <algorithm>

#include "qel/locale.h"

namespace QEL {

std::string toUtf8(const IStringObject* text) {
  if (text == nullptr || text->length() <= 0) {
    return {};
  }
  // UTF-8 never needs more than three bytes per UTF-16 unit.
  std::string buffer(static_cast<size_t>(text->length()) * 3 + 1, '\0');
  // For 4 units the buffer has 13 bytes: 12 for text and one for a terminator.
  const int written = text->writeBytes(kEncodingUtf8, buffer.data(), static_cast<int>(buffer.size()), 0);
  // Cuts off the unused bytes. A negative count, from a failed write, gives an empty string.
  buffer.resize(std::clamp(written, 0, static_cast<int>(buffer.size()) - 1));
  return buffer;
}

std::string toUtf8(const char16_t* text, int count) {
  if (text == nullptr || count <= 0) {
    return {};
  }
  IStringObject* object = QELGetEmptyString()->clone();
  if (object == nullptr) {
    return {};
  }
  object->assignChars(text, count);
  std::string utf8 = toUtf8(object);
  object->release();
  return utf8;
}

IStringObject* makeString(const std::string& utf8) {
  IStringObject* object = QELGetEmptyString()->clone();
  if (object != nullptr) {
    object->assignBytes(kEncodingUtf8, utf8.data(), static_cast<int>(utf8.size()));
  }
  return object;
}

std::string localize(IStringTable* strings, const char* scope, const std::string& english) {
  if (strings == nullptr || english.empty()) {
    return english;
  }
  IStringObject* translated = nullptr;
  // Any result other than kResultFailed is accepted as long as an object came with it.
  if (strings->translate(&translated, scope, english.c_str()) == kResultFailed || translated == nullptr) {
    return english;
  }
  ITextVariables* variables = nullptr;
  if (strings->queryInterface(ITextVariables::iid, reinterpret_cast<void**>(&variables)) == kResultOk &&
      variables != nullptr) {
    IStringObject* expanded = nullptr;
    if (variables->expandVariables(&expanded, translated) == kResultOk && expanded != nullptr) {
      // The expanded text takes the place of the translated one, so the single release at the end
      // fits both cases. If the expansion fails, the translated text is used as it is.
      translated->release();
      translated = expanded;
    }
    variables->release();
  }
  std::string text = toUtf8(translated);
  translated->release();
  return text;
}

}  // namespace QEL
