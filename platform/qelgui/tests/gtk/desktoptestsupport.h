// What the tests of windows on a desktop share: one private X server for the
// whole program with the window presenter chosen on it, and widgets found by
// the names the presenter gives them.
#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qel/windowpresenter.h"
#include "testsupport/xvfbdisplay.h"

namespace QELDesktopTest {

// The presenter is chosen once a program: register one of these with
// ::testing::AddGlobalTestEnvironment.
class DesktopEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string failure = display.start();
    ASSERT_TRUE(failure.empty()) << failure;
    ::unsetenv("QEL_HEADLESS_SCRIPT");
    ASSERT_TRUE(QELChooseWindowPresenter()) << "GTK did not open display " << display.display;
  }
  TestSupport::XvfbDisplay display;
};

// The first widget of that name at or below the root, depth first; a menu
// item's submenu counts as below it.
inline GtkWidget* findWidget(GtkWidget* root, const std::string& name) {
  if (root == nullptr) return nullptr;
  if (name == gtk_widget_get_name(root)) return root;
  if (GTK_IS_MENU_ITEM(root)) {
    if (GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(root))) {
      if (GtkWidget* found = findWidget(menu, name)) return found;
    }
  }
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = findWidget(GTK_WIDGET(child->data), name);
  }
  g_list_free(children);
  return found;
}

// All the text a text view shows.
inline std::string textViewText(GtkTextView* view) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string copy = text;
  g_free(text);
  return copy;
}

// Escape pressed on a window, as the desktop delivers it.
inline void pressEscape(GtkWidget* window) {
  GdkEvent* press = gdk_event_new(GDK_KEY_PRESS);
  press->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  press->key.keyval = GDK_KEY_Escape;
  gtk_widget_event(window, press);
  gdk_event_free(press);
}

}  // namespace QELDesktopTest
