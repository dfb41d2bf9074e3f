// StringDictionary: the text library's dictionary of Strings as a framework object.
#pragma once

#include "foundation/containers/librarydictionary.h"
#include "qel/textvalues.h"

namespace QEL {

// Entries keep the order in which their keys were first set.
class StringDictionary : public LibraryDictionary<IStringDictionary, IStringObject> {
  QEL_DECLARE_CLASS(StringDictionary)
 public:
  StringDictionary();
  // A dictionary of its own holding the other's entries.
  StringDictionary(const StringDictionary& other);

  Object* clone() const override { return new StringDictionary(*this); }
  // The same keys with the same values (case-sensitive), in any order. A key
  // that one dictionary lacks never matches a key with an empty value.
  bool equals(const Object& other) const override;
  // An Association per entry under the empty name; load replaces every entry.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

 protected:
  ~StringDictionary() override = default;
};

}  // namespace QEL
