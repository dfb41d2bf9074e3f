/*
 * Builds GTK menus from the application's menus and translates keys between KeyEvent and GDK.
 * buildMenuBar() calls buildMenu() for each menu, which calls itself for submenus, and all of them
 * add their keys to the caller's accelerator group. A command item carries a MenuEntry, used both
 * to run the item and to ask whether it can run. Entries point to menus without retaining them, so
 * the bar widget holds the IMenuBar for them.
 */
#include "gtk/menubarwidgets.h"

#include <string>

#include "gtk/mnemonics.h"
#include "gtk/widgethold.h"
#include "qel/commands.h"
#include "qel/menus.h"

namespace QEL {

namespace {

struct MenuEntry {
  IMenu* menu;  // held by the bar, which the widget holds
  // The index within the menu, not the widget's position: the two differ once getItem() has
  // refused an earlier item.
  int index;
};

// Works on a copy, so nothing here depends on the item still existing once its command has
// started. The false asks for a real run; onMenuShown() passes true to ask only whether it would
// run.
void onActivate(GtkMenuItem*, gpointer data) {
  const MenuEntry entry = *static_cast<MenuEntry*>(data);
  entry.menu->runItem(entry.index, false);
}

// The signal connection owns the entry: GLib calls this when the connection goes, at the latest
// with the item.
void freeEntry(gpointer data, GClosure*) { delete static_cast<MenuEntry*>(data); }

// Each time a menu opens, a command nobody would carry out now is greyed
// rather than offered to do nothing.
void onMenuShown(GtkWidget* shell, gpointer) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* item = items; item != nullptr; item = item->next) {
    // Separators and submenu items carry no "qel-entry" and keep their state.
    if (auto* entry = static_cast<MenuEntry*>(g_object_get_data(G_OBJECT(item->data), "qel-entry"))) {
      gtk_widget_set_sensitive(GTK_WIDGET(item->data), entry->menu->runItem(entry->index, true) ? TRUE : FALSE);
    }
  }
  g_list_free(items);
}

GtkWidget* buildMenu(IMenu& menu, GtkAccelGroup* accelerators) {
  GtkWidget* shell = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(shell), accelerators);
  // A picker for each menu lets a submenu use the same letters as its parent.
  MnemonicPicker mnemonics;
  for (int i = 0; i < menu.countItems(); ++i) {
    MenuItemRecord record;
    if (!menu.getItem(record, i)) {
      continue;
    }
    GtkWidget* item = nullptr;
    switch (record.kind) {
      case MenuItemRecord::kSeparator:
        item = gtk_separator_menu_item_new();
        break;
      case MenuItemRecord::kSubMenu:
        item = gtk_menu_item_new_with_mnemonic(mnemonics.label(record.title).c_str());
        if (record.subMenu != nullptr) {
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), buildMenu(*record.subMenu, accelerators));
          gtk_widget_set_name(item, record.subMenu->getName());
        }
        break;
      default: {
        item = gtk_menu_item_new_with_mnemonic(mnemonics.label(record.title).c_str());
        gtk_widget_set_name(item, (std::string(record.category) + "." + record.name).c_str());
        auto* entry = new MenuEntry{&menu, i};
        g_signal_connect_data(item, "activate", G_CALLBACK(onActivate), entry, &freeEntry, GConnectFlags{});
        // Stored without a destroy function because the signal connection already deletes the
        // entry; a second owner would delete it twice.
        g_object_set_data(G_OBJECT(item), "qel-entry", entry);
        KeyEvent key;
        guint keyval = 0;
        GdkModifierType modifiers{};
        ICommandTable* commands = QELGetCommandTable();
        // Index 0 is the command's first key. Further keys in the table are neither shown nor
        // added as accelerators here.
        if (commands != nullptr && commands->getKey(key, record.category, record.name, 0) &&
            gdkKeyOf(key, keyval, modifiers)) {
          gtk_widget_add_accelerator(item, "activate", accelerators, keyval, modifiers, GTK_ACCEL_VISIBLE);
        }
        break;
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
  }
  g_signal_connect(shell, "show", G_CALLBACK(onMenuShown), nullptr);
  // Sets the states once at building too, before the menu has ever been opened.
  onMenuShown(shell, nullptr);
  return shell;
}

}  // namespace

