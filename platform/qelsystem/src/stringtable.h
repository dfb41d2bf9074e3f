// A translation table: scope and English text to translated text.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "qel/locale.h"
#include "qel/refcountedobject.h"

namespace QEL {

class StringTable final : public RefCountedObject<IStringTable, kNoInterface> {
 public:
  // One reference, the caller's.
  static StringTable* create();

  tresult translate(IStringObject** translation, const char* scope, const char* english) const override;
  tresult addEntries(const StringTableEntry* entries, int count) override;

 private:
  StringTable() = default;
  ~StringTable() override = default;

  static std::string keyOf(const char* scope, const char* english);

  // Lookups may come from any thread while the application still loads entries.
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> translations_;
};

}  // namespace QEL
