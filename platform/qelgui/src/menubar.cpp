/*
 * Reads the top-level menus of a "MenuBar" document and owns them. Each is filled by
 * Menu::appendItems and then offered to the extension, so nested menus are extended before the one
 * that holds them. Lookups by name go through the menus in document order and return the first
 * match at whatever depth.
 */
#include "menubar.h"

#include "guitext.h"
#include "xmldocument.h"

namespace QEL {

MenuBar::~MenuBar() {
  for (Menu* menu : menus_) {
    menu->release();
  }
}

IMenu* MenuBar::getMenu(int index) const {
  return index >= 0 && static_cast<size_t>(index) < menus_.size() ? menus_[static_cast<size_t>(index)] : nullptr;
}

IMenu* MenuBar::findMenu(const char* name) const {
  for (Menu* menu : menus_) {
    if (IMenu* found = menu->findMenu(name)) {
      return found;
    }
  }
  return nullptr;
}

tresult MenuBar::loadFrom(const XmlElement* root, IMenuExtension* extension, IStringTable* strings) {
  if (root == nullptr || root->name != "MenuBar") {
    return kResultFailed;
  }
  for (const auto& child : root->children) {
    if (child->name != "Menu") {
      continue;
    }
    auto* menu = new Menu(child->attribute("name"), localize(strings, "Menu", child->attribute("title")));
    menu->appendItems(*child, extension, strings);
    menu->extend(extension);
    // Keeps the reference that came with new. Menus of an earlier load stay in front, as nothing
    // clears the list.
    menus_.push_back(menu);
  }
  return kResultOk;
}

tresult MenuBar::loadMenus(const IUrlBase& location, IMenuExtension* extension, IStringTable* strings) {
  return loadFrom(readXml(location).get(), extension, strings);
}

tresult MenuBar::loadMenusFromStream(IByteStream& stream, IMenuExtension* extension, IStringTable* strings) {
  return loadFrom(readXml(stream).get(), extension, strings);
}

}  // namespace QEL
