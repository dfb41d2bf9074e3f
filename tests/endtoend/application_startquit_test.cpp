// One whole run of an application on the headless presenter: the init
// hooks by priority, the start-up and the components' initialisation, the
// settings read, the main window shown, File/Quit chosen from the menu bar,
// the components asked and terminated, the settings written, the terminate
// hooks from the highest priority down and the exit objects released.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/tests/componenttesting.h"
#include "endtoendtesting.h"
#include "foundation/messaging/message.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/settings/xmlsettings.h"
#include "foundation/storage/attributes.h"
#include "qel/menus.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"
#include "qel/theme.h"
#include "testsupport/held.h"

namespace QEL {
namespace {

using ComponentTesting::Log;
using ComponentTesting::RecordingComponent;
using ComponentTesting::textOf;
using TestSupport::Held;

Log runLog;

// Chooses a menu item when its posted message arrives, as a click would.
class MenuClick final : public IObserver {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void notify(ISubject*, IMessage*) override {
    runLog.push_back("click File/Quit");
    if (menu != nullptr) {
      menu->runItem(index, false);
    }
  }
  IMenu* menu = nullptr;
  int index = -1;
};

class GearApplication : public Application {
 public:
  explicit GearApplication(const Url& themeLocation)
      : Application("e2eapp", String("Corvel"), String("E2E App"), "com.corvel.e2e", String("1.0.0")),
        theme(themeLocation) {}

  bool startup() override {
    runLog.push_back("startup");
    if (!Application::startup()) {
      return false;
    }
    return RootComponent::instance().loadTheme(theme, nullptr);
  }

  void onUIInitialized() override {
    runLog.push_back("ui initialized");
    window = getTheme()->createView("MainWindow", static_cast<IScriptObject*>(this), nullptr);
    if (window != nullptr) {
      QELGetWindowManager()->openWindow(window, 0);
    }
    menuBar = createMenuBar();
    if (menuBar == nullptr) {
      return;
    }
    QELGetWindowManager()->setMenuBar(menuBar);
    // The string table knows the application's text variables.
    if (IMenu* appMenu = menuBar->findMenu(kApplicationMenu)) {
      appMenuTitle = appMenu->getTitle();
    }
    IMenu* file = menuBar->findMenu("File");
    MenuItemRecord item;
    for (int i = 0; file != nullptr && file->getItem(item, i); ++i) {
      if (item.kind == MenuItemRecord::kCommand && std::strcmp(item.name, "Quit") == 0) {
        click.menu = file;
        click.index = i;
      }
    }
    Settings::instance()->getAttributes(String("E2E"))->setString("lastRun", "quit by menu");
    QELGetSignalHandler()->post(&click, (new Message("click"))->asMessage(), 0);
  }

  void onQuit() override { runLog.push_back("on quit"); }

  // The window and the menu bar hold the application as their controller
  // and extension: they go before it.
  bool shutdown() override {
    runLog.push_back("shutdown");
    if (window != nullptr) {
      QELGetWindowManager()->closeWindow(window);
      window->release();
      window = nullptr;
    }
    if (menuBar != nullptr) {
      QELGetWindowManager()->setMenuBar(nullptr);
      menuBar->release();
      menuBar = nullptr;
    }
    return Application::shutdown();
  }

  ~GearApplication() override {
    QELGetSignalHandler()->forgetObserver(&click);
    runLog.push_back("application destroyed");
  }

  std::string appMenuTitle;

 private:
  Url theme;
  IView* window = nullptr;
  IMenuBar* menuBar = nullptr;
  MenuClick click;
};

// An object the registry releases at the end of the program.
class ExitObject final : public RefCountedObject<IUnknown> {
 public:
  explicit ExitObject(const char* text) : name(text) {}
  ~ExitObject() override { runLog.push_back(std::string("released ") + name); }

 private:
  const char* name;
};

InitHook earlyInit;
InitHook lateInit;
TerminateHook highTerminate;
TerminateHook lowTerminate;

// The settings file the application reads: written before the start.
void seedSettings() {
  Held<XmlSettings> seed(new XmlSettings(String("E2E App")));
  seed->setFolderNames(String(), String());
  seed->getAttributes(String("E2E"))->setString("greeting", "hello");
  ASSERT_TRUE(seed->flush());
}

std::string storedSetting(const char* name) {
  Held<XmlSettings> reader(new XmlSettings(String("E2E App")));
  if (!reader->restore()) {
    return "<unreadable>";
  }
  String text;
  return reader->getAttributes(String("E2E"))->getString(name, text) ? textOf(text) : "<unset>";
}

TEST(ApplicationEndToEnd, StartsShowsItsWindowAndQuitsThroughFileQuit) {
  EndToEnd::Installation installation;
  seedSettings();
  runLog.clear();

  RuntimeRegistry& registry = RuntimeRegistry::instance();
  registry.addInitializer(lateInit, [] { runLog.push_back("hook 950"); return true; }, "LateTest", 950);
  registry.addInitializer(earlyInit, [] { runLog.push_back("hook 100"); return true; }, "EarlyTest", 100);
  registry.addTerminator(lowTerminate, [] { runLog.push_back("terminate 100"); }, 100);
  registry.addTerminator(highTerminate, [] { runLog.push_back("terminate 950"); }, 950);
  registry.addObject(new ExitObject("first"), true);
  registry.addObject(new ExitObject("second"), true);

  // What the program entry does: the application, its page, the commands.
  auto* application = new GearApplication(installation.theme());
  auto* page = new RecordingComponent("page", runLog);
  application->addChild(page);
  application->loadCommands();
  EXPECT_EQ(textOf(Settings::instance()->getAttributes(String("E2E"))->getString("greeting")), "hello");

  ASSERT_TRUE(registry.runInitializers());
  const int exitCode = QELGetGUI()->runEventLoop();
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(RootComponent::instance().isQuitRequested());
  EXPECT_FALSE(RootComponent::instance().isRestartRequested());

  // The main window was shown through the presenter.
  bool windowShown = false;
  PresenterRecord record;
  for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
    windowShown = windowShown || (record.kind == PresenterRequest::kWindow && std::strcmp(record.name, "MainWindow") == 0);
  }
  EXPECT_TRUE(windowShown);
  EXPECT_EQ(QELGetHeadlessPresenter()->countOpenWindows(), 1);
  EXPECT_EQ(application->appMenuTitle, "E2E App");

  registry.terminate();
  EXPECT_EQ(QELGetHeadlessPresenter()->countOpenWindows(), 0);
  // Read back while the class records are there to read with.
  EXPECT_EQ(storedSetting("greeting"), "hello");
  EXPECT_EQ(storedSetting("lastRun"), "quit by menu");
  RuntimeRegistry::teardown();

  const Log expected = {
      "hook 100",      "startup",       "init page",      "hook 950",
      "ui initialized", "click File/Quit", "can page",     "on quit",
      "terminate 950", "term page",     "shutdown",       "application destroyed",
      "terminate 100", "released second", "released first",
  };
  EXPECT_EQ(runLog, expected);
  EXPECT_EQ(Application::getApplication(), nullptr);
}

}  // namespace
}  // namespace QEL
