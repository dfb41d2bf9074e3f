// The menu bar: the top-level menus read from a menu-bar document.
#pragma once

#include <vector>

#include "menu.h"

namespace QEL {

class MenuBar final : public RefCountedObject<IMenuBar> {
 public:
  static MenuBar* create() { return new MenuBar(); }

  int countMenus() const override { return static_cast<int>(menus_.size()); }
  // Null for an index out of range. The pointer comes without a retain, so a caller who keeps it
  // beyond the bar's life needs a reference of its own.
  IMenu* getMenu(int index) const override;
  IMenu* findMenu(const char* name) const override;
  tresult loadMenus(const IUrlBase& location, IMenuExtension* extension, IStringTable* strings) override;
  tresult loadMenusFromStream(IByteStream& stream, IMenuExtension* extension, IStringTable* strings) override;

 private:
  MenuBar() = default;
  ~MenuBar() override;

  tresult loadFrom(const XmlElement* root, IMenuExtension* extension, IStringTable* strings);

  // Each entry is non-null and holds one reference, released in the destructor.
  std::vector<Menu*> menus_;
};

}  // namespace QEL
