// The application object: identity handed to the root and the system, the
// command walk of its table, the steps of quitting that stop before the
// loop ends, the licence notices, the menu bar and the command line.
// (Quitting and restarting for real end the process's loop and leave the
// root's requests set: the start-and-quit tests run in their own program.)
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/application/application.h"
#include "app/components/rootcomponent.h"
#include "app/debug/debugmenucomponent.h"
#include "app/debug/scriptingmanager.h"
#include "app/options/useroption.h"
#include "app/options/useroptionmanager.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "app/tests/componenttesting.h"
#include "foundation/messaging/message.h"
#include "foundation/urls/url.h"
#include "qel/gui.h"
#include "qel/objecttable.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "qel/theme.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using ComponentTesting::Log;
using ComponentTesting::RecordingComponent;
using ComponentTesting::textOf;
using TestSupport::TemporaryFolder;

// Records the help requests it is handed and the documents it opens.
class TestApplication : public Application {
 public:
  // Fixed identity values that the identity test compares against, so change them in both places.
  TestApplication() : Application("apptest", String("Corvel"), String("App Test"), "com.corvel.apptest", String("1.2.3")) {}

  // Reaches the restart path directly, so that a test need not send a command for it.
  bool restart() { return quitApplication(true); }
  // Goes into the same log as the help requests and the scripting calls, which lets a test check
  // their order.
  void onQuit() override { log.push_back("on quit"); }

  bool onHelpCommand(const CommandMsg& msg) override {
    log.push_back(std::string("help ") + msg.nameText());
    return true;
  }
  Log log;
};

// Takes the place of the real document handler and notes each location as text instead of opening
// it.
class RecordingDocuments final : public IDocumentHandler {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // A constant count: the object lives on the test's stack, so no release may ever delete it.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  bool openDocument(const Url& location) override {
    String text;
    location.getUrl(text, false);
    opened.push_back(textOf(text));
    return true;
  }
  std::vector<std::string> opened;
};

class ApplicationTest : public ::testing::Test {
 protected:
  // The presenter is shared by all tests, so what an earlier one left there is cleared before the
  // application is made.
  void SetUp() override {
    QELGetHeadlessPresenter()->clear();
    application = new TestApplication;
  }
  void TearDown() override {
    // The application sits under the root as a child, so it is taken out there before the fixture
    // gives up its own reference.
    RootComponent::instance().removeChild(application);
    application->release();
    // The resource folder and the GUI's quitting state outlive the application object. Without
    // these resets a test that quits or sets a folder would change the ones after it.
    Application::setResourceFolder(nullptr);
    QELGetGUI()->reset();
    QELGetHeadlessPresenter()->clear();
  }

  // Returns what interpretCommand answers, that is, whether the command was handled. With
  // kCheckOnly in the flags the question is only whether it would be.
  bool command(const char* category, const char* name, uint32_t flags = 0) {
    CommandMsg msg;
    msg.category = category;
    msg.name = name;
    msg.flags = flags;
    return application->interpretCommand(msg);
  }
  // A child that takes the category's commands and logs them.
  RecordingComponent* addChild(const char* category, Log& log) {
    // The tests do not release the child themselves; they hand it to the application and keep the
    // pointer only to change its settings.
    auto* child = new RecordingComponent("child", log);
    child->category = category;
    application->addChild(child);
    return child;
  }

  TestApplication* application = nullptr;
};

TEST_F(ApplicationTest, IdentityReachesTheRootAndTheObjectTable) {
  RootComponent& root = RootComponent::instance();
  // Making the object is enough: the fixture has registered nothing itself, yet the application is
  // found as the current one and as the root's first child.
  EXPECT_EQ(Application::getApplication(), application);
  EXPECT_EQ(root.getChildComponent(0), application);
  EXPECT_STREQ(application->getShortId().str(), "apptest");
  EXPECT_STREQ(application->getPackageId().str(), "com.corvel.apptest");
  EXPECT_EQ(textOf(application->getApplicationTitle()), "App Test");
  EXPECT_EQ(textOf(root.getCompany()), "Corvel");
  // The table's entry under the short name is the root component, not the application object.
  EXPECT_EQ(QELGetObjectTable()->getObjectByName("apptest"), static_cast<IScriptObject*>(&root));
  // The platform and the debug menu are its children.
  EXPECT_NE(application->getPlatformSpecifics(), nullptr);
  EXPECT_NE(application->getDebugMenu(), nullptr);
  EXPECT_TRUE(application->isSingleInstance());
  EXPECT_FALSE(application->isQuitting());
}

