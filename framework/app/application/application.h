// Application: the base class of the one application object of the
// process. It becomes the first child of the root, carries the
// application's identity into the root, the settings and the system, loads
// the user settings, the string table and the command table, runs start-up
// and shut-down around the component tree, answers the built-in commands
// of "File", "Help", "Application" and "Navigation", quits, restarts on
// request, shows the about box and the licence notices and builds the menu
// bar.
#pragma once

#include "app/commands/commandtable.h"
#include "app/components/component.h"
#include "foundation/messaging/signalsink.h"
#include "qel/menus.h"

namespace QEL {

class ApplicationSpecifics;
class IAttributeList;
class Settings;
class DebugMenuComponent;
class IStringTable;
class ITheme;
class Url;

// How the program entry and the GUI library drive the application.
class IApplication : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x108DB946, 0xA7DC, 0x4ED4, 0x8AA3, 0xEB09BFB5A497);

  virtual const MutableCString& getShortId() const = 0;    // 3: the root's
  virtual String getApplicationTitle() const = 0;          // 4: the title, or the name without one
  virtual const MutableCString& getPackageId() const = 0;  // 5: the root's
  virtual ITheme* getApplicationTheme() const = 0;         // 6
  // 7: a new menu bar (one reference) from "menubar.xml", or null.
  virtual IMenuBar* createMenuBar() = 0;
  // 8: the program's arguments (UTF-8); the first after the program name
  // is opened as a document.
  virtual void openCommandLine(int count, const char* const* arguments) = 0;
  virtual bool openDocument(const Url& location) = 0;  // 9
  virtual IUnknown* reserved10() = 0;                  // 10: null
  // 11: true when the quit started (or the desktop took it over, or the
  // GUI is ending already); false when a component refused.
  virtual bool quit() = 0;
  virtual bool isQuitting() const = 0;  // 12: the root's quit request

 protected:
  ~IApplication() = default;
};

// Opens documents for the application (the program installs one).
class IDocumentHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x6D2E41A8, 0x0B57, 0x4C93, 0x9E26, 0x3F81A5C07B14);

  virtual bool openDocument(const Url& location) = 0;  // 3

 protected:
  ~IDocumentHandler() = default;
};

// Told the outcome of a "RequestQuit": 0 at once, then the result of quit.
class IResultReceiver : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xBC561730, 0x096D, 0x4FB9, 0xB6C1, 0xF152A98EEE7C);

  virtual void setResult(const Variant& value) = 0;  // 3

 protected:
  ~IResultReceiver() = default;
};

class Application : public Component, public IApplication, public IMenuExtension {
  QEL_DECLARE_CLASS(Application)
 public:
  static constexpr const char* kApplicationMenu = "applicationMenu";

  // The root takes the application as its child (and its reference).
  Application(const char* shortId = "", const String& company = String(), const String& title = String(),
              const char* packageId = "", const String& version = String());
  // Copies singleInstance and website; the copy makes its own platform and
  // debug-menu children and is no child of the root.
  Application(const Application& other);

