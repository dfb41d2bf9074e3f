// CStringDictionary: the text library's dictionary of 8-bit texts as a framework object.
#pragma once

#include "foundation/containers/librarydictionary.h"
#include "qel/textvalues.h"

namespace QEL {

// Entries keep the order in which their keys were first set.
class CStringDictionary : public LibraryDictionary<ICStringDictionary, const char> {
  QEL_DECLARE_CLASS(CStringDictionary)
 public:
  CStringDictionary();
  // A dictionary of its own holding the other's entries.
  CStringDictionary(const CStringDictionary& other);

  Object* clone() const override { return new CStringDictionary(*this); }
  // The same keys with the same values (byte by byte), in any order. A key
  // that one dictionary lacks never matches a key with an empty value.
  bool equals(const Object& other) const override;
  // An Association per entry under the empty name, the texts read as 'ASCI';
  // load replaces every entry.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

 protected:
  ~CStringDictionary() override = default;
};

}  // namespace QEL
