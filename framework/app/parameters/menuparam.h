// MenuParam: a list parameter shown as a menu, whose controller may add
// entries just before the menu opens.
#pragma once

#include "app/parameters/listparam.h"

namespace QEL {

class IMenuParameter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xA019385A, 0xE02C, 0x46E1, 0x9FE9, 0xE08352860244);

  // 3: the view's menu object (the GUI library's) is about to open.
  virtual void extendMenu(IUnknown* menu) = 0;

 protected:
  ~IMenuParameter() = default;
};

class MenuParam : public ListParam, public IMenuParameter {
  QEL_DECLARE_CLASS(MenuParam)
 public:
  static constexpr UID classUID = makeUID(0x5B640B62, 0x3BD9, 0x48F3, 0x8DCA, 0xAFC3CE91EA04);

  explicit MenuParam(const MutableCString& initialName = MutableCString()) : ListParam(initialName) {}
  MenuParam(const MenuParam& other) : ListParam(other), IMenuParameter() {}

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new MenuParam(*this); }

  // Sends "extendMenu" with the menu to the controller's observer interface;
  // nothing without a controller that offers one.
  void extendMenu(IUnknown* menu) override;

 protected:
  ~MenuParam() override = default;
};

}  // namespace QEL
