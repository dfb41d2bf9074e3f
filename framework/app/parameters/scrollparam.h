// ScrollParam: the position of a scroll bar, 0..max, together with the size
// of the visible page as a fraction of the whole (above 1: everything fits).
#pragma once

#include "app/parameters/intparam.h"

namespace QEL {

class IScrollParameter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE7B2515E, 0x0937, 0x4A79, 0xAFC2, 0x0A5873F06D6F);

  virtual float getPageSize() const = 0;                    // 3
  virtual void setPageSize(float pageSize) = 0;             // 4
  virtual void setRange(int maximum, float pageSize) = 0;   // 5: min becomes 0
  virtual bool isScrollable() const = 0;                    // 6: 0 < page size < 1

 protected:
  ~IScrollParameter() = default;
};

class ScrollParam : public IntParam, public IScrollParameter {
  QEL_DECLARE_CLASS(ScrollParam)
 public:
  static constexpr UID classUID = makeUID(0x9BA1808B, 0xF2B8, 0x4CB4, 0x8502, 0x2FD3DAB41B14);

  explicit ScrollParam(const MutableCString& initialName = MutableCString()) : IntParam(initialName, 100) {}
  ScrollParam(const ScrollParam& other) : IntParam(other), IScrollParameter(), pageSize(other.pageSize) {}

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new ScrollParam(*this); }

  int getType() const override { return kScroll; }
  // A twelfth of a page, at least one unit.
  void increment() override;
  void decrement() override;

  // IScrollParameter
  float getPageSize() const override { return pageSize; }
  void setPageSize(float newPageSize) override;
  void setRange(int maximum, float newPageSize) override;
  bool isScrollable() const override { return pageSize > 0.0f && pageSize < 1.0f; }

  // IScriptObject: adds the read-only "numPages" and "currentPage".
  bool getProperty(Variant& result, const MutableCString& property) const override;
  bool setProperty(const MutableCString& property, const Variant& input) override;

 protected:
  ~ScrollParam() override = default;

 private:
  int32_t step() const;

  float pageSize = 0.0f;
};

}  // namespace QEL
