// The debug menu: check-only requests are harmless, the table's commands
// run their diagnostics, other names reach the children; the script error
// reporter's console lines and its one box at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/debug/debugmenucomponent.h"
#include "app/debug/memorypoollist.h"
#include "app/debug/scripterrorreporter.h"
#include "app/debug/scriptingmanager.h"
#include "app/tests/componenttesting.h"
#include "foundation/messaging/signalsink.h"
#include "foundation/settings/settings.h"
#include "qel/logger.h"
#include "qel/presenter.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"
#include "testsupport/held.h"

namespace QEL {
namespace {

using ComponentTesting::Log;
using ComponentTesting::RecordingComponent;
using ComponentTesting::textOf;
using TestSupport::Held;

// Collects the debug output while it lives.
class DebugOutputCapture {
 public:
  // The destructor sets the output function to null, not to an earlier one, so captures must not
  // be nested: the end of the inner one would also cut off the outer one.
  DebugOutputCapture() { QELSetDebugOutputFunction(&collect, this); }
  ~DebugOutputCapture() { QELSetDebugOutputFunction(nullptr, nullptr); }
  std::string text;

 private:
  static void collect(void* context, const char* text) { static_cast<DebugOutputCapture*>(context)->text += text; }
};

// Counts the settings' auto-save broadcasts.
class AutoSaveCounter final : public IObserver {
 public:
  AutoSaveCounter() { sink.enable(true); }
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // The counter lives on the test's stack, so the reference count is a fixed 1 and release() never
  // deletes it.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void notify(ISubject*, IMessage* message) override {
    // The ids are compared as text, and other messages of the signal group are ignored.
    if (std::string(message->getID()) == Settings::kAutoSaveSettings) {
      ++count;
    }
  }
  int count = 0;

 private:
  SignalSink sink{Settings::kSignalGroup, this};
};

// Writes each call down as text in order of arrival, for example "gc 1", so that a test can
// compare the commands and their arguments in one expectation. The fixture owns it as a member,
// hence the fixed reference counts.
class RecordingScripting final : public IScriptingManager {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void collectGarbage(int full) override { calls.push_back("gc " + std::to_string(full)); }
  void dumpContext() override { calls.push_back("dump"); }
  std::vector<std::string> calls;
};

// Builds a request in the "Debug" category. With checkOnly the menu is only asked whether it knows
// the command; with flags of 0 the command runs.
CommandMsg debugCommand(const char* name, bool checkOnly) {
  CommandMsg msg;
  msg.category = "Debug";
  msg.name = name;
  msg.flags = checkOnly ? CommandMsg::kCheckOnly : 0;
  return msg;
}

class DebugMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests count auto-save broadcasts exactly: none for check-only requests, one for "Save
    // Settings".
    Settings::instance()->enableAutoSave(false);
    setScriptingManager(&scripting);
  }
  // The manager is installed without being retained, so it is taken out here, before the fixture's
  // scripting member is destroyed.
  void TearDown() override { setScriptingManager(nullptr); }

  RecordingScripting scripting;
  Held<DebugMenuComponent> menu{new DebugMenuComponent};
};

TEST_F(DebugMenuTest, EveryCommandAnswersACheckOnlyRequestWithoutActing) {
  AutoSaveCounter saves;
  DebugOutputCapture output;
  int rows = 0;
  // The table ends at a row whose category is null. Counting the rows keeps an empty table from
  // passing unnoticed, and means that adding a command requires changing the expected 8.
  for (auto* row = DebugMenuComponent::getCommandTable(); row->category != nullptr; ++row, ++rows) {
    EXPECT_TRUE(menu->interpretCommand(debugCommand(row->name, true))) << row->name;
  }
  EXPECT_EQ(rows, 8);
  // The three recorders cover the commands' visible effects: settings broadcasts, debug output and
  // scripting calls. All must stay untouched.
  EXPECT_EQ(saves.count, 0);
  EXPECT_TRUE(output.text.empty());
  EXPECT_TRUE(scripting.calls.empty());
}

TEST_F(DebugMenuTest, TheMenuIsNamedAndTakesTheDebugCategory) {
  EXPECT_EQ(textOf(menu->getName()), "DebugMenu");
  EXPECT_TRUE(menu->checkCommandCategory(debugCommand("Crash", false)));
  CommandMsg other = debugCommand("Crash", false);
  // Differs only in the case of the first letter: the category is compared case-sensitively.
  other.category = "debug";
  EXPECT_FALSE(menu->checkCommandCategory(other));
  // Not check-only: the command really runs, and the test passes only if the process survives it.
  EXPECT_TRUE(menu->interpretCommand(debugCommand("Crash", false)));
}