  // The application that exists now, or null.
  static Application* getApplication();

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }
  Object* clone() const override { return new Application(*this); }

  // Settings, string table and command table; called once by the program
  // entry before the framework starts.
  virtual void loadCommands();
  // Logs the welcome, registers the static commands, reads the plug-in list.
  virtual bool startup();
  virtual void onUIInitialized() {}
  virtual void onQuit() {}
  // Flushes the user settings (a failed save is shown to the user, once)
  // and hands the clipboard to the desktop.
  virtual bool shutdown();
  // The about box, one at a time, without blocking.
  virtual void showAbout();
  virtual void onRequestRestart(IMessage& message);
  virtual void requestQuit(IMessage& message);

  // The handlers of the command table. A check-only request answers true
  // without acting (Navigation/Back always answers false).
  virtual bool onQuitCommand(const CommandMsg& msg);
  virtual bool onAboutCommand(const CommandMsg& msg);
  virtual bool onOptionsCommand(const CommandMsg& msg);
  virtual bool onKeyboardShortcutsCommand(const CommandMsg& msg);
  virtual bool onOpenSettingsFolderCommand(const CommandMsg& msg);
  virtual bool onShowShortcutsCommand(const CommandMsg& msg);
  virtual bool onWebsiteCommand(const CommandMsg& msg);
  virtual bool onHelpCommand(const CommandMsg& msg);
  virtual bool onBackCommand(const CommandMsg& msg);
  // APPNAME, APPCOMPANY, APPVERSION and QELNAME.
  virtual void getTextVariables(IAttributeList& variables);

  // The about form's two texts ("appNameAndVersion", "appAdditionalVersion").
  void setAboutVersionText(const String& nameAndVersion, const String& additional);
  // Fills "licenseText" with the non-empty files of the folders (none
  // given: the deployment's "license" folder) that match the pattern ("" for
  // "*.txt"), a blank line between them, in place of what it held. True
  // when one was read.
  bool collectLicenseText(const Url* firstFolder, const Url* secondFolder, const String& pattern);
  // Loads the plug-ins of the folder (empty or missing: the system's
  // plug-in folder) that "pluginfilter.xml" passes; true when one loaded.
  bool scanPlugIns(const Url& folder);
  // The plug-ins that "qelplugins.xml" names, from the system's plug-in folder.
  bool loadPlugInList();

  // IComponentLifecycle: startup before the children; shutdown after them.
  tresult initialize(IUnknown* context) override;
  tresult terminate() override;
  // "File", "Help", "Application" and "Navigation", or any when there are children.
  bool checkCommandCategory(const CommandMsg& msg) override;
  // The table first (first matching row only), then the children.
  bool interpretCommand(const CommandMsg& msg) override;
  // "uiInitialized" and "extendMenu".
  void notify(ISubject* subject, IMessage* message) override;
  // "Configuration": the configuration registry.
  bool getProperty(Variant& value, const MutableCString& name) const override;
  // "UserOption.<page>": that option page; otherwise the children.
  IObjectNode* findChild(const String& name) const override;

  // IApplication
  const MutableCString& getShortId() const override;
  String getApplicationTitle() const override { return getTitleOrName(); }
  const MutableCString& getPackageId() const override;
  ITheme* getApplicationTheme() const override { return getTheme(); }
  IMenuBar* createMenuBar() override;
  void openCommandLine(int count, const char* const* arguments) override;
  bool openDocument(const Url& location) override;
  IUnknown* reserved10() override { return nullptr; }
  bool quit() override;
  bool isQuitting() const override;

  // IMenuExtension: "applicationMenu" takes the items of "appmenu.xml".
  void extendMenu(IMenu* menu, const char* name) override;

  bool isSingleInstance() const { return singleInstance; }
  void setSingleInstance(bool state) { singleInstance = state; }
  const String& getWebsite() const { return website; }
  void setWebsite(const String& address) { website = address; }
  ApplicationSpecifics* getPlatformSpecifics() const { return platformSpecifics; }
  DebugMenuComponent* getDebugMenu() const { return debugMenu; }
  bool isAboutShown() const;

  // Not retained; null: none (openDocument then answers false).
  void setDocumentHandler(IDocumentHandler* handler) { documentHandler = handler; }

  // The application's resources: "resource:///<name>", or the file of that
  // name in the folder set here (null: back to the resources).
  static Url resourceLocation(const String& name);
  static void setResourceFolder(const Url* folder);

  static const CommandTableRow<Application>* getCommandTable();

  IApplication* asApplication() { return this; }

 protected:
  ~Application() override;

  // quit(), with restart asking first that the program start again once
  // the loop has ended (a refused quit takes that back).
  bool quitApplication(bool restart);

 private:
  void reportUnsavedSettings(Settings& settings);
  void saveSettingsAtQuit();
  void tellUnreadSettings();
  void connectSignals();
  void makeChildren();
  void onRestartAnswer(int answer);
  void requestRestartSlot(IMessage& message) { onRequestRestart(message); }
  void requestQuitSlot(IMessage& message) { requestQuit(message); }

  bool singleInstance = true;
  String website;
  ApplicationSpecifics* platformSpecifics = nullptr;
  DebugMenuComponent* debugMenu = nullptr;
  IDocumentHandler* documentHandler = nullptr;
  IStringTable* stringTable = nullptr;
  bool settingsListenerAdded = false;
  bool unsavedSettingsReported = false;
  SignalSink guiSink;

  friend class RestartAnswer;
};

}  // namespace QEL
