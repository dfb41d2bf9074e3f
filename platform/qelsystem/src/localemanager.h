// The process-wide locale manager: the current language and the string
// table of each module.
#pragma once

#include <map>
#include <mutex>

#include "languagesetting.h"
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

  LanguageSetting language_;
  std::mutex mutex_;
  // Each module's current table, with a reference held here.
  std::map<ModuleRef, IStringTable*> tables_;
};

}  // namespace QEL
