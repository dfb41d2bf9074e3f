// RootComponent: the one root of the component tree, named "root". It holds
// the application's identity, the loaded theme and the quit and restart
// requests, and it is started and stopped by the registry's hooks.
#pragma once

#include "app/components/component.h"

namespace QEL {

class IAttributeList;
class IStringTable;
class Url;

struct ApplicationIdentity {
  String shortId;
  String title;  // the root's title, or "root" when it has none
  String version;
  String company;
};

class IApplicationIdentity : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x483F5B4B, 0xEB8E, 0x4E50, 0xB5E1, 0x294BC222782C);

  virtual void getIdentity(ApplicationIdentity& identity) const = 0;  // 3

 protected:
  ~IApplicationIdentity() = default;
};

class RootComponent : public Component, public IApplicationIdentity {
  QEL_DECLARE_CLASS(RootComponent)
 public:
  // The root; the first call makes it. It goes at process exit.
  static RootComponent& instance();

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  ITheme* getTheme() const override { return theme; }

  void getIdentity(ApplicationIdentity& identity) const override;

  // Loads the theme from the first location that exists: the given one, a
  // theme folder beside the executable, a theme file beside it, else the
  // module's resource "default" (see chooseThemeLocation). second (may be
  // null) takes precedence over it. True when the theme manager loaded it.
  bool loadTheme(const Url& location, const Url* second);
  // Writes APPNAME, APPCOMPANY, APPVERSION and QELNAME as strings.
  void collectTextVariables(IAttributeList& variables) const;

  const MutableCString& getShortId() const { return shortId; }
  void setShortId(const MutableCString& id) { shortId = id; }
  const MutableCString& getPackageId() const { return packageId; }
  void setPackageId(const MutableCString& id) { packageId = id; }
  const String& getCompany() const { return company; }
  void setCompany(const String& text) { company = text; }
  const String& getVersion() const { return version; }
  void setVersion(const String& text) { version = text; }

  bool isQuitRequested() const { return quitRequested; }
  void requestQuit() { quitRequested = true; }
  bool isRestartRequested() const { return restartRequested; }
  void requestRestart() { restartRequested = true; }

  // The application's string table, handed to the theme manager (not retained).
  void setStringTable(IStringTable* table) { stringTable = table; }

  // What the registry's hooks do: start the tree with the root's script
  // interface as context (true on 0), and stop it, tell the observers
  // "destroyed" and drop the children.
  static bool startTree();
  static void stopTree();

  RootComponent();

 protected:
  ~RootComponent() override;

 private:
  friend struct RootHolder;

  MutableCString shortId;
  MutableCString packageId;
  String company;
  String version;
  bool quitRequested = false;
  bool restartRequested = false;
  ITheme* theme = nullptr;
  IStringTable* stringTable = nullptr;
};

// Chooses the theme location: given (when not empty and it exists), else the
// folder "<executable name>.<extension>" beside the executable, else the
// executable's path with its extension replaced, else the module resource
// "default.<extension>" (not tested for existence).
void chooseThemeLocation(Url& chosen, const Url& given, const Url& executable, const String& extension);

// The location of the running executable.
bool getExecutableLocation(Url& location);

}  // namespace QEL
