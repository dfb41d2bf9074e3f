/*
 * Keeps one current string table per module and hands out the shared locale object. The map owns
 * one reference to each table in it, apart from those given to callers. createStringTable replaces
 * a module's entry, getStringTable adds a reference for the caller, and releaseStringTable ends
 * the registration together with the caller's reference. mutex_ guards the map.
 */
#include "localemanager.h"

#include "localeformat.h"
#include "stringtable.h"

namespace QEL {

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
  return language_.get();
}

bool LocaleManager::setLanguage(const char* code) {
  return language_.set(code);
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
  // Released after the lock is dropped, so whatever a last release runs does not run with mutex_
  // held.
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
  // Retained under the lock; otherwise another thread could unregister the table and drop its last
  // reference between the lookup and this line.
  entry->second->retain();
  *table = entry->second;
  return kResultOk;
}

// A registered table loses two references here, the map's and the caller's. A table already
// replaced or unregistered is not found in the map and loses only the caller's.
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