TEST_F(ApplicationTest, CommandWalkTakesTheFirstMatchingRowThenTheChildren) {
  // Check-only: answered without acting; Back is never handled.
  EXPECT_TRUE(command("File", "Quit", CommandMsg::kCheckOnly));
  // Shows that the check-only question had no effect on the loop.
  EXPECT_FALSE(QELGetGUI()->isQuitting(0));
  EXPECT_FALSE(command("Navigation", "Back", CommandMsg::kCheckOnly));
  EXPECT_FALSE(command("Navigation", "Back"));
  // The derived class's handler is the one called.
  EXPECT_TRUE(command("Help", "Context Help"));
  // Exactly one entry: the refused and the check-only commands above have logged nothing.
  EXPECT_EQ(application->log, (Log{"help Context Help"}));
  // Names must match exactly: "file" is not "File".
  EXPECT_FALSE(command("file", "Quit"));

  // A name without a row goes to the children; the category alone is not enough.
  CommandMsg tutorial;
  tutorial.category = "Help";
  tutorial.name = "Tutorial";
  // Asked before any child exists, so the answer comes from the application's own rows.
  EXPECT_TRUE(application->checkCommandCategory(tutorial));
  Log childLog;
  RecordingComponent* child = addChild("Help", childLog);
  // The same command is sent twice, first to a child that refuses and then to one that accepts, so
  // the result must come from the child.
  child->handles = false;
  EXPECT_FALSE(command("Help", "Tutorial"));
  child->handles = true;
  EXPECT_TRUE(command("Help", "Tutorial"));
  // Two entries, because the child logs the call it refuses as well as the one it takes.
  EXPECT_EQ(childLog, (Log{"child runs Tutorial", "child runs Tutorial"}));

  CommandMsg other;
  other.category = "Device";
  EXPECT_TRUE(application->checkCommandCategory(other));  // it has children
}

TEST_F(ApplicationTest, QuitStopsWhereTheGuiOrTheDesktopOrAComponentSaysSo) {
  Log log;
  RecordingComponent* child = addChild("None", log);

  // The GUI is ending already: nothing more to do.
  QELGetGUI()->quit(0);
  // True means that the quit is under way or taken care of. The empty log shows that the child was
  // not asked.
  EXPECT_TRUE(application->quit());
  EXPECT_TRUE(log.empty());
  QELGetGUI()->reset();

  // The desktop carries the quit out itself.
  QELGetHeadlessPresenter()->setDesktopTakesCommands(true);
  EXPECT_TRUE(application->quit());
  EXPECT_TRUE(log.empty());
  QELGetHeadlessPresenter()->setDesktopTakesCommands(false);

  // A component refuses: no request is left behind and the loop goes on.
  child->mayTerminate = false;
  EXPECT_FALSE(application->quit());
  // The child was asked once, and only in this third case.
  EXPECT_EQ(log, (Log{"can child"}));
  EXPECT_FALSE(RootComponent::instance().isQuitRequested());
  EXPECT_FALSE(RootComponent::instance().isRestartRequested());
  EXPECT_FALSE(QELGetGUI()->isQuitting(0));
}

// Refuses to end, and notes what the root said while it was asked.
class ReluctantComponent final : public Component {
 public:
  ReluctantComponent() : Component(String("reluctant")) {}
  // Notes the root's two requests as they stand at the moment of asking: "quit", "quit restart",
  // or "-" in place of "quit" when no quit is requested.
  bool canTerminate() override {
    const RootComponent& root = RootComponent::instance();
    seen.push_back(std::string(root.isQuitRequested() ? "quit" : "-") + (root.isRestartRequested() ? " restart" : ""));
    return false;
  }
  std::vector<std::string> seen;
};

