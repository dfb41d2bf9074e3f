// The module's start and stop: the framework libraries in order and back, the
// application and its page before the hooks, the first argument opened after
// them, one instance per user with the command line handed over, and a
// restart that starts the program with "/restart" once the lock is free.
// Each run tears the process registry down, so it runs in a child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application/application.h"
#include "app/components/rootcomponent.h"
#include "devicelist/gbxdevicelist.h"
#include "foundation/object/object.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/text/string.h"
#include "foundation/urls/url.h"
#include "module/applicationmodule.h"
#include "module/programentry.h"
#include "qel/gui.h"
#include "qel/instance.h"
#include "qel/observer.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "qel/text.h"
#include "testsupport/temporaryfolder.h"

namespace {

using Gearbay::ApplicationModule;
using Gearbay::ModulePlatform;

std::vector<std::string>& log() {
  static std::vector<std::string> entries;
  return entries;
}
// Set by runFailingStart inside its own child process, so the other tests still see false.
bool failFramework = false;

// Declared before the hook with 100 on purpose: the expected log has "init 100" first, which shows
// that the number decides the order and not the place in the source.
QEL_INIT_HOOK(startClasses, "TestClasses", 800) {
  log().push_back("init 800");
  return true;
}
QEL_INIT_HOOK(startFramework, "TestFramework", 100) {
  log().push_back("init 100");
  return !failFramework;
}
// Terminate hooks go from the high number to the low one, so this line follows the "shutdown" that
// the root's 900 hook causes.
QEL_TERMINATE_HOOK(stopClasses, 800) { log().push_back("terminate 800"); }

// An application that writes down what the module does with it.
class RecordingApplication : public QEL::Application {
 public:
  // "recapp" is also the lock's name: RunningInstance and recordLaunch create their semaphores
  // with it, and the socket file removed in runSecondInstance carries it. Change all of them
  // together.
  RecordingApplication() : Application("recapp", QEL::String("Corvel"), QEL::String("Rec App")) {
    log().push_back("application made");
  }
  void loadCommands() override {
    log().push_back("load commands");
    Application::loadCommands();
  }
  bool startup() override {
    log().push_back("startup");
    return true;
  }
  bool shutdown() override {
    log().push_back("shutdown");
    return true;
  }
  bool openDocument(const QEL::Url& location) override {
    char path[512] = "";
    location.toPosixPath(path, sizeof(path));
    log().push_back(std::string("open ") + path);
    return true;
  }
};

// Writes a line when its last reference goes, which makes the moment visible at which the registry
// lets go of its objects.
class Tracked : public QEL::Object {
 public:
  explicit Tracked(std::string tag) : name(std::move(tag)) {}
  ~Tracked() override { log().push_back("release " + name); }

