// PersistentAttributes: an attribute list that is stored as a queue of its entries.
#pragma once

#include "foundation/storage/attributes.h"

namespace QEL {

// Saved as one Attribute object per entry (its name as "id", its value as
// "value") queued under the empty name, so that an archive writes each entry
// as an element of its own; names are kept exactly as they are.
class PersistentAttributes : public Attributes {
  QEL_DECLARE_CLASS(PersistentAttributes)
 public:
  static constexpr UID kClassUID = makeUID(0x9B8AA2E3, 0x36FD, 0x4FCB, 0xB1DF, 0xDE71E1A546B3);

  PersistentAttributes() = default;
  PersistentAttributes(const PersistentAttributes& other) = default;
  ~PersistentAttributes() override = default;

  Object* clone() const override;
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;
  void makeValidName(MutableCString& name) const override;
};

}  // namespace QEL