TEST_F(DebugMenuTest, SaveSettingsAndTheScriptingCommandsAct) {
  AutoSaveCounter saves;
  EXPECT_TRUE(menu->interpretCommand(debugCommand("Save Settings", false)));
  EXPECT_EQ(saves.count, 1);
  EXPECT_TRUE(menu->interpretCommand(debugCommand("Force GC", false)));
  EXPECT_TRUE(menu->interpretCommand(debugCommand("Dump Script Context", false)));
  EXPECT_EQ(scripting.calls, (std::vector<std::string>{"gc 1", "dump"}));
  setScriptingManager(nullptr);
  EXPECT_TRUE(menu->interpretCommand(debugCommand("Force GC", false)));  // nothing installed: nothing done
}

TEST_F(DebugMenuTest, NamesOutsideTheTableAndOtherCategoriesGoToTheChildren) {
  Log log;
  auto* child = new RecordingComponent("child", log);
  child->category = "Debug";
  menu->addChild(child);
  // "Inspect Views" is not in the menu's table, so the child gets it. "Crash" is in the table, and
  // the single log entry shows that the menu kept it from the child.
  EXPECT_TRUE(menu->interpretCommand(debugCommand("Inspect Views", false)));
  EXPECT_TRUE(menu->interpretCommand(debugCommand("Crash", false)));
  EXPECT_EQ(log, (Log{"child runs Inspect Views"}));

  CommandMsg file;
  file.category = "File";
  file.name = "Open";
  EXPECT_TRUE(menu->checkCommandCategory(file));  // it has a child
  // Accepting the category is no promise to handle the command: neither the menu's table nor the
  // "Debug" child takes "File", so the result is false.
  EXPECT_FALSE(menu->interpretCommand(file));
}

TEST_F(DebugMenuTest, MemoryPoolStatisticsListEveryPoolAndTheTotal) {
  {
    // Without a registered pool only the heading and a zero total appear. This holds only while
    // nothing else in the test process has left a record in the list.
    DebugOutputCapture output;
    EXPECT_TRUE(menu->interpretCommand(debugCommand("Dump Memory Pool", false)));
    EXPECT_EQ(output.text, "### Memory Pool Statistics ###\nTotal 0.00 MB allocated\n");
  }
  MemoryPoolRecord strings{"Strings", 20, 100, 25};  // 20 bytes take 32: 3200 + 16
  // An empty pool still counts its fixed 16 bytes, 16 / 1024 = 0.0156, printed as 0.02 KBytes.
  // Together the two pools take 3232 bytes, which rounds to 0.00 MB.
  MemoryPoolRecord empty{"Empty", 8, 0, 0};
  MemoryPoolList::instance().add(&strings);
  MemoryPoolList::instance().add(&empty);
  DebugOutputCapture output;
  menu->interpretCommand(debugCommand("Dump Memory Pool", false));
  // The list holds bare pointers to these stack records, so both are removed before the test
  // returns; a later report would otherwise read dead memory.
  MemoryPoolList::instance().remove(&strings);
  MemoryPoolList::instance().remove(&empty);
  EXPECT_EQ(output.text,
            "### Memory Pool Statistics ###\n"
            "# Strings : 100 x 20 = 3.14 KBytes [25.00 %]\n"
            "# Empty : 0 x 8 = 0.02 KBytes [0.00 %]\n"
            "Total 0.00 MB allocated\n");
}

TEST_F(DebugMenuTest, MemoryFilesWithoutAMemoryFileSystemPrintTheHeadersAndNoEntries) {
  DebugOutputCapture output;
  // The summary line is expected even when there is nothing to list.
  EXPECT_TRUE(menu->interpretCommand(debugCommand("Dump Memory Files", false)));
  EXPECT_EQ(output.text, "=== Memory File System ===\n0 entries, 0.00 KB utilized\n");
}

// Without a debugger attached the program reports and goes on.
TEST_F(DebugMenuTest, AFailedHeapCheckReportsAndGoesOn) {
  DebugOutputCapture output;
  // Calls the failure report directly, so the test needs no damaged heap. The expected text has no
  // line break at its end.
  reportFailedHeapCheck();
  EXPECT_EQ(output.text, "Heap check failed!");
  EXPECT_TRUE(menu->interpretCommand(debugCommand("Memory Check", false)));
}

