/*
 * Backs the editor-window interface with views that the current theme builds and the window
 * manager opens and closes. No list of windows is kept here: whether one is shown is asked of the
 * window manager each time, and showing, hiding and destroying go through that test first, so a
 * repeated show or hide does nothing.
 */
#include "controlpanels/editorwindows.h"

#include "app/components/rootcomponent.h"
#include "foundation/text/variant.h"
#include "qel/menus.h"
#include "qel/theme.h"

namespace Gearbay {

namespace {

class GuiEditorWindows final : public IEditorWindows {
 public:
  QEL::IUnknown* createWindow(const WindowRequest& request) override {
    QEL::ITheme* theme = QEL::RootComponent::instance().getTheme();
    if (theme == nullptr) {
      return nullptr;
    }
    QEL::IView* form = theme->createView(request.form, request.controller, nullptr);
    if (form != nullptr) {
      QEL::Variant title;
      title.setString(QEL::String(request.title, QEL::kEncodingUtf8));
      form->setAttribute(QEL::IView::kTitle, title);
    }
    return form;
  }

  void destroyWindow(QEL::IUnknown* window) override {
    if (QEL::IView* view = asView(window)) {
      // Closed before the release, so that the window manager does not go on showing a view whose
      // reference has been given back.
      if (isShown(window)) {
        QELGetWindowManager()->closeWindow(view);
      }
      view->release();
    }
  }

  // Looks for the same pointer among the window manager's windows. A true answer also proves that
  // there is a manager, which is why hide and destroyWindow call it without a test of their own.
  bool isShown(QEL::IUnknown* window) override {
    QEL::IWindowManager* manager = QELGetWindowManager();
    QEL::IView* view = asView(window);
    if (manager == nullptr || view == nullptr) {
      return false;
    }
    for (int i = 0; i < manager->countWindows(); ++i) {
      if (manager->getWindow(i) == view) {
        return true;
      }
    }
    return false;
  }

  void show(QEL::IUnknown* window, bool) override {
    QEL::IView* view = asView(window);
    if (view != nullptr && !isShown(window)) {
      QELGetWindowManager()->openWindow(view, 0);
    }
  }

  void hide(QEL::IUnknown* window) override {
    if (isShown(window)) {
      QELGetWindowManager()->closeWindow(asView(window));
    }
  }

  void replace(QEL::IUnknown* current, QEL::IUnknown* next) override {
    hide(current);
    show(next, true);
  }

 private:
  // The windows made here are the theme's forms.
  static QEL::IView* asView(QEL::IUnknown* window) { return static_cast<QEL::IView*>(window); }
};

}  // namespace

IEditorWindows& guiEditorWindows() {
  static GuiEditorWindows windows;
  return windows;
}

}  // namespace Gearbay
