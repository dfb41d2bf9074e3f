/*
 * Keeps a menu as a list of items, in which a submenu is an item that owns another Menu, so that
 * the whole forms a tree. Loading parses a document, checks its root and lets appendItems build
 * the tree, with the extension called for each submenu once its children are read. Running a
 * command item sends its category and name to the item's own handler, or to the global command
 * table when it has none.
 */
#include "menu.h"

#include <cstring>

#include "guitext.h"
#include "qel/commands.h"
#include "xmldocument.h"

namespace QEL {

Menu::~Menu() {
  for (Item& item : items_) {
    if (item.handler != nullptr) {
      item.handler->release();
    }
    if (item.subMenu != nullptr) {
      item.subMenu->release();
    }
  }
}

bool Menu::getItem(MenuItemRecord& record, int index) const {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) {
    return false;
  }
  const Item& item = items_[static_cast<size_t>(index)];
  record.kind = item.kind;
  // The record gets pointers into the item's own strings, so they hold only until items_ changes:
  // adding an item may move the others.
  record.title = item.title.c_str();
  record.category = item.category.c_str();
  record.name = item.name.c_str();
  record.subMenu = item.subMenu;
  return true;
}

bool Menu::runItem(int index, bool checkOnly) {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) {
    return false;
  }
  const Item& item = items_[static_cast<size_t>(index)];
  if (item.kind != MenuItemRecord::kCommand) {
    return false;
  }
  // Copies: the command may change this menu.
  const std::string category = item.category;
  const std::string name = item.name;
  ICommandHandler* handler = item.handler;
  CommandMsg msg;
  msg.category = category.c_str();
  msg.name = name.c_str();
  msg.flags = checkOnly ? CommandMsg::kCheckOnly : 0;
  if (handler != nullptr) {
    // The command may drop the last other reference to the handler; this one keeps it alive until
    // interpretCommand has returned.
    handler->retain();
    const bool handled = handler->interpretCommand(msg);
    handler->release();
    return handled;
  }
  return QELGetCommandTable()->interpretCommand(msg, !checkOnly);
}

tresult Menu::addCommandItem(const IStringObject* title, const char* category, const char* name,
                             ICommandHandler* handler) {
  if (category == nullptr || category[0] == '\0' || name == nullptr || name[0] == '\0') {
    return kResultFailed;
  }
  if (handler != nullptr) {
    handler->retain();
  }
  items_.push_back(Item{MenuItemRecord::kCommand, toUtf8(title), category, name, handler, nullptr});
  return kResultOk;
}

tresult Menu::addSeparator() {
  items_.push_back(Item{MenuItemRecord::kSeparator, {}, {}, {}, nullptr, nullptr});
  return kResultOk;
}

void Menu::appendItems(const XmlElement& element, IMenuExtension* extension, IStringTable* strings) {
  for (const auto& child : element.children) {
    if (child->name == "MenuItem") {
      const std::string& category = child->attribute("category");
      const std::string& command = child->attribute("command");
      if (category.empty() || command.empty()) {
        continue;
      }
      // The command name stands in as the title where the element gives none. Such items carry no
      // handler, so runItem sends them to the command table.
      const std::string& title = child->attribute("title", command);
      items_.push_back(
          Item{MenuItemRecord::kCommand, localize(strings, "Menu", title), category, command, nullptr, nullptr});
    } else if (child->name == "Separator") {
      addSeparator();
    } else if (child->name == "Menu") {
      auto* subMenu = new Menu(child->attribute("name"), localize(strings, "Menu", child->attribute("title")));
      // Children first, then the extension, so that extendMenu sees the submenu with the items the
      // document gave it.
      subMenu->appendItems(*child, extension, strings);
      subMenu->extend(extension);
      // The item takes over the reference that came with new, hence no retain; the destructor
      // releases it.
      items_.push_back(Item{MenuItemRecord::kSubMenu, subMenu->title_, {}, subMenu->name_, nullptr, subMenu});
    }
  }
}

// Hands over this menu alone; submenus read from a document had their turn in appendItems.
void Menu::extend(IMenuExtension* extension) {
  if (extension != nullptr) {
    extension->extendMenu(this, name_.c_str());
  }
}

IMenu* Menu::findMenu(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  if (name_ == name) {
    return this;
  }
  // Depth first: a match deep inside an earlier submenu wins over a later submenu of the same
  // name.
  for (Item& item : items_) {
    if (item.subMenu != nullptr) {
      if (IMenu* found = item.subMenu->findMenu(name)) {
        return found;
      }
    }
  }
  return nullptr;
}

tresult Menu::loadFrom(const XmlElement* root, IMenuExtension* extension, IStringTable* strings) {
  if (root == nullptr || root->name != "Menu") {
    return kResultFailed;
  }
  // Submenus of the file are extended as they are read; this menu itself
  // was extended by whoever asked for the file.
  appendItems(*root, extension, strings);
  return kResultOk;
}

tresult Menu::loadItems(const IUrlBase& location, int, IMenuExtension* extension, IStringTable* strings) {
  // The parsed document is a temporary that lives until this whole expression ends, so the raw
  // root pointer stays good throughout loadFrom.
  return loadFrom(readXml(location).get(), extension, strings);
}

tresult Menu::loadItemsFromStream(IByteStream& stream, int, IMenuExtension* extension, IStringTable* strings) {
  return loadFrom(readXml(stream).get(), extension, strings);
}

}  // namespace QEL