TEST_F(ApplicationTest, ComponentsAreAskedDuringTheQuitAndARefusalTakesBackBothRequests) {
  auto* reluctant = new ReluctantComponent;
  application->addChild(reluctant);
  EXPECT_FALSE(application->quit());
  EXPECT_FALSE(application->restart());
  // A plain quit sets one request and a restart sets both, and each is set before the components
  // are asked. The checks below then show that the refusal has cleared them again.
  EXPECT_EQ(reluctant->seen, (std::vector<std::string>{"quit", "quit restart"}));
  EXPECT_FALSE(RootComponent::instance().isQuitRequested());
  EXPECT_FALSE(RootComponent::instance().isRestartRequested());
  EXPECT_FALSE(QELGetGUI()->isQuitting(0));
}

class RecordingScripting final : public IScriptingManager {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  // Writes into the application's log rather than one of its own, so that the order relative to
  // "on quit" can be checked. The number is the argument passed in.
  void collectGarbage(int full) override { application->log.push_back("scripting " + std::to_string(full)); }
  void dumpContext() override {}
  // Must be set before the quit, as collectGarbage uses it without a check.
  TestApplication* application = nullptr;
};

TEST_F(ApplicationTest, AnAgreedQuitTellsTheApplicationWindsDownScriptingAndEndsTheLoop) {
  RecordingScripting scripting;
  scripting.application = application;
  setScriptingManager(&scripting);
  EXPECT_TRUE(application->quit());
  // Takes the manager out again before the local object goes out of scope, as it was handed over
  // by plain pointer.
  setScriptingManager(nullptr);
  // The order matters here: the application hears of the quit first, and scripting is collected
  // with the argument 1 after that.
  EXPECT_EQ(application->log, (Log{"on quit", "scripting 1"}));
  EXPECT_TRUE(RootComponent::instance().isQuitRequested());
  EXPECT_FALSE(RootComponent::instance().isRestartRequested());
  EXPECT_TRUE(QELGetGUI()->isQuitting(0));
  // The loop has ended: asking again changes nothing.
  EXPECT_TRUE(application->quit());
  // Still two entries, so the second quit neither called onQuit again nor collected again.
  EXPECT_EQ(application->log.size(), 2u);
  // The root outlives this test, and the fixture does not clear its request.
  RootComponent::instance().setQuitRequested(false);
}

// Runs a function when a post reaches it.
class FunctionObserver final : public IObserver {
 public:
  explicit FunctionObserver(std::function<void()> action) : action_(std::move(action)) {}
  // Withdraws the observer before it is destroyed, since a post names it by plain pointer only.
  ~FunctionObserver() { QELGetSignalHandler()->forgetObserver(this); }
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void notify(ISubject*, IMessage*) override { action_(); }

 private:
  std::function<void()> action_;
};

