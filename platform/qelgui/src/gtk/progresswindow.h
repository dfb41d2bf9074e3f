// The progress dialog as a window: the step's text above a bar that shows
// the percentage, or pulses while the progress is not known.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace QEL {

class ProgressWindow {
 public:
  ProgressWindow(const std::string& title, GtkWindow* parent);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // percent: 0 to 100, -1 while indeterminate.
  void show(const std::string& title, const std::string& text, int percent);
  GtkWidget* window() const { return window_; }

 private:
  static gboolean onPulse(gpointer data);

  GtkWidget* window_;
  GtkWidget* text_;
  GtkWidget* bar_;
  guint pulseSource_ = 0;
};

}  // namespace QEL
