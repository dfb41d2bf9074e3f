// Drives the application's windows the way a user would, on the main loop:
// widgets found by name, texts read from labels and text views, buttons
// clicked, and a screenshot (PNG) of each window a test checked saved in the
// build folder.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "gtk/desktoptestsupport.h"
#include "qel/gui.h"
#include "qel/windowpresenter.h"

namespace EndToEnd {

inline GtkWidget* shownWindow(const char* form) {
  QEL::IWindowPresenter* presenter = QELGetWindowPresenter();
  auto* window = presenter != nullptr ? static_cast<GtkWidget*>(presenter->findWindow(form)) : nullptr;
  if (window == nullptr || !gtk_widget_get_mapped(window) || gtk_widget_get_allocated_width(window) <= 1) {
    return nullptr;
  }
  return window;
}

using QELDesktopTest::findWidget;

// A label's or a text view's text; "<name: none>" when there is no such widget.
inline std::string widgetText(GtkWidget* root, const std::string& name) {
  GtkWidget* widget = findWidget(root, name);
  if (widget == nullptr) return "<" + name + ": none>";
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_TEXT_VIEW(widget)) return QELDesktopTest::textViewText(GTK_TEXT_VIEW(widget));
  if (GTK_IS_BUTTON(widget)) return gtk_button_get_label(GTK_BUTTON(widget));
  return "<" + name + ": no text>";
}

inline bool click(GtkWidget* root, const std::string& name) {
  GtkWidget* button = findWidget(root, name);
  if (button == nullptr || !GTK_IS_BUTTON(button) || !gtk_widget_is_sensitive(button)) return false;
  gtk_button_clicked(GTK_BUTTON(button));
  return true;
}

// Draws the window into a PNG in the build folder; answers its path ("" on failure).
inline std::string saveScreenshot(GtkWidget* window, const std::string& name) {
  // A window shown this pass may not be laid out yet: lay it out now.
  gtk_container_check_resize(GTK_CONTAINER(window));
  // A window of fixed size whose content has just grown (a line more) waits
  // for the window manager to give it its new size: it is laid out at that
  // size here, as it will be shown.
  if (!gtk_window_get_resizable(GTK_WINDOW(window))) {
    GtkRequisition natural;
    gtk_widget_get_preferred_size(window, nullptr, &natural);
    if (natural.width != gtk_widget_get_allocated_width(window) ||
        natural.height != gtk_widget_get_allocated_height(window)) {
      GtkAllocation size = {0, 0, natural.width, natural.height};
      gtk_widget_size_allocate(window, &size);
    }
  }
  const int width = gtk_widget_get_allocated_width(window);
  const int height = gtk_widget_get_allocated_height(window);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* context = cairo_create(surface);
  gtk_widget_draw(window, context);
  cairo_destroy(context);
  // A window the toolkit would not draw leaves every pixel clear: no screenshot.
  cairo_surface_flush(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(surface)) * static_cast<size_t>(height);
  bool drawn = false;
  for (size_t i = 0; pixels != nullptr && i < bytes && !drawn; ++i) drawn = pixels[i] != 0;
  const std::string path = std::string(SCREENSHOT_DIR) + "/" + name + ".png";
  const bool written = drawn && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written ? path : std::string();
}

// Steps taken on the passes of the main loop (modal runs included), each
// once its window is shown and it is ready; a step only looks and clicks,
// it never opens a run of its own.
class WindowSteps final : public QEL::ITimerTask {
 public:
  struct Step {
    const char* form;
    std::function<bool(GtkWidget* window)> ready;  // null: as soon as it is shown
    std::function<void(GtkWidget* window)> act;
    std::string what;
  };

  explicit WindowSteps(std::vector<Step> steps) : steps_(std::move(steps)) {
    id_ = QELGetGUI()->addTimer(this, 1, true);
  }
  ~WindowSteps() { QELGetGUI()->removeTimer(id_); }

  bool done() const { return next_ >= steps_.size(); }
  std::string waitingFor() const { return done() ? "nothing" : steps_[next_].what; }

  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void onTimer(int64_t) override {
    if (done()) return;
    const Step& step = steps_[next_];
    GtkWidget* window = shownWindow(step.form);
    if (window == nullptr || (step.ready && !step.ready(window))) return;
    ++next_;
    step.act(window);
  }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  int64_t id_ = 0;
};

}  // namespace EndToEnd