// File/Quit while a dialog's modal run is open quits for real: the modal
// runs end (cancelled) and so does the loop; a component that refuses keeps
// the dialog open and the program running.
TEST_F(ApplicationTest, FileQuitInsideAModalRunEndsTheModalRunsAndQuitsOrNothing) {
  Log childLog;
  RecordingComponent* child = addChild("None", childLog);
  IGUI* gui = QELGetGUI();
  int64_t token = 0;
  bool handled = false;
  bool endedByQuit = false;
  // Runs inside the modal loop, when the post arrives. The captures are by reference, so it reads
  // token as it is then and leaves its findings where the test can see them.
  FunctionObserver asker([&] {
    handled = command("File", "Quit");
    endedByQuit = gui->isQuitting(IGUI::kLoopEnding);
    // Ends the dialog only if the quit did not. Without this the refused round would leave
    // runModal waiting.
    if (!endedByQuit) {
      gui->endModal(token, 1);  // the dialog's own end
    }
  });

  child->mayTerminate = false;
  // Posted before runModal, which blocks until the modal run ends; nothing after that call could
  // trigger the quit.
  post(&asker, 0, MutableCString("quit"));
  // The 1 is the code the observer passed to endModal, so the dialog ended by its own doing.
  EXPECT_EQ(gui->runModal(token), 1) << "a refused quit leaves the dialog to its owner";
  // A refused quit still counts as a handled command.
  EXPECT_TRUE(handled);
  EXPECT_FALSE(endedByQuit);
  EXPECT_TRUE(application->log.empty());
  EXPECT_FALSE(RootComponent::instance().isQuitRequested());

  child->mayTerminate = true;
  post(&asker, 0, MutableCString("quit"));
  // In this round the observer does not call endModal, so the cancelled result can come only from
  // the quit.
  EXPECT_EQ(gui->runModal(token), IGUI::kModalCanceled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(endedByQuit);
  EXPECT_EQ(application->log, Log{"on quit"});
  EXPECT_TRUE(RootComponent::instance().isQuitRequested());
  // Once the loop is ending, a further pass reports that there is no more to run.
  EXPECT_FALSE(gui->runPass(0));
  // Cleared by hand, because the root keeps the request beyond this test.
  RootComponent::instance().setQuitRequested(false);
}

TEST_F(ApplicationTest, TheApplicationUnloadsTheThemeItLeaves) {
  TemporaryFolder folder;
  std::filesystem::create_directories(folder / "app.theme");
  // The smallest theme that loads here: a folder with a theme.xml that does no more than name it.
  std::ofstream(folder / "app.theme/theme.xml") << R"(<Theme name="apptheme"/>)";
  Url location;
  location.fromPosixPath((folder / "app.theme").c_str(), IUrlBase::kFolder);
  ASSERT_TRUE(RootComponent::instance().loadTheme(location, nullptr));
  ITheme* loaded = RootComponent::instance().getTheme();
  ASSERT_NE(loaded, nullptr);
  // Establishes the starting point: the loaded theme is also the manager's current one, so the
  // checks at the end show a real change.
  EXPECT_EQ(QELGetThemeManager()->getCurrentTheme(), loaded);

  // Removing the child and releasing the fixture's reference lets the application go, and its
  // theme with it.
  RootComponent::instance().removeChild(application);
  application->release();
  application = new TestApplication;  // for the fixture to let go
  EXPECT_EQ(RootComponent::instance().getTheme(), nullptr);
  // From here on the old pointer serves for comparison only and must not be dereferenced.
  EXPECT_NE(QELGetThemeManager()->getCurrentTheme(), loaded);
}

// Turns a POSIX path into a location marked as a folder, the kind that the licence and menu bar
// tests pass on.
Url folderUrl(const std::string& path) {
  Url url;
  url.fromPosixPath(path.c_str(), IUrlBase::kFolder);
  return url;
}

TEST_F(ApplicationTest, LicenceTextJoinsTheNonEmptyNoticesInListingOrder) {
  TemporaryFolder folder;
  std::filesystem::create_directories(folder / "first");
  std::filesystem::create_directories(folder / "second");
  // Written before a-3rd.txt on purpose: the expected text has Alpha first, so the order comes
  // from the listing and not from creation.
  std::ofstream(folder / "first/b-3rd.txt") << "Beta";
  std::ofstream(folder / "first/a-3rd.txt") << "Alpha";
  // An empty notice must leave no trace, not even an extra separator.
  std::ofstream(folder / "first/c-3rd.txt") << "";
  // Does not match the pattern "*3rd*.txt", so "Own" must not appear in the result.
  std::ofstream(folder / "first/own.txt") << "Own";
  std::ofstream(folder / "second/z-3rd.txt") << "Zeta";
  const Url first = folderUrl(folder / "first");
  const Url second = folderUrl(folder / "second");

  EXPECT_TRUE(application->collectLicenseText(&first, &second, String("*3rd*.txt")));
  IParameter* license = application->getParameters().findParameter("licenseText");
  ASSERT_NE(license, nullptr);
  String text;
  license->toString(text);
  // Three line breaks stand between notices and one follows the last. Both files of the first
  // folder come before the one of the second.
  EXPECT_EQ(textOf(text), "Alpha\n\n\nBeta\n\n\nZeta\n");
  EXPECT_TRUE(license->getState(IParameter::readOnly));

  // Collecting again gives the same text, not the notices twice.
  EXPECT_TRUE(application->collectLicenseText(&first, &second, String("*3rd*.txt")));
  license->toString(text);
  EXPECT_EQ(textOf(text), "Alpha\n\n\nBeta\n\n\nZeta\n");

  // This folder was never created, so there is nothing to collect and the answer is false.
  const Url empty = folderUrl(folder / "nothing");
  EXPECT_FALSE(application->collectLicenseText(&empty, nullptr, String("*.txt")));
}

TEST_F(ApplicationTest, MenuBarFromTheResourcesWithTheApplicationMenuExtended) {
  TemporaryFolder resources;
  const Url folder = folderUrl(resources.path());
  // Set for the whole class rather than for this object, which is why the fixture sets it back to
  // null.
  Application::setResourceFolder(&folder);
  // A missing menubar.xml gives null instead of an empty bar.
  EXPECT_EQ(application->createMenuBar(), nullptr);  // no menubar.xml

  std::ofstream(resources / "menubar.xml") << R"(<MenuBar>
    <Menu name="File" title="File">
      <Menu name="applicationMenu" title="$APPNAME"/>
      <MenuItem title="Quit" category="File" command="Quit"/>
    </Menu>
  </MenuBar>)";
  // Supplies the items for the menu that menubar.xml declares empty.
  std::ofstream(resources / "appmenu.xml") << R"(<Menu>
    <MenuItem title="About" category="Help" command="About"/>
    <MenuItem title="Options" category="Application" command="Options"/>
  </Menu>)";
  IMenuBar* menuBar = application->createMenuBar();
  ASSERT_NE(menuBar, nullptr);
  IMenu* appMenu = menuBar->findMenu(Application::kApplicationMenu);
  ASSERT_NE(appMenu, nullptr);
  // Both items must come from appmenu.xml, as the bar's own description gives this menu none.
  ASSERT_EQ(appMenu->countItems(), 2);
  MenuItemRecord item;
  // Indexes count from 0, so 1 is the second item and the order of the file is kept.
  ASSERT_TRUE(appMenu->getItem(item, 1));
  EXPECT_STREQ(item.name, "Options");
  // The test owns the bar that createMenuBar returned and gives it back here.
  menuBar->release();
}

