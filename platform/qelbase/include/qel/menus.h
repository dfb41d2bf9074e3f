// Menus and windows of the GUI library (qelgui). Main thread only.
//
// Menu documents are XML:
//
//   <MenuBar>
//     <Menu name="File" title="File">
//       <MenuItem title="Quit" category="File" command="Quit"/>
//       <Separator/>
//       <Menu name="applicationMenu" title="$APPNAME"/>
//     </Menu>
//   </MenuBar>
//
// An item file for one menu ("appmenu.xml") has the root <Menu> with items.
// Titles are translated through the given string table (scope "Menu") and
// their "$NAME" text variables replaced. After a menu has been read, the
// extension (when given) is asked to extend it by its name, submenus first.
#pragma once

#include <cstdint>

#include "qel/base.h"
#include "qel/commands.h"

namespace QEL {

class IStringObject;
class IStringTable;
class IUrlBase;
class IByteStream;
class IView;
class IMenu;

class IMenuExtension : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xA019385A, 0xE02C, 0x46E1, 0x9FE9, 0xE08352860244);

  virtual void extendMenu(IMenu* menu, const char* name) = 0;  // 3

 protected:
  ~IMenuExtension() = default;
};

// One entry of a menu. Texts are the menu's, valid until it changes.
struct MenuItemRecord {
  static constexpr int32_t kCommand = 1;
  static constexpr int32_t kSeparator = 2;
  static constexpr int32_t kSubMenu = 3;

  int32_t kind = 0;
  const char* title = "";     // UTF-8, translated
  const char* category = "";  // the command
  const char* name = "";
  IMenu* subMenu = nullptr;   // not retained
};

class IMenu : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x3549F3A9, 0xD5D8, 0x49EA, 0xADB6, 0xD90A07EF178D);

  virtual const char* getName() const = 0;   // 3
  virtual const char* getTitle() const = 0;  // 4: UTF-8
  virtual int countItems() const = 0;        // 5
  virtual bool getItem(MenuItemRecord& item, int index) const = 0;  // 6: false out of range
  // 7: runs the item's command: through its own handler when it has one,
  // else through the command table; false for a separator or a submenu, or
  // when nobody carried the command out. checkOnly asks only.
  virtual bool runItem(int index, bool checkOnly) = 0;
  // 12: appends a command item; handler (may be null) is retained.
  virtual tresult addCommandItem(const IStringObject* title, const char* category, const char* name,
                                 ICommandHandler* handler) = 0;
  virtual tresult addSeparator() = 0;  // 14
  // 19: appends the items of an item file; kResultFailed, with the menu
  // unchanged, when the file cannot be read or is not well formed. flags:
  // none defined; pass 0.
  virtual tresult loadItems(const IUrlBase& location, int flags, IMenuExtension* extension,
                            IStringTable* strings) = 0;
  virtual tresult loadItemsFromStream(IByteStream& stream, int flags, IMenuExtension* extension,
                                      IStringTable* strings) = 0;  // 20

 protected:
  ~IMenu() = default;
};

class IMenuBar : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE04B6C18, 0x52A9, 0x4D3F, 0x9B7D, 0x84C1F03E6A25);

  virtual int countMenus() const = 0;                   // 3
  virtual IMenu* getMenu(int index) const = 0;          // 4: not retained; null out of range
  virtual IMenu* findMenu(const char* name) const = 0;  // 5: at any depth; not retained
  // 8: appends the menus of a menu-bar document; kResultFailed, unchanged,
  // when it cannot be read or is not well formed.
  virtual tresult loadMenus(const IUrlBase& location, IMenuExtension* extension, IStringTable* strings) = 0;
  virtual tresult loadMenusFromStream(IByteStream& stream, IMenuExtension* extension,
                                      IStringTable* strings) = 0;  // 9

 protected:
  ~IMenuBar() = default;
};

// The settings section that keeps the window layout: integer values by
// name ("<form>.<field>"). The attributes handed to the window manager's
// store and restore answer it.
class IWindowStateStore : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x64A4602B, 0x697F, 0x4EFD, 0xA379, 0xB62D638FA687);

  virtual int countValues() const = 0;  // 3
  // 4: the name (cut to size, terminated) and value of the entry; false out
  // of range or for an entry that is no integer.
  virtual bool getValue(int index, char* name, int size, int64_t& value) const = 0;
  virtual void setValue(const char* name, int64_t value) = 0;  // 5

 protected:
  ~IWindowStateStore() = default;
};

// The windows that are open, and the menu bar.
class IWindowManager : public IUnknown {
 public:
  // 3: opens a window showing the form (retained while open) through the
  // presenter; false when the presenter declines or the view is null.
  virtual bool openWindow(IView* view, int flags) = 0;
  virtual bool closeWindow(IView* view) = 0;  // 4: false when it is not open
  // 5: a new, empty menu bar (one reference). flags: none defined; pass 0.
  virtual IMenuBar* createMenuBar(int flags) = 0;
  virtual int countWindows() const = 0;         // 6
  virtual IView* getWindow(int index) const = 0;  // 7: not retained
  // 8: the menu bar of the application's windows (retained; null: none).
  virtual void setMenuBar(IMenuBar* menuBar) = 0;
  virtual IMenuBar* getMenuBar() const = 0;  // 9: not retained
  // 23 and 24: store and restore the window layout in the settings
  // attributes given (when they answer IWindowStateStore): the window
  // presenter keeps the size, position and maximized state of each form's
  // window. Windows without a desktop have no layout to keep, so the
  // headless presenter stores nothing and restores nothing.
  virtual void storeWindowState(IUnknown* attributes) = 0;
  virtual void restoreWindowState(IUnknown* attributes) = 0;
  // 25: the application's standing on the desktop once it has started: 1
  // active (its windows may come to the front), 0 in the background. The
  // headless library only keeps the value.
  virtual void setApplicationState(int state) = 0;
  virtual int getApplicationState() const = 0;  // 26: 0 until set

 protected:
  ~IWindowManager() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IWindowManager* QELGetWindowManager();
