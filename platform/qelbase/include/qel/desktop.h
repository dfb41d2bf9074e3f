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

// The help manager's class for help texts (class kHelpInfoClass): made
// through the plug-in manager, filled through IHelpInfoBuilder and shown
// through IHelpInfo.
constexpr UID kHelpInfoClass = makeUID(0x5196ABAE, 0xBCF5, 0x403F, 0xA19A, 0xDBBCC8F9E6B2);

class IHelpInfoBuilder : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x4652FD17, 0x9482, 0x4A8E, 0xB746, 0xD00951C0FF01);

  virtual void setTitle(const char* title) = 0;  // 3: UTF-8, copied
  virtual void setText(const char* text) = 0;    // 4: UTF-8, copied

 protected:
  ~IHelpInfoBuilder() = default;
};

class IHelpInfo : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x583282B5, 0x6949, 0x445E, 0x9101, 0x3C44577EC003);

  virtual const char* getTitle() const = 0;  // 3: never null
  virtual const char* getText() const = 0;   // 4: never null

 protected:
  ~IHelpInfo() = default;
};

class IHelpManager : public IUnknown {
 public:
  // 3: where the help lives (a web address or a folder, UTF-8; null: none).
  // Topics are shown from there: the location travels with each request.
  virtual void setHelpLocation(const char* location) = 0;
  virtual bool showTopic(const char* topic) = 0;     // 7
  virtual bool showContextHelp(IUnknown* context) = 0;  // 8: context may be null
  virtual const char* getHelpLocation() const = 0;     // 9: "" when none was set
  // 10: whether the user asked for help on what the pointer is over: then
  // the views describe themselves instead of acting.
  virtual bool isHelpMode() const = 0;
  virtual void setHelpMode(bool on) = 0;  // 11
  // 12: shows the help info beside the pointer (retained while shown); null
  // takes the shown one away.
  virtual void showHelpInfo(IHelpInfo* info) = 0;
  virtual IHelpInfo* getShownHelpInfo() const = 0;  // 13: not retained; null when none

 protected:
  ~IHelpManager() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IDesktop* QELGetDesktop();
QEL_EXPORT QEL::IClipboard* QELGetClipboard();
QEL_EXPORT QEL::ISystemShell* QELGetSystemShell();
QEL_EXPORT QEL::IHelpManager* QELGetHelpManager();
