// The windows that control panels show their editors in, reached through
// one small interface so that a panel does not depend on how the GUI shows
// them. The GUI's own windows serve by default.
#pragma once

#include "foundation/text/string.h"
#include "qel/base.h"

namespace Gearbay {

class IEditorWindows {
 public:
  struct WindowRequest {
    const char* title = "";      // the item's name
    const char* form = "";       // the form to show
    const char* url = "";        // the item's object URL
    const char* style = "";      // the window style
    const char* application = "";
    const char* familyTabId = "";  // the device-tab family, "" for none
    QEL::IUnknown* controller = nullptr;
  };

  // A new window (one reference), not shown yet; null when none can be made.
  virtual QEL::IUnknown* createWindow(const WindowRequest& request) = 0;
  // Takes the window away and releases the reference createWindow gave.
  virtual void destroyWindow(QEL::IUnknown* window) = 0;
  virtual bool isShown(QEL::IUnknown* window) = 0;
  virtual void show(QEL::IUnknown* window, bool activate) = 0;
  virtual void hide(QEL::IUnknown* window) = 0;
  // Puts next in the place of current.
  virtual void replace(QEL::IUnknown* current, QEL::IUnknown* next) = 0;

 protected:
  ~IEditorWindows() = default;
};

// The GUI's windows: forms of the application's theme opened through the
// window manager.
IEditorWindows& guiEditorWindows();

}  // namespace Gearbay
