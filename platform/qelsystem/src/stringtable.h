// A translation table: scope and English text to translated text.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qel/locale.h"

namespace QEL {

class StringTable final : public IStringTable {
 public:
  // One reference, the caller's.
  static StringTable* create();

  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override;
  uint32_t release() override;

  tresult translate(IStringObject** translation, const char* scope, const char* english) const override;
  tresult addEntries(const StringTableEntry* entries, int count) override;

 private:
  StringTable() = default;
  ~StringTable() = default;

  static std::string keyOf(const char* scope, const char* english);

  // Lookups may come from any thread while the application still loads entries.
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> translations_;
  std::atomic<uint32_t> count_{1};
};

}  // namespace QEL