namespace {

// Read in both directions, by gdkKeyOf() and keyEventOf(), so a key added here works for both.
// Function keys are absent because they are computed from their range.
const struct {
  int32_t virtualKey;
  guint keyval;
} kNamed[] = {
      {KeyEvent::kEnter, GDK_KEY_Return},   {KeyEvent::kEscape, GDK_KEY_Escape},
      {KeyEvent::kTab, GDK_KEY_Tab},        {KeyEvent::kBackspace, GDK_KEY_BackSpace},
      {KeyEvent::kDelete, GDK_KEY_Delete},  {KeyEvent::kInsert, GDK_KEY_Insert},
      {KeyEvent::kHome, GDK_KEY_Home},      {KeyEvent::kEnd, GDK_KEY_End},
      {KeyEvent::kPageUp, GDK_KEY_Page_Up}, {KeyEvent::kPageDown, GDK_KEY_Page_Down},
      {KeyEvent::kLeft, GDK_KEY_Left},      {KeyEvent::kRight, GDK_KEY_Right},
      {KeyEvent::kUp, GDK_KEY_Up},          {KeyEvent::kDown, GDK_KEY_Down},
      {KeyEvent::kSpace, GDK_KEY_space},
};

}  // namespace

// A virtual key takes precedence: when one is set but unknown, the result is false even if a
// character is present.
bool gdkKeyOf(const KeyEvent& key, guint& keyval, GdkModifierType& modifiers) {
  keyval = 0;
  // Both sides number the 24 function keys consecutively, so the offset carries over: kF1 + 2
  // becomes GDK_KEY_F1 + 2, which is F3.
  if (key.virtualKey >= KeyEvent::kF1 && key.virtualKey < KeyEvent::kF1 + 24) {
    keyval = GDK_KEY_F1 + static_cast<guint>(key.virtualKey - KeyEvent::kF1);
  } else if (key.virtualKey != 0) {
    for (const auto& named : kNamed) {
      if (named.virtualKey == key.virtualKey) {
        keyval = named.keyval;
      }
    }
  } else if (key.character > 0) {
    // Letters go to GDK in lower case, with Shift told only by the modifiers: 'S' with kControl
    // becomes GDK_KEY_s with GDK_CONTROL_MASK.
    keyval = gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<guint32>(key.character)));
  }
  int mask = 0;
  if ((key.modifiers & KeyEvent::kShift) != 0) mask |= GDK_SHIFT_MASK;
  if ((key.modifiers & KeyEvent::kControl) != 0) mask |= GDK_CONTROL_MASK;
  if ((key.modifiers & KeyEvent::kAlt) != 0) mask |= GDK_MOD1_MASK;
  if ((key.modifiers & KeyEvent::kMeta) != 0) mask |= GDK_META_MASK;
  modifiers = static_cast<GdkModifierType>(mask);
  return keyval != 0 && keyval != GDK_KEY_VoidSymbol;
}

// Resets the key first, so nothing of the caller's old value remains. Letters are stored in upper
// case whether or not Shift is held: GDK_KEY_s with Control gives the character 'S' and kControl,
// and Shift adds only kShift.
bool keyEventOf(guint keyval, GdkModifierType modifiers, KeyEvent& key) {
  key = KeyEvent();
  const guint lower = gdk_keyval_to_lower(keyval);
  if (lower >= GDK_KEY_F1 && lower < GDK_KEY_F1 + 24) {
    key.virtualKey = KeyEvent::kF1 + static_cast<int32_t>(lower - GDK_KEY_F1);
  } else {
    for (const auto& named : kNamed) {
      // Keypad Enter is taken as Enter too. Going back through gdkKeyOf() it becomes the main
      // Return key.
      if (named.keyval == lower || (named.virtualKey == KeyEvent::kEnter && lower == GDK_KEY_KP_Enter)) {
        key.virtualKey = named.virtualKey;
      }
    }
  }
  if (key.virtualKey == 0) {
    const guint32 character = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
    // A keyval without a Unicode character gives 0 and is refused here along with the control
    // characters. Space does not get this far, as kNamed has already matched it.
    if (character <= 0x20 || character == 0x7F) {
      return false;
    }
    key.character = static_cast<int32_t>(character);
  }
  if ((modifiers & GDK_SHIFT_MASK) != 0) key.modifiers |= KeyEvent::kShift;
  if ((modifiers & GDK_CONTROL_MASK) != 0) key.modifiers |= KeyEvent::kControl;
  if ((modifiers & GDK_MOD1_MASK) != 0) key.modifiers |= KeyEvent::kAlt;
  if ((modifiers & GDK_META_MASK) != 0) key.modifiers |= KeyEvent::kMeta;
  return true;
}

// The titles on the bar share a picker of their own, apart from those of the menus below them.
// Null menus are skipped.
GtkWidget* buildMenuBar(IMenuBar& menus, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_widget_set_name(bar, "menubar");
  holdWithWidget(bar, "qel-menus", SharedPtr<IMenuBar>(&menus));
  MnemonicPicker mnemonics;
  for (int i = 0; i < menus.countMenus(); ++i) {
    IMenu* menu = menus.getMenu(i);
    if (menu == nullptr) {
      continue;
    }
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(mnemonics.label(menu->getTitle()).c_str());
    gtk_widget_set_name(item, menu->getName());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), buildMenu(*menu, accelerators));
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
  }
  return bar;
}

}  // namespace QEL
