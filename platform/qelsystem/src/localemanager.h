// The process-wide locale manager: the current language and the string
// table of each module.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "qel/locale.h"

namespace QEL {

class LocaleManager final : public ILocaleManager {
 public:
  static LocaleManager& instance();

  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  const char* getLanguage() const override;
  tresult createStringTable(IStringTable** table, ModuleRef module) override;
  tresult getStringTable(IStringTable** table, ModuleRef module) override;
  void releaseStringTable(IStringTable* table) override;
  bool setLanguage(const char* code) override;
  ILocale* getLocale() override;

 private:
  LocaleManager() = default;
  ~LocaleManager() = default;

  // Points at a process-wide constant text, so a reader may keep it.
  std::atomic<const char*> language_{"en"};
  std::mutex mutex_;
  // Each module's current table, with a reference held here.
  std::map<ModuleRef, IStringTable*> tables_;
};

}  // namespace QEL