 private:
  std::string name;
};

// Answers true as if the entry had been called; a reason other than 1 is logged as a stop.
bool recordModuleMain(const char* library, int reason) {
  log().push_back(std::string(library) + (reason == 1 ? " start" : " stop"));
  return true;
}
bool guiStarts() {
  log().push_back("gui start");
  return true;
}
bool guiRefuses() { return false; }
// The page is looked up before the application is made, so the expected "page exists: no" proves
// that the page does not come first.
QEL::Application* makeRecordingApplication() {
  log().push_back("page exists: " + std::string(Gearbay::GBXDeviceList::existing() != nullptr ? "yes" : "no"));
  return new RecordingApplication;
}

// A count of -1 means that nothing was launched, which a launch with zero arguments would not
// show.
struct Launch {
  int count = -1;
  std::string first;
  bool lockFree = false;
};
Launch launched;

QEL::tresult recordLaunch(const QEL::LaunchRecord& launch) {
  launched.count = launch.count;
  if (launch.count > 0) {
    launched.first = QEL::MutableCString::fromString(QEL::String(launch.arguments[0]), QEL::kEncodingUtf8).str();
  }
  // The new process must be able to take the lock at once.
  QEL::IIPCSemaphore* probe = QELCreateIPCSemaphore();
  // Creating the lock under the application's name succeeds only when the module has already given
  // its own up, so this records the order inside restart.
  launched.lockFree = probe->create("recapp") == QEL::kResultOk;
  probe->release();
  return QEL::kResultOk;
}

// Starts from the standard calls and replaces four of them; the semaphore and the handing over
// stay real, so the instance tests use an actual lock and socket.
ModulePlatform recordingPlatform() {
  ModulePlatform platform = ModulePlatform::standard();
  platform.callModuleMain = &recordModuleMain;
  platform.startGui = &guiStarts;
  platform.createApplication = &makeRecordingApplication;
  platform.startSelf = &recordLaunch;
  return platform;
}

// Keeps the lock of the running instance and takes the command lines handed to it.
class RunningInstance final : public QEL::IObserver {
 public:
  // The folder is set before the semaphore is made, so that the lock lands in the temporary folder
  // and cannot meet that of a program the user is running. The result is kept in created for the
  // test to check.
  explicit RunningInstance(const std::string& folder) {
    QELSetInstanceLockFolder(folder.c_str());
    lock = QELCreateIPCSemaphore();
    created = lock->create("recapp") == QEL::kResultOk;
    lock->receiveArguments(this);
  }
  ~RunningInstance() {
    lock->close();
    lock->release();
    // retain and release do not count, so no reference keeps this object alive; the signal handler
    // has to drop it before its storage goes.
    QELGetSignalHandler()->forgetObserver(this);
  }
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  // Flattens the message into text, with strings as UTF-8 and other values as integers. Mode 1
  // with two arguments arrives as "1", "Gearbay", "song.preset".
  void notify(QEL::ISubject*, QEL::IMessage* message) override {
    for (int i = 0; i < message->getArgCount(); ++i) {
      const QEL::VariantRecord& value = message->getArg(i);
      received.push_back(value.valueType() == QEL::VariantRecord::kString
                             ? QEL::MutableCString::fromString(QEL::String(value.string), QEL::kEncodingUtf8).str()
                             : std::to_string(value.intValue));
    }
  }

  QEL::IIPCSemaphore* lock = nullptr;
  bool created = false;
  std::vector<std::string> received;
};

// Reads the presenter's records from index 0 until there are no more, and counts the alerts whose
// text matches exactly.
int alertsWith(const char* text) {
  int count = 0;
  QEL::PresenterRecord record;
  for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
    count += record.kind == QEL::PresenterRequest::kAlert && std::strcmp(record.text, text) == 0 ? 1 : 0;
  }
  return count;
}

// Prints the failed condition and the whole log, then ends the child with the given code. The
// codes differ between the checks of one function, so the exit status in the test report tells
// which check failed. _Exit runs no destructors or exit handlers, so nothing is torn down after
// the verdict.
#define CHECK_OR_EXIT(condition, code)                                     \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "failed: %s\n", #condition);                    \
      for (const std::string& line : log()) std::fprintf(stderr, "  %s\n", line.c_str()); \
      std::_Exit(code);                                                    \
    }                                                                      \
  } while (0)

void runWholeSequence() {
  TestSupport::TemporaryFolder locks;
  QELSetInstanceLockFolder(locks.path().c_str());
  // Its release line must come after the last terminate hook and before the first library stop.
  QEL::RuntimeRegistry::instance().addObject((new Tracked("exit object"))->asUnknown(), true);
  ApplicationModule module(recordingPlatform());
  const char* argv[] = {"Gearbay", "/tmp/song.preset"};
  CHECK_OR_EXIT(module.initializeModules(2, argv) == ApplicationModule::Start::kRun, 2);
  CHECK_OR_EXIT(module.holdsInstanceLock(), 3);
  // No loop runs here. The entry marks the border between initializeModules and initialize:
  // commands are loaded before it, hooks run after it.
  log().push_back("loop");
  CHECK_OR_EXIT(module.initialize(), 4);
  CHECK_OR_EXIT(module.getApplication() != nullptr, 5);
  module.terminateApplication();
  // Checked before exitModules, so it is terminateApplication alone that must have ended the
  // registry.
  CHECK_OR_EXIT(QEL::RuntimeRegistry::existing() == nullptr, 6);
  CHECK_OR_EXIT(module.exitModules(), 7);
  CHECK_OR_EXIT(!module.holdsInstanceLock() && module.arguments().empty(), 8);
  // Compared as a whole, so an extra, missing or moved step fails. The five library starts at the
  // head return at the end as five stops in the opposite order.
  const std::vector<std::string> expected{
      "libqeltext.so start", "libqelsystem.so start", "libqelsecurity.so start", "libqelnet.so start",
      "libqelgui.so start",  "gui start",             "page exists: no",         "application made",
      "load commands",       "loop",                  "init 100",                "init 800",
      "startup",             "open /tmp/song.preset", "shutdown",                "terminate 800",
      "release exit object", "libqelgui.so stop",     "libqelnet.so stop",       "libqelsecurity.so stop",
      "libqelsystem.so stop", "libqeltext.so stop"};
  // The root's own terminate hook (900) stops the tree, with the application, before 800.
  CHECK_OR_EXIT(log() == expected, 9);
  std::_Exit(0);
}

