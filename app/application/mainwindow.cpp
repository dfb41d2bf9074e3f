#include "application/mainwindow.h"

#include "app/application/application.h"
#include "application/windowbinding.h"
#include "devicelist/gbxdevicelist.h"
#include "qel/menus.h"
#include "qel/theme.h"
#include "qel/windowpresenter.h"

namespace Gearbay {

bool MainWindow::open(QEL::Application& application, GBXDeviceList& page) {
  QEL::IWindowManager* windows = QELGetWindowManager();
  QEL::ITheme* theme = page.getTheme();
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
  if (QEL::IWindowPresenter* presenter = QELGetWindowPresenter()) {
    binding = new WindowBinding(page, *presenter);
    presenter->setViewBinding(binding);
  }
  view = theme->createView(kFormName, page.asUnknown(), nullptr);
  if (view != nullptr && windows->openWindow(view, 0)) {
    return true;
  }
  close();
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
      presenter->setViewBinding(nullptr);
    }
    binding->stop();
    binding->release();
    binding = nullptr;
  }
}

}  // namespace Gearbay
