// Objects of ours that a widget needs while it lives.
#pragma once

#include <gtk/gtk.h>

#include <utility>

#include "qel/sharedptr.h"

namespace QEL {

// The widget keeps the reference under key until it is finalized.
template <class T>
void holdWithWidget(GtkWidget* widget, const char* key, SharedPtr<T> held) {
  g_object_set_data_full(G_OBJECT(widget), key, new SharedPtr<T>(std::move(held)),
                         [](gpointer data) { delete static_cast<SharedPtr<T>*>(data); });
}

}  // namespace QEL
