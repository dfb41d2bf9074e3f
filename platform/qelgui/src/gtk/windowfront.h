// Brings a window to the front as the desktop allows it for a request the
// user made elsewhere (a second start of the program).
#pragma once

#include <gtk/gtk.h>

namespace QEL {

void bringToFront(GtkWindow* window);

}  // namespace QEL
