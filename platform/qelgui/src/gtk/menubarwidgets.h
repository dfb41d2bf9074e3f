// The application's menu bar as a GTK menu bar: each item runs through its
// menu (its handler or the command table), and shows the first key that the
// command table maps to its command.
#pragma once

#include <gtk/gtk.h>

namespace QEL {

class IMenuBar;

// A new menu bar for the menus (retained by the widget while it lives);
// the keys are added to accelerators.
GtkWidget* buildMenuBar(IMenuBar& menus, GtkAccelGroup* accelerators);

// The key as GDK names it: false when it has no GDK form.
struct KeyEvent;
bool gdkKeyOf(const KeyEvent& key, guint& keyval, GdkModifierType& modifiers);
// The reverse: a key GDK reports as the command table names it; false for
// a key it has no name for.
bool keyEventOf(guint keyval, GdkModifierType modifiers, KeyEvent& key);

}  // namespace QEL
