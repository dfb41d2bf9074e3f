// A run on the headless presenter scripted through QEL_HEADLESS_SCRIPT: the
// answers are in place before anything is asked, a bad line is skipped, and
// the commands run through the command table once the loop has started. The
// script is read when the presenter is made, so each run is a process of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "qel/commands.h"
#include "qel/dialogs.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "testsupport/temporaryfolder.h"

namespace {

using namespace QEL;

int64_t virtualNow = 0;
int64_t ticks(void*) { return virtualNow; }
int sleepVirtually(void*, void*, int, int timeout) {
  virtualNow += timeout < 0 ? 1000 : timeout;
  return 0;
}

class QuitHandler final : public ICommandHandler {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  bool checkCommandCategory(const CommandMsg&) override { return true; }
  bool interpretCommand(const CommandMsg& msg) override {
    if (std::strcmp(msg.categoryText(), "File") != 0 || std::strcmp(msg.nameText(), "Quit") != 0) {
      return false;
    }
    quitAt = virtualNow;
    QELGetGUI()->quit(5);
    return true;
  }
  int64_t quitAt = -1;
};

void runScript() {
  const TestSupport::TemporaryFolder folder;
  const std::string path = folder / "script";
  std::ofstream(path) << "# a run that agrees, presses a key, is told and quits\n"
                         "dialog 1 EULADialog\n"
                         "alert 3 Failed to load\n"
                         "dialog x Broken\n"
                         "key Ctrl+K File/Save As\n"
                         "key Ctrl+NoSuchKey File/Quit\n"
                         "key Ctrl+J no command\n"
                         "command 250 File Quit\n";
  setenv("QEL_HEADLESS_SCRIPT", path.c_str(), 1);
  QELSetTickFunction(&ticks, nullptr);
  QELGetGUI()->setWaitFunction(&sleepVirtually, nullptr);

  IHeadlessPresenter* presenter = QELGetHeadlessPresenter();
  if (presenter->countUnusedAnswers() != 3) std::_Exit(2);  // two answers and one key
  PresenterRequest dialog;
  dialog.kind = PresenterRequest::kDialog;
  dialog.name = "EULADialog";
  if (presenter->run(dialog) != 1) std::_Exit(3);

  QuitHandler handler;
  QELGetCommandTable()->addHandler(&handler);
  const int exitCode = QELGetGUI()->runEventLoop();
  QELGetCommandTable()->removeHandler(&handler);
  if (exitCode != 5) std::_Exit(4);
  if (handler.quitAt < 250) std::_Exit(5);
  std::_Exit(0);
}

TEST(HeadlessScriptDeathTest, AnswersAreReadyAndTheCommandRunsAfterTheLoopStarted) {
  EXPECT_EXIT(runScript(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
