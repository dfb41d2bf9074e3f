// CommandOption: the base of the keyboard option pages. It offers the key
// mapping schemes (the built-in commands first, then those the scheme list
// names whose files exist) in its "scheme" parameter and the current
// language in "language".
#pragma once

#include "app/options/useroption.h"
#include "foundation/messaging/signalsink.h"

namespace QEL {

class IListParameter;
class IMenu;
class IParameter;
class Url;
class UrlWithTitle;

class CommandOption : public UserOption {
  QEL_DECLARE_CLASS(CommandOption)
 public:
  static constexpr int kSchemeTag = 100;
  static constexpr int kLanguageTag = 101;

  explicit CommandOption(const String& name = String());
  // The copy listens to the locales on its own.
  CommandOption(const CommandOption& other);

  Object* clone() const override { return new CommandOption(*this); }

  // 27: lets a page add entries to the menu of the scheme parameter.
  virtual void extendMenu(IMenu*) {}

  // "InputLanguageChanged", "extendMenu" of the scheme parameter, and
  // "changed" of the parameters.
  void notify(ISubject* subject, IMessage* message) override;

  IParameter* getSchemeParameter() const;
  IListParameter* getSchemeList() const;
  // The offered scheme at the index, or null.
  UrlWithTitle* getSchemeAt(int index) const;
  int getSelectedScheme() const;

  // The location of an application resource: "resource:///<path>", or the
  // path inside the folder set here (for programs whose resources are files).
  static Url resourceLocation(const String& path);
  static void setResourceFolder(const Url* folder);

 protected:
  ~CommandOption() override = default;

 private:
  void fillSchemes();
  void readLanguage();

  SignalSink localeSink;
};

}  // namespace QEL
