// The open windows and the application's menu bar. Windows are shown
// through the presenter.
#pragma once

#include <vector>

#include "qel/menus.h"

namespace QEL {

class WindowManager final : public IWindowManager {
 public:
  static WindowManager& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  // The count is fixed because the single instance is never destroyed; a caller's retain and
  // release change nothing.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  bool openWindow(IView* view, int flags) override;
  bool closeWindow(IView* view) override;
  IMenuBar* createMenuBar(int flags) override;
  int countWindows() const override { return static_cast<int>(windows_.size()); }
  // Null for an index out of range. No reference is added for the caller.
  IView* getWindow(int index) const override;
  void setMenuBar(IMenuBar* menuBar) override;
  IMenuBar* getMenuBar() const override { return menuBar_; }
  void storeWindowState(IUnknown* attributes) override;
  void restoreWindowState(IUnknown* attributes) override;
  // Only stored for getApplicationState; nothing in this class acts on it.
  void setApplicationState(int state) override { applicationState_ = state; }
  int getApplicationState() const override { return applicationState_; }

 private:
  WindowManager() = default;
  ~WindowManager() = default;

  // In opening order, with one reference held per view until closeWindow.
  std::vector<IView*> windows_;
  // Holds a reference that setMenuBar exchanges; null while there is no bar.
  IMenuBar* menuBar_ = nullptr;
  int applicationState_ = 0;
};

}  // namespace QEL
