// The dictionary of string objects behind the framework's StringDictionary,
// a URL's parameters and the XML writer's attributes.
#pragma once

#include <memory>
#include <string_view>

#include "dictionarytable.h"
#include "qel/refcountedobject.h"
#include "qel/textvalues.h"

namespace QEL::Text {

class DictionaryOfStrings final : public RefCountedObject<IStringDictionary> {
 public:
  // Null when memory runs out.
  static DictionaryOfStrings* create();

  int count() const override;
  IStringObject* keyAt(int index) const override;
  IStringObject* valueAt(int index) const override;
  IStringObject* valueFor(const IStringObject* key) const override;
  tresult set(const IStringObject* key, const IStringObject* value) override;
  bool remove(const IStringObject* key) override;
  void removeAll() override;
  tresult copyFrom(const IStringDictionary* other) override;

 private:
  // Holds one reference to each object. The key is a private copy, so the
  // text the index is built on cannot change behind the dictionary's back;
  // the value is shared like any copy-on-write string.
  struct Entry {
    using KeyView = std::u16string_view;

    Entry(IStringObject* ownKey, IStringObject* sharedValue) : key(ownKey), value(sharedValue) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

    KeyView keyView() const;
    void replaceValue(IStringObject* sharedValue);

    IStringObject* key;
    IStringObject* value;
  };
  using Table = DictionaryTable<Entry>;

  DictionaryOfStrings() = default;
  ~DictionaryOfStrings() override = default;

  // Sets the value of key in table; a null value reads as the empty string.
  static tresult put(Table& table, const IStringObject* key, const IStringObject* value);

  Table table_;
};

}  // namespace QEL::Text
