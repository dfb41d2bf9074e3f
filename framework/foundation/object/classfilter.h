// ClassFilter: the base of the filters that decide which classes are accepted.
#pragma once

#include "foundation/object/refcounted.h"
#include "qel/plugins.h"

namespace QEL {

class IClassFilter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xAEE50837, 0x403D, 0x44BF, 0xA5E7, 0x4672432C5B08);

  virtual bool matches(const IPlugInClassDescription& description) = 0;  // 3

 protected:
  ~IClassFilter() = default;
};

// Subclasses decide in matches.
class ClassFilter : public RefCounted, public IClassFilter {
 public:
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  IClassFilter* asClassFilter() { return this; }

 protected:
  ~ClassFilter() override = default;
};

}  // namespace QEL
