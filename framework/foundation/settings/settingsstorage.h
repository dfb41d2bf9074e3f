// The typed attribute accessors on the list that a Storage points at.
#pragma once

#include "foundation/storage/attributes.h"

namespace QEL {

// Lives on the stack of a load or save; the list must outlive it.
class SettingsStorage final : public AttributeAccessor {
 public:
  explicit SettingsStorage(IAttributeList& storageList) : list(storageList) {}

 protected:
  const IAttributeList& readList() const override { return list; }
  IAttributeList& writeList() override { return list; }

 private:
  IAttributeList& list;
};

}  // namespace QEL
