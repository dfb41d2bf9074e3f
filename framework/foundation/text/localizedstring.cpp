#include "foundation/text/localizedstring.h"

#include <atomic>
#include <mutex>

namespace QEL {

namespace {

std::atomic<IStringTable*> applicationTable{nullptr};

// Per thread, so a record made at run time on a worker never takes a scope
// that the main thread has set for its own records meanwhile.
thread_local const char* currentScope = nullptr;

// Guards every record's cached translation (a text may be first used from two
// threads at once) and the use of the table: once setStringTable has changed
// the table, no thread is still asking the old one.
std::mutex translationMutex;

// Asks the table; a text it hands out replaces the cached one. Answers the table's result.
tresult askTable(IStringTable* table, String& translation, const char* scope, const char* english) {
  IStringObject* text = nullptr;
  const tresult result = table->translate(&text, scope, english);
  if (text != nullptr) {
    translation = String::takeOver(text);
  }
  return result;
}

}  // namespace

LocalizedString::LocalizedString(const char* englishText) : LocalizedString(currentScope, englishText) {}

LocalizedString::LocalizedString(const char* scopeName, const char* englishText)
    : scope(scopeName), english(englishText != nullptr ? englishText : "") {}

String LocalizedString::getText(IStringTable* secondTable) const {
  std::lock_guard<std::mutex> lock(translationMutex);
  if (!translation.isEmpty()) {
    return translation;
  }
  if (IStringTable* table = applicationTable.load(std::memory_order_acquire)) {
    if (askTable(table, translation, scope, english) == kTranslationMissing && secondTable != nullptr) {
      askTable(secondTable, translation, scope, english);
    }
  }
  // Before the table exists, and whenever a table wrote nothing, the English
  // text: once cached, it stays.
  if (translation.isEmpty()) {
    translation.assign(english, kEncodingAscii);
  }
  return translation;
}

void LocalizedString::setStringTable(IStringTable* table) {
  std::lock_guard<std::mutex> lock(translationMutex);
  applicationTable.store(table, std::memory_order_release);
}

IStringTable* LocalizedString::getStringTable() {
  return applicationTable.load(std::memory_order_acquire);
}

const char* LocalizedString::getCurrentScope() {
  return currentScope;
}

void LocalizedString::setCurrentScope(const char* scopeName) {
  currentScope = scopeName;
}

}  // namespace QEL
