/*
 * Keeps a language code in one atomic pointer: a new code is checked and swapped for a constant
 * text before it is stored, a refused one leaves the old value in place, and reading takes no
 * lock.
 */
#include "languagesetting.h"

#include "qel/text.h"

namespace QEL {

namespace {

constexpr int kMaxLanguageLength = 32;

bool isLanguageCode(const char* code) {
  if (code == nullptr || code[0] == '\0') {
    return false;
  }
  int length = 0;
  for (const char* c = code; *c != '\0'; ++c) {
    const bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                         *c == '-' || *c == '_';
    if (!allowed || ++length > kMaxLanguageLength) {
      return false;
    }
  }
  return true;
}

}  // namespace

const char* LanguageSetting::get() const {
  return language_.load(std::memory_order_acquire);
}

bool LanguageSetting::set(const char* code) {
  if (!isLanguageCode(code)) {
    return false;
  }
  const char* constant = QELGetConstantCString(code);
  if (constant == nullptr) {
    return false;
  }
  // Pairs with the acquire load in get, so a reader that sees the new pointer also sees the text
  // behind it.
  language_.store(constant, std::memory_order_release);
  return true;
}

}  // namespace QEL
