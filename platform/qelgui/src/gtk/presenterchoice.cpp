// The choice between the window presenter and the headless one, made once
// when the program starts.
#include <gtk/gtk.h>

#include <cstdlib>

#include "eventloop.h"
#include "gtk/glibcontextmerge.h"
#include "gtk/gtkpresenter.h"

namespace {

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

QEL::GtkPresenter*& chosenPresenter() {
  static QEL::GtkPresenter* presenter = nullptr;
  return presenter;
}

bool choose() {
  // A scripted run answers from its script, whatever the desktop.
  if (isSet("QEL_HEADLESS_SCRIPT") || (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))) {
    return false;
  }
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    return false;
  }
  // Lives as long as the process: the loop services it from every wait.
  static QEL::GlibContextMerge merge;
  if (!merge.acquire()) {
    return false;
  }
  QEL::EventLoop::instance().setMergedContext(&merge);
  chosenPresenter() = new QEL::GtkPresenter();
  QELSetPresenter(chosenPresenter());
  return true;
}

}  // namespace

QEL_EXPORT bool QELChooseWindowPresenter() {
  static const bool windows = choose();
  return windows;
}

QEL_EXPORT QEL::IWindowPresenter* QELGetWindowPresenter() { return chosenPresenter(); }