TEST_F(ApplicationTest, CommandLineOpensTheFirstArgumentAsUrlOrPath) {
  RecordingDocuments documents;
  application->setDocumentHandler(&documents);
  const char* onlyProgram[] = {"Gearbay"};
  // The first entry is the program's own name, so with a count of 1 there is nothing to open.
  application->openCommandLine(1, onlyProgram);
  // Only the argument right after the program name is opened; the third entry must have no effect.
  const char* withUrl[] = {"Gearbay", "https://example.com/preset.json", "ignored"};
  application->openCommandLine(3, withUrl);
  const char* withPath[] = {"Gearbay", "/tmp/bank one.syx"};
  application->openCommandLine(2, withPath);
  // Three calls but two documents, which confirms that the first call opened nothing.
  ASSERT_EQ(documents.opened.size(), 2u);
  EXPECT_EQ(documents.opened[0], "https://example.com/preset.json");
  EXPECT_NE(documents.opened[1].find("bank one.syx"), std::string::npos);
  // rfind with position 0 can match only at the start, so this checks that the plain path was
  // turned into a file location.
  EXPECT_EQ(documents.opened[1].rfind("file:", 0), 0u);
  application->setDocumentHandler(nullptr);
}

TEST_F(ApplicationTest, UserOptionNamesFindTheOptionPage) {
  auto* page = new UserOption(String("AppTestAudio"));
  // The page is added to the option manager and not to the application, so the lookup below must
  // follow the "UserOption." prefix there.
  ASSERT_TRUE(UserOptionManager::instance().getOptions().addChild(page));
  EXPECT_EQ(application->findChild(String("UserOption.AppTestAudio")), page->asNode());
  EXPECT_EQ(application->findChild(String("UserOption.NoSuchPage")), nullptr);
  // Other names are the children's.
  EXPECT_EQ(application->findChild(String("DebugMenu")), application->getDebugMenu()->asNode());
  // The option manager is shared by the whole program. The page is taken out before the test drops
  // its reference, so no later test finds it.
  UserOptionManager::instance().getOptions().removeChild(page);
  page->release();
}

TEST_F(ApplicationTest, ConfigurationPropertyIsTheRegistry) {
  Variant value;
  EXPECT_TRUE(application->getProperty(value, "Configuration"));
  // The property is handed out as an object rather than as a text or a number.
  EXPECT_EQ(value.valueType(), VariantRecord::kObject);
}

}  // namespace
}  // namespace QEL
