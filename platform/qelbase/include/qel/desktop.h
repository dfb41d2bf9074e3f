// The desktop services of the GUI library (qelgui): the desktop's part in
// quitting, the clipboard, the system shell and help. What leaves the
// process goes through the presenter (qel/presenter.h). Main thread only.
#pragma once

#include "qel/base.h"
#include "qel/commands.h"

namespace QEL {

class IUrlBase;

class IDesktop : public IUnknown {
 public:
  // 11: offers the command to the desktop first; true when the desktop
  // carried it out (the application then does nothing more).
  virtual bool offerCommand(ICommandHandler* handler, const CommandMsg& msg) = 0;
  virtual bool mayClose() = 0;  // 13: whether the application may end now

 protected:
  ~IDesktop() = default;
};

class IClipboard : public IUnknown {
 public:
  // 3: a new string (one reference) holding the text on the clipboard.
  virtual IStringObject* createText() const = 0;
  virtual bool setText(const IStringObject* text) = 0;  // 4
  // 6: hands what the application put on the clipboard to the desktop, so
  // that it stays after the process ends; called at shut-down.
  virtual void flush() = 0;

 protected:
  ~IClipboard() = default;
};

class ISystemShell : public IUnknown {
 public:
  // 3: opens the file or folder with the desktop's application for it;
  // false for a Url that is no local path, or when the shell refuses.
  // flags: none defined; pass 0.
  virtual bool openUrl(const IUrlBase& url, int flags) = 0;
  // 4: opens a location given as text ("https://...", a path).
  virtual bool openLocation(const char* location, int flags) = 0;

 protected:
  ~ISystemShell() = default;
};

class IHelpManager : public IUnknown {
 public:
  virtual bool showTopic(const char* topic) = 0;     // 7
  virtual bool showContextHelp(IUnknown* context) = 0;  // 8: context may be null

 protected:
  ~IHelpManager() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IDesktop* QELGetDesktop();
QEL_EXPORT QEL::IClipboard* QELGetClipboard();
QEL_EXPORT QEL::ISystemShell* QELGetSystemShell();
QEL_EXPORT QEL::IHelpManager* QELGetHelpManager();
