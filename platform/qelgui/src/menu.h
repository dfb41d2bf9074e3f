// A menu: command items, separators and submenus, read from menu documents.
#pragma once

#include <string>
#include <vector>

#include "qel/menus.h"
#include "qel/refcountedobject.h"

namespace QEL {

struct XmlElement;

class Menu final : public RefCountedObject<IMenu> {
 public:
  Menu(std::string name, std::string title) : name_(std::move(name)), title_(std::move(title)) {}

  const char* getName() const override { return name_.c_str(); }
  const char* getTitle() const override { return title_.c_str(); }
  int countItems() const override { return static_cast<int>(items_.size()); }
  bool getItem(MenuItemRecord& item, int index) const override;
  bool runItem(int index, bool checkOnly) override;
  tresult addCommandItem(const IStringObject* title, const char* category, const char* name,
                         ICommandHandler* handler) override;
  tresult addSeparator() override;
  tresult loadItems(const IUrlBase& location, int flags, IMenuExtension* extension, IStringTable* strings) override;
  tresult loadItemsFromStream(IByteStream& stream, int flags, IMenuExtension* extension,
                              IStringTable* strings) override;

  // Appends the items of the element's children; submenus are extended
  // before their parent.
  void appendItems(const XmlElement& element, IMenuExtension* extension, IStringTable* strings);
  // Asks the extension to extend this menu's submenus (innermost first) and then this menu.
  void extend(IMenuExtension* extension);
  IMenu* findMenu(const char* name);

 private:
  struct Item {
    int32_t kind;
    std::string title;
    std::string category;
    std::string name;
    ICommandHandler* handler;  // retained; may be null
    Menu* subMenu;             // retained; may be null
  };

  ~Menu() override;
  tresult loadFrom(const XmlElement* root, IMenuExtension* extension, IStringTable* strings);

  std::string name_;
  std::string title_;
  std::vector<Item> items_;
};

}  // namespace QEL
