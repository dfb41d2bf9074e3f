// AttributeFilter: decides by name which attributes addFrom takes over.
#pragma once

#include <cstdint>

#include "foundation/object/attributelist.h"
#include "foundation/object/object.h"

namespace QEL {

// Without names it accepts nothing; with the exclude flag it accepts every
// name except the listed ones.
class AttributeFilter : public Object, public IAttributeFilter {
  QEL_DECLARE_CLASS(AttributeFilter)
 public:
  AttributeFilter() = default;
  // A copy points at the same name list.
  AttributeFilter(const AttributeFilter& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // Borrows the list: it must outlive this filter and its copies.
  void setNames(const char* const* list, int32_t count, bool excludeNames);

  // IAttributeFilter
  bool accepts(const MutableCString& name) override;

  Object* clone() const override;

 protected:
  ~AttributeFilter() override = default;

 private:
  const char* const* names = nullptr;
  int32_t nameCount = 0;
  int32_t exclude = 0;
};

}  // namespace QEL
