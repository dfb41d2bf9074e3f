// CStringDictionary: the text library's dictionary of 8-bit texts as a framework object.
#pragma once

#include "foundation/object.h"
#include "qel/textvalues.h"

namespace QEL {

// The dictionary operations go unchanged to the library's dictionary, so
// entries keep the order in which their keys were first set. Without memory
// for the library's dictionary the wrapper is empty and refuses every entry.
class CStringDictionary : public Object, public ICStringDictionary {
  QEL_DECLARE_CLASS(CStringDictionary)
 public:
  CStringDictionary();
  // A dictionary of its own holding the other's entries.
  CStringDictionary(const CStringDictionary& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // ICStringDictionary
  int count() const override;
  const char* keyAt(int index) const override;
  const char* valueAt(int index) const override;
  const char* valueFor(const char* key) const override;
  tresult set(const char* key, const char* value) override;
  bool remove(const char* key) override;
  void removeAll() override;
  tresult copyFrom(const ICStringDictionary* other) override;

  Object* clone() const override { return new CStringDictionary(*this); }
  // The same keys with the same values (byte by byte), in any order. A key
  // that one dictionary lacks never matches a key with an empty value.
  bool equals(const Object& other) const override;
  // An Association per entry under the empty name, the texts read as 'ASCI';
  // load replaces every entry.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  ICStringDictionary* asDictionary() { return this; }

 protected:
  ~CStringDictionary() override;

 private:
  ICStringDictionary* dictionary;
};

}  // namespace QEL
