#include "gtk/windowfront.h"

// Last: Xlib's macros (None, Bool) would rename what the headers above declare.
#include <gdk/gdkx.h>

namespace QEL {

void bringToFront(GtkWindow* window) {
  gtk_window_deiconify(window);
  // Window managers that prevent focus stealing ignore a request without a
  // time; the X server's time of now is the user's second start.
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  if (shown != nullptr && GDK_IS_X11_WINDOW(shown)) {
    time = gdk_x11_get_server_time(shown);
  }
  gtk_window_present_with_time(window, time);
}

}  // namespace QEL
