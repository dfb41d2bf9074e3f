#include "gtk/progresswindow.h"

namespace QEL {

namespace {

// How often an indeterminate bar moves on its own between reports.
constexpr guint kPulseInterval = 100;

}  // namespace

ProgressWindow::ProgressWindow(const std::string& title, GtkWindow* parent)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      text_(gtk_label_new(nullptr)),
      bar_(gtk_progress_bar_new()) {
  gtk_widget_set_name(window_, "ProgressDialog");
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), 420, -1);
  gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
  gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
  }
  gtk_widget_set_name(text_, "text");
  gtk_label_set_xalign(GTK_LABEL(text_), 0.0f);
  gtk_widget_set_name(bar_, "bar");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_box_pack_start(GTK_BOX(box), text_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  // The dialog ends when its work does, never by its frame.
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);
  gtk_widget_show_all(window_);
}

ProgressWindow::~ProgressWindow() {
  if (pulseSource_ != 0) {
    g_source_remove(pulseSource_);
  }
  gtk_widget_destroy(window_);
}

void ProgressWindow::show(const std::string& title, const std::string& text, int percent) {
  if (!title.empty()) {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  }
  gtk_label_set_text(GTK_LABEL(text_), text.c_str());
  if (percent < 0) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar_));
    if (pulseSource_ == 0) {
      pulseSource_ = g_timeout_add(kPulseInterval, &ProgressWindow::onPulse, this);
    }
    return;
  }
  if (pulseSource_ != 0) {
    g_source_remove(pulseSource_);
    pulseSource_ = 0;
  }
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), percent > 100 ? 1.0 : percent / 100.0);
}

gboolean ProgressWindow::onPulse(gpointer data) {
  gtk_progress_bar_pulse(GTK_PROGRESS_BAR(static_cast<ProgressWindow*>(data)->bar_));
  return G_SOURCE_CONTINUE;
}

}  // namespace QEL
