/*
 * Builds a small modal window once, in the constructor, and afterwards only rewrites its title,
 * text and bar as reports reach show. A negative percent starts a repeating timer that keeps the
 * bar moving; the next report with a real percent removes it again. The timer holds a bare pointer
 * to this object, so pulseSource_ is non-zero exactly while it runs, and the destructor stops it
 * before the widgets go.
 */
#include "gtk/progresswindow.h"

#include "progressdialog.h"

namespace QEL {

namespace {

// How often an indeterminate bar moves on its own between reports.
constexpr guint kPulseInterval = 100;

}  // namespace

ProgressWindow::ProgressWindow(const std::string& title, const std::string& detail, GtkWindow* parent)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      detail_(gtk_label_new(nullptr)),
      text_(gtk_label_new(nullptr)),
      bar_(gtk_progress_bar_new()) {
  gtk_widget_set_name(window_, ProgressDialog::kName);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), 420, -1);
  gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
  gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  // The warning stays while the steps change below it.
  gtk_widget_set_name(detail_, "detail");
  gtk_label_set_text(GTK_LABEL(detail_), detail.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(detail_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(detail_), 0.0f);
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(detail_), bold);
  // The label keeps its own reference to the list, so the one made here is given back.
  pango_attr_list_unref(bold);
  // An empty warning is passed over by gtk_widget_show_all below, so its label stays hidden and
  // takes no room in the box.
  gtk_widget_set_no_show_all(detail_, detail.empty());
  gtk_widget_set_name(text_, "text");
  gtk_label_set_xalign(GTK_LABEL(text_), 0.0f);
  gtk_widget_set_name(bar_, "bar");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_box_pack_start(GTK_BOX(box), detail_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), text_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  // The dialog ends when its work does, never by its frame.
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);
  gtk_widget_show_all(window_);
}

ProgressWindow::~ProgressWindow() {
  // A timer left running would call onPulse with a pointer to a destroyed object.
  if (pulseSource_ != 0) {
    g_source_remove(pulseSource_);
  }
  gtk_widget_destroy(window_);
}

void ProgressWindow::show(const std::string& title, const std::string& text, int percent) {
  // An empty title keeps the one already shown.
  if (!title.empty()) {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  }
  gtk_label_set_text(GTK_LABEL(text_), text.c_str());
  if (percent < 0) {
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar_), FALSE);
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar_));
    // Repeated indeterminate reports share one timer; each of them still moves the bar a step at
    // once.
    if (pulseSource_ == 0) {
      pulseSource_ = g_timeout_add(kPulseInterval, &ProgressWindow::onPulse, this);
    }
    return;
  }
  if (pulseSource_ != 0) {
    g_source_remove(pulseSource_);
    pulseSource_ = 0;
  }
  // Only the upper end needs a limit, as negative values have returned above: 140 becomes 100, a
  // full bar with "100 %", and 37 becomes 0.37 with "37 %".
  const int shown = percent > 100 ? 100 : percent;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), shown / 100.0);
  const std::string percentage = std::to_string(shown) + " %";
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar_), percentage.c_str());
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar_), TRUE);
}

gboolean ProgressWindow::onPulse(gpointer data) {
  gtk_progress_bar_pulse(GTK_PROGRESS_BAR(static_cast<ProgressWindow*>(data)->bar_));
  // The timer goes on until show or the destructor removes it.
  return G_SOURCE_CONTINUE;
}

}  // namespace QEL
