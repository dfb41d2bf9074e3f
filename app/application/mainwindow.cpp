/*
 * Opens the theme's form as the application window and ties it to the page through a binding set
 * at the window presenter. The binding may come long before the view, since earlier dialogs read
 * through it, and opening binds again in case nobody has. Closing works on whatever exists, so it
 * also cleans up after a binding without a window.
 */
#include "application/mainwindow.h"

#include "app/application/application.h"
#include "app/application/dialogsupport.h"
#include "foundation/text/variant.h"
#include "application/windowbinding.h"
#include "devicelist/gbxdevicelist.h"
#include "qel/menus.h"
#include "qel/theme.h"
#include "qel/windowpresenter.h"

namespace Gearbay {

void MainWindow::bind(GBXDeviceList& page) {
  QEL::IWindowPresenter* presenter = QELGetWindowPresenter();
  // A second call keeps the first binding; without a presenter none is made and the window does
  // without.
  if (binding != nullptr || presenter == nullptr) {
    return;
  }
  binding = new WindowBinding(page, *presenter);
  presenter->setViewBinding(binding);
}

bool MainWindow::open(QEL::Application& application, GBXDeviceList& page) {
  QEL::IWindowManager* windows = QELGetWindowManager();
  QEL::ITheme* theme = page.getTheme();
  // The page's own theme comes first, and the current theme stands in when it has none.
  if (theme == nullptr && QELGetThemeManager() != nullptr) {
    theme = QELGetThemeManager()->getCurrentTheme();
  }
  if (view != nullptr || windows == nullptr || theme == nullptr) {
    return false;
  }
  if (windows->getMenuBar() == nullptr) {
    if (QEL::IMenuBar* menus = application.createMenuBar()) {
      windows->setMenuBar(menus);
      menus->release();
    }
  }
  bind(page);
  view = theme->createView(kFormName, page.asUnknown(), nullptr);
  if (view == nullptr) {
    return false;
  }
  // The theme leaves the program's name to the program.
  QEL::Variant title;
  title.setString(QEL::expandTextVariables(QEL::String("$APPNAME")));
  view->setAttribute(QEL::IView::kTitle, title);
  if (windows->openWindow(view, 0)) {
    return true;
  }
  // Only the view is undone here; the binding stays until close().
  view->release();
  view = nullptr;
  return false;
}

void MainWindow::close() {
  if (view != nullptr) {
    if (QEL::IWindowManager* windows = QELGetWindowManager()) {
      windows->closeWindow(view);
    }
    view->release();
    view = nullptr;
  }
  if (binding != nullptr) {
    if (QEL::IWindowPresenter* presenter = QELGetWindowPresenter()) {
      // The presenter lets go of the binding before it is stopped and released, so it does not
      // keep a pointer to a dead object.
      presenter->setViewBinding(nullptr);
    }
    binding->stop();
    binding->release();
    binding = nullptr;
  }
}

}  // namespace Gearbay
