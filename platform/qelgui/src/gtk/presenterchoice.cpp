// The choice between the window presenter and the headless one, made once
// when the program starts.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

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

#ifdef GDK_WINDOWING_X11
XIOErrorHandler& toolkitIoErrorHandler() {
  static XIOErrorHandler handler = nullptr;
  return handler;
}

// Xlib ends the process when the server goes; GDK's handler does so without
// a word. The user is told why the windows vanished before it does.
int onDisplayLost(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "%s lost its connection to the display %s: the program ends.\n",
               g_get_prgname() != nullptr ? g_get_prgname() : "The program", name != nullptr ? name : "");
  std::fflush(stderr);
  if (XIOErrorHandler previous = toolkitIoErrorHandler()) {
    return previous(display);
  }
  std::_Exit(1);
}

void reportLostDisplay() {
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    toolkitIoErrorHandler() = XSetIOErrorHandler(&onDisplayLost);
  }
}
#else
void reportLostDisplay() {}
#endif

// A display that was asked for and cannot be used: the program goes on
// without windows, which the user who started it would not otherwise see.
void reportNoDisplay() {
  std::string named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (isSet(variable)) {
      named += std::string(named.empty() ? "" : " nor ") + std::getenv(variable) + " (" + variable + ")";
    }
  }
  std::fprintf(stderr, "%s could not open the display %s: it runs without windows.\n",
               g_get_prgname() != nullptr ? g_get_prgname() : "The program", named.c_str());
  std::fflush(stderr);
}

bool choose() {
  // A scripted run answers from its script, whatever the desktop.
  if (isSet("QEL_HEADLESS_SCRIPT") || (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))) {
    return false;
  }
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    reportNoDisplay();
    return false;
  }
  reportLostDisplay();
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
