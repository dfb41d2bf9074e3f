// A translation table: scope and English text to translated text.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qel/locale.h"
#include "qel/refcountedobject.h"

namespace QEL {

// One object serves two interfaces, and both work on state under the same mutex.
class StringTable final : public RefCountedObject<IStringTable, kNoInterface>, public ITextVariables {
  using Base = RefCountedObject<IStringTable, kNoInterface>;

 public:
  // One reference, the caller's.
  static StringTable* create();

  // Both interfaces route to the base's single count, so a reference taken through one may be
  // released through the other.
  tresult queryInterface(const UID& requested, void** obj) override { return Base::queryInterface(requested, obj); }
  uint32_t retain() override { return Base::retain(); }
  uint32_t release() override { return Base::release(); }

  tresult translate(IStringObject** translation, const char* scope, const char* english) const override;
  tresult addEntries(const StringTableEntry* entries, int count) override;
  tresult setVariable(const char* name, const IStringObject* value) override;
  tresult expandVariables(IStringObject** expanded, const IStringObject* text) const override;

 private:
  // Private constructor and destructor keep instances off the stack and out of a direct delete:
  // they start in create and end through the reference count.
  StringTable() = default;
  ~StringTable() override = default;

  void* otherInterface(const UID& requested) override {
    // The cast matters: the second base has its own address inside the object, which a plain this
    // would miss.
    return requested == ITextVariables::iid ? static_cast<ITextVariables*>(this) : nullptr;
  }
  static std::string keyOf(const char* scope, const char* english);

  // Lookups may come from any thread while the application still loads entries.
  mutable std::mutex mutex_;
  // Keys come from keyOf; values are UTF-8.
  std::unordered_map<std::string, std::string> translations_;
  // Names are stored without the leading '$'.
  std::map<std::u16string, std::u16string> variables_;
};

}  // namespace QEL
