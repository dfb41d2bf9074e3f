// The dictionary of zero-terminated 8-bit texts behind the framework's
// CStringDictionary.
#pragma once

#include <string>
#include <string_view>

#include "dictionarytable.h"
#include "qel/refcountedobject.h"
#include "qel/textvalues.h"

namespace QEL::Text {

class DictionaryOfCStrings final : public RefCountedObject<ICStringDictionary> {
 public:
  // Null when memory runs out.
  static DictionaryOfCStrings* create();

  int count() const override;
  const char* keyAt(int index) const override;
  const char* valueAt(int index) const override;
  const char* valueFor(const char* key) const override;
  tresult set(const char* key, const char* value) override;
  bool remove(const char* key) override;
  void removeAll() override;
  tresult copyFrom(const ICStringDictionary* other) override;

 private:
  struct Entry {
    using KeyView = std::string_view;

    KeyView keyView() const { return key; }

    std::string key;
    std::string value;
  };
  using Table = DictionaryTable<Entry>;

  DictionaryOfCStrings() = default;
  ~DictionaryOfCStrings() override = default;

  // Sets the value of key in table; a null value reads as "".
  static tresult put(Table& table, const char* key, const char* value);

  Table table_;
};

}  // namespace QEL::Text
