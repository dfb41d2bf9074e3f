// A language code that can be read and set from any thread. The locale
// manager and the locale object each keep one, under the same rules.
#pragma once

#include <atomic>

namespace QEL {

class LanguageSetting {
 public:
  const char* get() const;
  // Takes codes of letters, digits, '-' and '_' only, at most 32 of them.
  bool set(const char* code);

 private:
  // Points at a process-wide constant text, so a reader may keep it.
  std::atomic<const char*> language_{"en"};
};

}  // namespace QEL