ScriptErrorReport reportOf(int kind, const char* file, int line, const char* message) {
  ScriptErrorReport report;
  report.kind = kind;
  report.fileName = String(file);
  report.lineNumber = line;
  report.message = String(message);
  return report;
}

TEST(ScriptErrorReporterFormat, SingleAndMultiLine) {
  const ScriptErrorReport warning = reportOf(ScriptErrorReport::kWarning, "x", 3, "m");
  EXPECT_EQ(textOf(ScriptErrorReporter::formatMessage(warning, false)), "Scripting Warning: File: x Line: 3: m");
  EXPECT_EQ(textOf(ScriptErrorReporter::formatMessage(warning, true)), "Scripting Warning\n\nFile: x\nLine: 3\n\nm");
  // Kind 7 is neither warning nor error, so no word follows "Scripting " and its trailing space
  // stands before the colon.
  EXPECT_EQ(textOf(ScriptErrorReporter::formatMessage(reportOf(7, "y", 10, "n"), false)),
            "Scripting : File: y Line: 10: n");
}

// Shows alerts by reporting a second error from inside the first box.
class NestingPresenter final : public RefCountedObject<IPresenter> {
 public:
  explicit NestingPresenter(ScriptErrorReporter& reporter) : reporter_(reporter) {}
  // Runs inside the reporter's box->run(), so the nested report arrives while the box counts as
  // open.
  int run(const PresenterRequest& request) override {
    alerts.push_back(request.text);
    // Only the first alert reports again. Should the nested report open a box after all, it is
    // recorded as an extra alert and fails the test instead of recursing without end.
    if (alerts.size() == 1) {
      reporter_.reportError(reportOf(ScriptErrorReport::kError, "second.js", 2, "again"));
    }
    return AlertResult::kOk;
  }
  void begin(const PresenterRequest&, IPresenterReply*) override {}
  bool perform(const PresenterRequest&) override { return false; }
  bool offerCommand(ICommandHandler*, const CommandMsg&) override { return false; }
  bool mayClose() override { return true; }
  bool chooseFile(const PresenterRequest&, char*, int) override { return false; }
  std::vector<std::string> alerts;

 private:
  // Not owned: the reporter must outlive the presenter.
  ScriptErrorReporter& reporter_;
};

TEST(ScriptErrorReporter, ShowsOneBoxAtATimeAndWritesEveryReportToTheConsole) {
  Held<ScriptErrorReporter> reporter(new ScriptErrorReporter);
  auto* presenter = new NestingPresenter(*reporter);
  QELSetPresenter(presenter);
  // The logger is shared by the whole process; clearing it makes entry 0 the first report of this
  // test.
  QELGetLogger()->clear();

  reporter->reportError(reportOf(ScriptErrorReport::kWarning, "first.js", 1, "oops"));
  // Sent after the first box has closed. Its alert shows that the open-box flag was cleared again.
  reporter->reportError(reportOf(ScriptErrorReport::kError, "third.js", 3, "later"));

  // "second.js" is absent here but present in the console lines below: it came while the first box
  // was open.
  EXPECT_EQ(presenter->alerts, (std::vector<std::string>{"Scripting Warning\n\nFile: first.js\nLine: 1\n\noops",
                                                         "Scripting Error\n\nFile: third.js\nLine: 3\n\nlater"}));
  // The presenter is uninstalled before the test gives up its own reference.
  QELSetPresenter(nullptr);
  presenter->release();

  std::vector<std::string> lines;
  std::vector<int> levels;
  LogEventRecord event;
  // getEntry() returns false past the last entry, which ends the loop.
  for (int i = 0; QELGetLogger()->getEntry(event, i); ++i) {
    lines.push_back(textOf(String(event.message)));
    levels.push_back(event.level);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Scripting Warning: File: first.js Line: 1: oops",
                                             "Scripting Error: File: second.js Line: 2: again",
                                             "Scripting Error: File: third.js Line: 3: later"}));
  // A warning is logged at level 2 and an error at level 1, in the order of the lines above.
  EXPECT_EQ(levels, (std::vector<int>{2, 1, 1}));
  QELGetLogger()->clear();
}

}  // namespace
}  // namespace QEL
