// The desktop, clipboard, shell and help services. Whatever reaches the
// desktop goes through the presenter, so that the headless library records
// it and opens nothing.
#include <limits.h>

#include <string>

#include "guitext.h"
#include "locationuri.h"
#include "qel/desktop.h"
#include "qel/filesystem.h"
#include "qel/presenter.h"

namespace QEL {

namespace {

// Common base of the services here: it answers for IUnknown alone and clears the output pointer
// for any other interface.
template <class Interface>
class Service : public Interface {
 public:
  tresult queryInterface(const UID& requested, void** obj) override {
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
  // The count is constant because references do not govern these objects' lives: the getters below
  // create each one once and never delete it.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
};

// The presenter is looked up on every call and not kept, so each request goes to the one current
// at that moment.
class Desktop final : public Service<IDesktop> {
 public:
  bool offerCommand(ICommandHandler* handler, const CommandMsg& msg) override {
    return QELGetPresenter()->offerCommand(handler, msg);
  }
  bool mayClose() override { return QELGetPresenter()->mayClose(); }
};

// The application's own clipboard: without a display there is no other.
class Clipboard final : public Service<IClipboard> {
 public:
  // Each call makes a new string from the stored UTF-8 text, so later changes to the clipboard do
  // not reach strings handed out before.
  IStringObject* createText() const override { return makeString(text_); }
  bool setText(const IStringObject* text) override {
    text_ = toUtf8(text);
    return true;
  }
  void flush() override {}

 private:
  std::string text_;
};

// The request borrows both texts. Callers pass pointers into temporaries that end once this call
// returns, so a presenter must copy whatever it keeps beyond perform.
bool openThroughPresenter(int32_t kind, const char* name, const char* text) {
  PresenterRequest request;
  request.kind = kind;
  request.name = name;
  request.text = text;
  request.modal = false;
  return QELGetPresenter()->perform(request);
}

class SystemShell final : public Service<ISystemShell> {
 public:
  bool openUrl(const IUrlBase& url, int /*flags*/) override {
    char path[PATH_MAX] = "";
    // A URL that is not a native path, or that yields no POSIX path for this buffer, is refused
    // before the presenter is asked.
    if (!url.isNativePath() || !url.toPosixPath(path, sizeof path)) {
      return false;
    }
    return openThroughPresenter(PresenterRequest::kOpenLocation, "", LocationUri::ofPath(path).c_str());
  }
  bool openLocation(const char* location, int /*flags*/) override {
    if (location == nullptr || location[0] == '\0') {
      return false;
    }
    return openThroughPresenter(PresenterRequest::kOpenLocation, "", LocationUri::ofLocation(location).c_str());
  }
};

class HelpManager final : public Service<IHelpManager> {
 public:
  // Null is stored as an empty location. Setting a new one invalidates the pointer that
  // getHelpLocation returned earlier.
  void setHelpLocation(const char* location) override { location_ = location != nullptr ? location : ""; }
  // The topic travels as the request's name and the location as its text. A null topic becomes
  // empty, which makes the same request as showContextHelp.
  bool showTopic(const char* topic) override {
    return openThroughPresenter(PresenterRequest::kHelp, topic != nullptr ? topic : "", location_.c_str());
  }
  bool showContextHelp(IUnknown* /*context*/) override {
    return openThroughPresenter(PresenterRequest::kHelp, "", location_.c_str());
  }
  const char* getHelpLocation() const override { return location_.c_str(); }
  bool isHelpMode() const override { return helpMode_; }
  void setHelpMode(bool on) override { helpMode_ = on; }
  // Without a display nothing is drawn beside the pointer; the shown info
  // is kept so that tests can read it.
  void showHelpInfo(IHelpInfo* info) override {
    // Retained before the old one is released: if the same info is shown again and this holds its
    // last reference, releasing first would destroy it. Null just drops the current info.
    if (info != nullptr) {
      info->retain();
    }
    if (shown_ != nullptr) {
      shown_->release();
    }
    shown_ = info;
  }
  // Returned without an extra reference: a caller that keeps it beyond the next showHelpInfo must
  // retain it.
  IHelpInfo* getShownHelpInfo() const override { return shown_; }

 private:
  std::string location_;
  bool helpMode_ = false;
  IHelpInfo* shown_ = nullptr;
};

}  // namespace

}  // namespace QEL

// Created on first use and never deleted, like the three services below, so the pointer stays
// valid even in static destructors.
QEL_EXPORT QEL::IDesktop* QELGetDesktop() {
  static QEL::Desktop* const desktop = new QEL::Desktop();
  return desktop;
}

QEL_EXPORT QEL::IClipboard* QELGetClipboard() {
  static QEL::Clipboard* const clipboard = new QEL::Clipboard();
  return clipboard;
}

QEL_EXPORT QEL::ISystemShell* QELGetSystemShell() {
  static QEL::SystemShell* const shell = new QEL::SystemShell();
  return shell;
}

QEL_EXPORT QEL::IHelpManager* QELGetHelpManager() {
  static QEL::HelpManager* const help = new QEL::HelpManager();
  return help;
}
