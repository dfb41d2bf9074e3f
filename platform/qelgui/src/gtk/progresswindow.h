// The progress dialog as a window over the main window: its warning, the
// step's text and a bar that shows the percentage (as a number too), or
// pulses while the progress is not known.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace QEL {

class ProgressWindow {
 public:
  // detail: the warning shown above the steps ("" for none).
  ProgressWindow(const std::string& title, const std::string& detail, GtkWindow* parent);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // percent: 0 to 100, -1 while indeterminate.
  void show(const std::string& title, const std::string& text, int percent);
  GtkWidget* window() const { return window_; }

 private:
  static gboolean onPulse(gpointer data);

  GtkWidget* window_;
  GtkWidget* detail_;
  GtkWidget* text_;
  GtkWidget* bar_;
  guint pulseSource_ = 0;
};

}  // namespace QEL