// The hook with 100 answers false, so initialize fails and runProgram skips the loop but still
// stops everything; the last log line must therefore be the stop of the library started first.
void runFailingStart() {
  failFramework = true;
  TestSupport::TemporaryFolder locks;
  QELSetInstanceLockFolder(locks.path().c_str());
  ApplicationModule module(recordingPlatform());
  const char* argv[] = {"Gearbay", "/tmp/song.preset"};
  const int code = Gearbay::runProgram(2, argv, module);
  bool opened = false;
  for (const std::string& entry : log()) opened = opened || entry.rfind("open", 0) == 0;
  CHECK_OR_EXIT(code != 0, 2);
  CHECK_OR_EXIT(!opened, 3);
  CHECK_OR_EXIT(log().back() == "libqeltext.so stop", 4);
  std::_Exit(0);
}

void runSecondInstance(bool handOverWorks) {
  TestSupport::TemporaryFolder locks;
  RunningInstance running(locks.path());
  CHECK_OR_EXIT(running.created, 2);
  if (!handOverWorks) {
    // Without the socket file the lock is still held but its owner cannot be reached, so the
    // second start sees another instance and fails to hand over.
    std::filesystem::remove(locks / "recapp.sock");
  }
  ApplicationModule module(recordingPlatform());
  const char* argv[] = {"Gearbay", "song.preset"};
  const int code = Gearbay::runProgram(2, argv, module);
  CHECK_OR_EXIT(code == 0, 3);
  // Both instances live in this process and no loop runs, so the pending message is delivered by
  // hand before received is looked at.
  QELGetSignalHandler()->dispatch();
  bool startedUp = false;
  // Either entry would mean that the second start went on into initialize.
  for (const std::string& entry : log()) startedUp = startedUp || entry == "startup" || entry == "init 100";
  CHECK_OR_EXIT(!startedUp, 4);
  CHECK_OR_EXIT(QEL::RuntimeRegistry::existing() == nullptr, 5);
  CHECK_OR_EXIT(log().back() == "libqeltext.so stop", 6);
  const char* alert = "An instance of Rec App is already running.";
  if (handOverWorks) {
    // The leading "1" is kHandOverMode; the command line follows whole, program name included.
    CHECK_OR_EXIT((running.received == std::vector<std::string>{"1", "Gearbay", "song.preset"}), 7);
    CHECK_OR_EXIT(alertsWith(alert) == 0, 8);
  } else {
    CHECK_OR_EXIT(running.received.empty(), 9);
    CHECK_OR_EXIT(alertsWith(alert) == 1, 10);
  }
  std::_Exit(0);
}

// Registered by runRestart at run time and not through the macro, so only that child process gets
// the restart request.
QEL::InitHook restartHook;

void runRestart() {
  TestSupport::TemporaryFolder locks;
  QELSetInstanceLockFolder(locks.path().c_str());
  // With 950 it runs after the hooks with 100 and 800. quit comes before runEventLoop is entered,
  // and the check for code 0 relies on the loop still ending with that value.
  QEL::RuntimeRegistry::instance().addInitializer(
      restartHook,
      [] {
        // What the restart command leaves behind: the request and the loop told to end.
        QEL::RootComponent::instance().requestRestart();
        QELGetGUI()->quit(0);
        return true;
      },
      "TestRestart", 950);
  ApplicationModule module(recordingPlatform());
  // The two extra arguments must not reach the new process: the launch is expected to have a count
  // of 1, with "/restart" alone.
  const char* argv[] = {"Gearbay", "--verbose", "x"};
  const int code = Gearbay::runProgram(3, argv, module);
  CHECK_OR_EXIT(code == 0, 2);
  CHECK_OR_EXIT(launched.count == 1 && launched.first == "/restart", 3);
  CHECK_OR_EXIT(launched.lockFree, 4);
  std::_Exit(0);
}

