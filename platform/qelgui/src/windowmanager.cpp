/*
 * Keeps the list of open windows and the current menu bar, and asks the presenter to show or close
 * them. A window joins the list only once the presenter has accepted it, and leaves it before the
 * presenter is told to close it. Layouts take another path: the window presenter writes them to,
 * or reads them from, a store queried from the caller's attributes.
 */
#include "windowmanager.h"

#include <algorithm>
#include <string>

#include "guitext.h"
#include "menubar.h"
#include "qel/presenter.h"
#include "qel/sharedptr.h"
#include "qel/theme.h"
#include "qel/windowpresenter.h"

namespace QEL {

namespace {

// The request points into title, so the caller owns that string and must keep it alive and
// unchanged until perform has returned.
PresenterRequest windowRequest(int32_t kind, IView& view, std::string& title) {
  VariantRecord value;
  if (view.getAttribute(value, IView::kTitle) && value.valueType() == VariantRecord::kString) {
    title = toUtf8(value.string);
    if (value.string != nullptr) {
      value.string->release();
    }
  }
  PresenterRequest request;
  request.kind = kind;
  request.name = view.getName();
  request.title = title.c_str();
  request.view = &view;
  request.modal = false;
  return request;
}

}  // namespace

WindowManager& WindowManager::instance() {
  // Created on the first call and never deleted, so the manager can still be used while other
  // statics are destroyed at exit.
  static WindowManager* const manager = new WindowManager();
  return *manager;
}

tresult WindowManager::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID) {
    *obj = static_cast<IUnknown*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

bool WindowManager::openWindow(IView* view, int /*flags*/) {
  // A view is listed once at most: closeWindow removes one entry and one reference, so a duplicate
  // would stay behind.
  if (view == nullptr || std::find(windows_.begin(), windows_.end(), view) != windows_.end()) {
    return false;
  }
  std::string title;
  if (!QELGetPresenter()->perform(windowRequest(PresenterRequest::kWindow, *view, title))) {
    return false;
  }
  // Taken only after the presenter has accepted, so a refusal leaves nothing to undo.
  view->retain();
  windows_.push_back(view);
  return true;
}

bool WindowManager::closeWindow(IView* view) {
  const auto found = std::find(windows_.begin(), windows_.end(), view);
  if (view == nullptr || found == windows_.end()) {
    return false;
  }
  // Removed first, so a call that comes back in during perform no longer finds the view. The
  // list's reference is released last and keeps the view alive until the presenter is done; the
  // presenter's answer does not change the result.
  windows_.erase(found);
  std::string title;
  QELGetPresenter()->perform(windowRequest(PresenterRequest::kCloseWindow, *view, title));
  view->release();
  return true;
}

namespace {

// Runs `use` when there is a window presenter and the attributes answer a
// store; windows without a presenter have no layout to keep.
template <class Use>
void withPresenterAndStore(IUnknown* attributes, Use use) {
  IWindowPresenter* presenter = QELGetWindowPresenter();
  const SharedPtr<IWindowStateStore> store = queryShared<IWindowStateStore>(attributes);
  if (presenter != nullptr && store != nullptr) {
    use(*presenter, *store);
  }
}

}  // namespace

void WindowManager::storeWindowState(IUnknown* attributes) {
  withPresenterAndStore(attributes, [](IWindowPresenter& presenter, IWindowStateStore& store) {
    presenter.storeWindowLayouts(store);
  });
}

void WindowManager::restoreWindowState(IUnknown* attributes) {
  withPresenterAndStore(attributes, [](IWindowPresenter& presenter, IWindowStateStore& store) {
    presenter.restoreWindowLayouts(store);
  });
}

IMenuBar* WindowManager::createMenuBar(int /*flags*/) { return MenuBar::create(); }

IView* WindowManager::getWindow(int index) const {
  // Closing a window moves the later ones down: with three open, closing index 0 makes the former
  // index 1 the new index 0.
  return index >= 0 && static_cast<size_t>(index) < windows_.size() ? windows_[static_cast<size_t>(index)] : nullptr;
}

void WindowManager::setMenuBar(IMenuBar* menuBar) {
  // The new bar is retained before the old one is released; if both are the same object, the other
  // order could destroy it in between.
  if (menuBar != nullptr) {
    menuBar->retain();
  }
  if (menuBar_ != nullptr) {
    menuBar_->release();
  }
  menuBar_ = menuBar;
  // The presenter shows the menu bar itself (a window presenter builds its
  // menus from it).
  IUnknown* const shown[] = {menuBar};
  PresenterRequest request;
  request.kind = PresenterRequest::kMenuBar;
  // No menu bar is sent as an empty list, not as a list holding null. The array is local, so the
  // pointer is good only until this function returns.
  request.objects = menuBar != nullptr ? shown : nullptr;
  request.objectCount = menuBar != nullptr ? 1 : 0;
  request.modal = false;
  QELGetPresenter()->perform(request);
}

}  // namespace QEL

QEL_EXPORT QEL::IWindowManager* QELGetWindowManager() { return &QEL::WindowManager::instance(); }
