#include "localemanager.h"

#include "localeformat.h"
#include "qel/text.h"
#include "stringtable.h"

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

LocaleManager& LocaleManager::instance() {
  // Deliberately leaked: modules release their tables from exit handlers
  // that may run after every static destructor.
  static LocaleManager* const manager = new LocaleManager();
  return *manager;
}

tresult LocaleManager::queryInterface(const UID& iid, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (iid == kIUnknownUID) {
    *obj = static_cast<IUnknown*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

const char* LocaleManager::getLanguage() const {
  return language_.load(std::memory_order_acquire);
}

bool LocaleManager::setLanguage(const char* code) {
  if (!isLanguageCode(code)) {
    return false;
  }
  const char* constant = QELGetConstantCString(code);
  if (constant == nullptr) {
    return false;
  }
  language_.store(constant, std::memory_order_release);
  return true;
}

ILocale* LocaleManager::getLocale() {
  return &LocaleFormat::instance();
}

tresult LocaleManager::createStringTable(IStringTable** table, ModuleRef module) {
  if (table == nullptr) {
    return kResultFailed;
  }
  *table = nullptr;
  StringTable* created = StringTable::create();
  if (created == nullptr) {
    return kResultFailed;
  }
  created->retain();  // the reference kept here
  IStringTable* replaced = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    IStringTable*& slot = tables_[module];
    replaced = slot;
    slot = created;
  }
  if (replaced != nullptr) {
    replaced->release();
  }
  *table = created;
  return kResultOk;
}

tresult LocaleManager::getStringTable(IStringTable** table, ModuleRef module) {
  if (table == nullptr) {
    return kResultFailed;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const auto entry = tables_.find(module);
  if (entry == tables_.end()) {
    *table = nullptr;
    return kResultFalse;
  }
  entry->second->retain();
  *table = entry->second;
  return kResultOk;
}

void LocaleManager::releaseStringTable(IStringTable* table) {
  if (table == nullptr) {
    return;
  }
  IStringTable* unregistered = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto entry = tables_.begin(); entry != tables_.end(); ++entry) {
      if (entry->second == table) {
        unregistered = entry->second;
        tables_.erase(entry);
        break;
      }
    }
  }
  if (unregistered != nullptr) {
    unregistered->release();
  }
  table->release();
}

}  // namespace QEL

QEL_EXPORT QEL::ILocaleManager* QELGetLocaleManager() {
  return &QEL::LocaleManager::instance();
}