// The start ends before an application exists. The instance check needs one, so no lock folder is
// set here.
void runWithoutGui() {
  ModulePlatform platform = recordingPlatform();
  platform.startGui = &guiRefuses;
  ApplicationModule module(platform);
  const char* argv[] = {"Gearbay"};
  const int code = Gearbay::runProgram(1, argv, module);
  CHECK_OR_EXIT(code != 0, 2);
  CHECK_OR_EXIT(QEL::Application::getApplication() == nullptr, 3);
  for (const std::string& entry : log()) CHECK_OR_EXIT(entry.find("init") == std::string::npos, 4);
  std::_Exit(0);
}

// Gearbay itself, with no theme beside this program: the error is shown and
// the program ends with a failure code before the terms are asked.
void runGearbayWithoutTheme() {
  TestSupport::TemporaryFolder folder;
  QELSetInstanceLockFolder(folder.path().c_str());
  // An empty deployment folder is what makes the theme missing; the settings folder is moved too,
  // so that the user's own settings play no part.
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, folder.path().c_str());
  QELSetSystemFolder(QEL::SystemFolder::kAppSettings, folder.path().c_str());
  ApplicationModule module;
  const char* argv[] = {"Gearbay"};
  const int code = Gearbay::runProgram(1, argv, module);
  CHECK_OR_EXIT(code != 0, 2);
  QEL::PresenterRecord record;
  bool shown = false;
  for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
    // A dialog record would mean that the start got as far as asking the terms.
    CHECK_OR_EXIT(record.kind != QEL::PresenterRequest::kDialog, 3);
    shown = shown || (record.kind == QEL::PresenterRequest::kAlert && record.style == QEL::AlertKind::kError &&
                      std::strcmp(record.text, "Failed to load application theme!") == 0);
  }
  CHECK_OR_EXIT(shown, 4);
  std::_Exit(0);
}

// Ends the process with 7 from its destructor, a code that nothing else in this run gives.
struct ExitReporter : QEL::Object {
  ~ExitReporter() override { std::_Exit(7); }
};

// No module is made or stopped. std::exit(0) would give 0, so a status of 7 proves that the
// registry released its objects during process exit.
void leaveWithoutModuleStop() {
  QEL::RuntimeRegistry::instance().addObject((new ExitReporter)->asUnknown(), true);
  std::exit(0);
}

// Suites with names ending in DeathTest are run by GoogleTest before the others. The code expected
// here is the child's verdict, 0 once all its checks passed, and the empty pattern accepts any
// error output.
TEST(ApplicationModuleDeathTest, StartAndStopRunInOrderAndOpenTheFirstArgumentAfterTheHooks) {
  EXPECT_EXIT(runWholeSequence(), ::testing::ExitedWithCode(0), "");
}

// The 0 is again the verdict; the program's own failure code is checked inside the child.
TEST(ApplicationModuleDeathTest, FailingHookEndsTheProgramWithAFailureCode) {
  EXPECT_EXIT(runFailingStart(), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationModuleDeathTest, SecondInstanceHandsItsCommandLineOverAndEndsWithZero) {
  EXPECT_EXIT(runSecondInstance(true), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationModuleDeathTest, SecondInstanceThatCannotHandOverSaysSoAndEndsWithZero) {
  EXPECT_EXIT(runSecondInstance(false), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationModuleDeathTest, RestartStartsTheProgramWithOnlyTheRestartArgumentOnceTheLockIsFree) {
  EXPECT_EXIT(runRestart(), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationModuleDeathTest, GuiThatRefusesEndsTheProgramWithAFailureCode) {
  EXPECT_EXIT(runWithoutGui(), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationModuleDeathTest, GearbayWithoutItsThemeSaysSoAndEndsWithAFailureCode) {
  EXPECT_EXIT(runGearbayWithoutTheme(), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationModuleDeathTest, ProcessExitReleasesWhatTheModuleStopNeverReached) {
  EXPECT_EXIT(leaveWithoutModuleStop(), ::testing::ExitedWithCode(7), "");
}

}  // namespace
