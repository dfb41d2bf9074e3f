// Restart requests from the "QEL.Application" group: without asking when
// the request says so, otherwise only on a "yes" to the question; and a
// "RequestQuit" that reports its outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/componenttesting.h"
#include "endtoendtesting.h"
#include "foundation/messaging/message.h"
#include "foundation/messaging/signalsink.h"
#include "qel/dialogs.h"
#include "qel/refcountedobject.h"

namespace QEL {
namespace {

using ComponentTesting::textOf;

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case starts from an application that has not quit: the whole
    // program run as one process (as the sanitizers run it) has ended a loop
    // before, in the start-and-quit case or in the case before this one.
    forgetQuit();
    application = new Application("restarttest", String(), String("Restart Test"));
  }
  void TearDown() override {
    if (application != nullptr) {
      RootComponent::instance().removeChild(application);
      application->release();
    }
    forgetQuit();
  }

  static void forgetQuit() {
    RootComponent::instance().setQuitRequested(false);
    RootComponent::instance().setRestartRequested(false);
    QELGetGUI()->reset();
    QELGetHeadlessPresenter()->clear();
  }

  static void send(IMessage& message) {
    SignalSource group("QEL.Application");
    ASSERT_TRUE(group.signal(message));
  }
  static void sendRestart(const char* reason, int64_t withoutAsking, bool withSecond) {
    Variant first;
    first.setString(String(reason));
    Variant second;
    second.setInt(withoutAsking);
    Message* message = withSecond ? new Message("RequestRestart", first, second) : new Message("RequestRestart", first);
    send(*message->asMessage());
    message->release();
  }
  // Lets the loop deliver what the presenter answers later.
  static void runPasses() {
    for (int i = 0; i < 5; ++i) {
      QELGetGUI()->runPass(0);
    }
  }
  static int alertsShown() {
    int count = 0;
    PresenterRecord record;
    for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
      count += record.kind == PresenterRequest::kAlert ? 1 : 0;
    }
    return count;
  }

  EndToEnd::Installation installation;
  Application* application = nullptr;
};

TEST_F(RestartTest, AsksAndRestartsOnlyOnYes) {
  QELGetHeadlessPresenter()->addAnswer(PresenterRequest::kAlert, "restart", AlertResult::kNo);
  sendRestart("The language changed.", 0, true);
  runPasses();
  ASSERT_EQ(alertsShown(), 1);
  PresenterRecord record;
  ASSERT_TRUE(QELGetHeadlessPresenter()->getRecord(record, 0));
  EXPECT_EQ(std::string(record.text), "The language changed.\n\nDo you want to restart Restart Test now?");
  EXPECT_TRUE(record.question);
  EXPECT_FALSE(RootComponent::instance().isRestartRequested());
  EXPECT_FALSE(QELGetGUI()->isQuitting(0));

  // Unanswered (closed): no restart either.
  sendRestart("Again.", 0, false);
  runPasses();
  EXPECT_EQ(alertsShown(), 2);
  EXPECT_FALSE(RootComponent::instance().isRestartRequested());

  QELGetHeadlessPresenter()->addAnswer(PresenterRequest::kAlert, "restart", AlertResult::kYes);
  sendRestart("Once more.", 0, true);
  runPasses();
  EXPECT_EQ(alertsShown(), 3);
  EXPECT_TRUE(RootComponent::instance().isRestartRequested());
  EXPECT_TRUE(RootComponent::instance().isQuitRequested());
  EXPECT_TRUE(QELGetGUI()->isQuitting(0));
}

TEST_F(RestartTest, RestartsWithoutAskingWhenTheRequestSaysSo) {
  sendRestart("Plug-ins were installed.", 1, true);
  EXPECT_EQ(alertsShown(), 0);
  EXPECT_TRUE(RootComponent::instance().isRestartRequested());
  EXPECT_TRUE(QELGetGUI()->isQuitting(0));
}

TEST_F(RestartTest, DesktopThatWillNotCloseKeepsTheApplication) {
  QELGetHeadlessPresenter()->setMayClose(false);
  sendRestart("Plug-ins were installed.", 1, true);
  EXPECT_FALSE(RootComponent::instance().isRestartRequested());
  EXPECT_FALSE(QELGetGUI()->isQuitting(0));
  QELGetHeadlessPresenter()->setMayClose(true);
}

class ResultRecorder final : public RefCountedObject<IResultReceiver> {
 public:
  void setResult(const Variant& value) override { results.push_back(value.intValue); }
  std::vector<int64_t> results;
};

TEST_F(RestartTest, RequestQuitReportsZeroThenTheOutcome) {
  auto* receiver = new ResultRecorder;
  Variant first;
  first.setObject(static_cast<IResultReceiver*>(receiver));
  auto* message = new Message("RequestQuit", first);
  send(*message->asMessage());
  message->release();
  EXPECT_EQ(receiver->results, (std::vector<int64_t>{0, 1}));
  EXPECT_TRUE(QELGetGUI()->isQuitting(0));
  EXPECT_FALSE(RootComponent::instance().isRestartRequested());
  receiver->release();
}

// The about box runs without blocking, one at a time; its end (here the
// presenter's unscripted close) lets the next one open.
TEST_F(RestartTest, AboutBoxOneAtATime) {
  ASSERT_TRUE(RootComponent::instance().loadTheme(installation.theme(), nullptr));
  auto aboutDialogs = [] {
    int count = 0;
    PresenterRecord record;
    for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
      count += record.kind == PresenterRequest::kDialog && std::string(record.name) == "AboutApplication" ? 1 : 0;
    }
    return count;
  };
  CommandMsg about;
  about.category = "Help";
  about.name = "About";
  EXPECT_TRUE(application->interpretCommand(about));
  EXPECT_TRUE(application->isAboutShown());
  application->showAbout();
  EXPECT_EQ(aboutDialogs(), 1);

  runPasses();
  EXPECT_FALSE(application->isAboutShown());
  application->showAbout();
  EXPECT_EQ(aboutDialogs(), 2);
  runPasses();
  EXPECT_FALSE(application->isAboutShown());
}

}  // namespace
}  // namespace QEL
