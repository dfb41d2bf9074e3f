// StringDictionary: the text library's dictionary of Strings as a framework object.
#pragma once

#include "foundation/object.h"
#include "qel/textvalues.h"

namespace QEL {

// The dictionary operations go unchanged to the library's dictionary, so
// entries keep the order in which their keys were first set. Without memory
// for the library's dictionary the wrapper is empty and refuses every entry.
class StringDictionary : public Object, public IStringDictionary {
  QEL_DECLARE_CLASS(StringDictionary)
 public:
  StringDictionary();
  // A dictionary of its own holding the other's entries.
  StringDictionary(const StringDictionary& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IStringDictionary
  int count() const override;
  IStringObject* keyAt(int index) const override;
  IStringObject* valueAt(int index) const override;
  IStringObject* valueFor(const IStringObject* key) const override;
  tresult set(const IStringObject* key, const IStringObject* value) override;
  bool remove(const IStringObject* key) override;
  void removeAll() override;
  tresult copyFrom(const IStringDictionary* other) override;

  Object* clone() const override { return new StringDictionary(*this); }
  // The same keys with the same values (case-sensitive), in any order. A key
  // that one dictionary lacks never matches a key with an empty value.
  bool equals(const Object& other) const override;
  // An Association per entry under the empty name; load replaces every entry.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  IStringDictionary* asDictionary() { return this; }

 protected:
  ~StringDictionary() override;

 private:
  IStringDictionary* dictionary;
};

}  // namespace QEL
