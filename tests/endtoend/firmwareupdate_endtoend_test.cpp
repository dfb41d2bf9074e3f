// A firmware update as the user meets it, in the running application on the
// headless presenter with the test family: the device is listed with its
// versions, its update button asks, the update runs on the updater's worker
// while a progress dialog runs modally, and a message tells the result. The
// presenter answers the questions a user would and records what was shown;
// actions that must happen while the progress dialog runs (a device pulled
// out, a quit) are made on the main loop by a timer of the test.
//
// The application theme sits beside this program (the build copies the
// deployed one there); the deployment folder is a folder of each test with
// the terms and the test family's "hwaccess".
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/components/rootcomponent.h"
#include "app/parameters/parameterinterface.h"
#include "application/gbxapplication.h"
#include "controlpanels/tests/controlpaneltesting.h"
#include "devicelist/gbxdevicelist.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "qel/threadpool.h"
#include "testfamily/testfamilycontrol.h"
#include "inprocessapplication.h"
#include "userview.h"
#include "testsupport/temporaryfolder.h"
#include "updater/simplefirmwareupdater.h"

namespace {

using namespace Gearbay;
using ControlPanelTesting::RegisteredDeviceClasses;
using namespace EndToEnd;

constexpr const char* kAmpClass = "{6C0A7E11-2B3C-4D5E-8F00-0000B0000001}";
constexpr const char* kAmpName = "Amp One";
constexpr const char* kQuestion = "Do you want to update the firmware of Amp One?";

// The item's firmware parameters.
constexpr int kUpdateFirmwareTag = 200;
constexpr int kInstalledVersionTag = 201;
constexpr int kUpdateVersionTag = 202;

constexpr const char* kSuccess = "The firmware has been updated successfully.";

class FirmwareUpdateEndToEnd : public EndToEnd::InProcessApplicationTest {
 protected:
  void SetUp() override {
    InProcessApplicationTest::SetUp();
    amp = EndToEnd::addUpdatableAmp(kAmpName, kAmpClass);
  }

  void TearDown() override {
    InProcessApplicationTest::TearDown();
    QELGetGUI()->reset();
  }

  void start() {
    InProcessApplicationTest::start();
    // Only what the update shows from here on.
    QELGetHeadlessPresenter()->clear();
  }

  // Main-loop passes until done answers true; the worker's posts wake the
  // loop, so the bound is only there to end a run that went wrong.
  template <class Done>
  static bool runUntil(Done done) {
    return EndToEnd::runPassesUntil(done, 5000);
  }

  NetworkItem* ampItem() const {
    for (int i = 0; i < page->getItems().countItems(); ++i) {
      NetworkItem* item = page->getItems().getItem(i);
      if (parameterText(*item, NetworkItem::kNameTag) == kAmpName) return item;
    }
    return nullptr;
  }

  // The user presses the item's update button.
  void pressUpdate() {
    NetworkItem* item = ampItem();
    ASSERT_NE(item, nullptr);
    QEL::IParameter* button = item->findParameterByTag(kUpdateFirmwareTag);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QEL::Variant toggled;
    toggled.setInt(button->getValue().asBool() ? 0 : 1);
    button->setValue(toggled, true);
  }

  static void confirmNextUpdate() {
    QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kAlert, kQuestion, QEL::AlertResult::kYes);
  }

  void setPlan(int32_t mode, int32_t result, const char* installedAfter = nullptr) {
    TestFamily::UpdatePlan plan;
    plan.mode = mode;
    plan.result = result;
    plan.steps = "Application;Presets";
    plan.installedAfter = installedAfter;
    TestFamilySetUpdatePlan(amp, &plan);
  }

  RegisteredDeviceClasses classes{{
      {QEL::makeUID(0x6C0A7E11, 0x2B3C, 0x4D5E, 0x8F00, 0x0000B0000001ull), "AudioDevice", "Amp"},
  }};
  int amp = -1;
};

// Plugged in, listed with its versions, updated step by step, the result
// shown and the versions read afresh; a second update in a row asks with the
// new installed version and ends with its own result.
TEST_F(FirmwareUpdateEndToEnd, AConfirmedUpdateShowsItsStepsItsResultAndTheNewVersions) {
  setPlan(TestFamily::kUpdateNeverEnds, 0, "v1.05");
  start();
  NetworkItem* item = ampItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(parameterText(*item, kInstalledVersionTag), "v1.04");
  EXPECT_EQ(parameterText(*item, kUpdateVersionTag), "v1.05");

  // While the device works on its first step, the dialog shows it; then the
  // device finishes.
  std::vector<std::string> whileRunning;
  bool buttonEnabledWhileRunning = true;
  int passesWhileBlocked = 0;
  OnEveryPass watcher([&] {
    if (TestFamilyUpdateCounters(amp).blocked == 0 || QELGetGUI()->countModalRuns() == 0) return;
    // A few passes for the posted reports to arrive.
    if (++passesWhileBlocked == 5) {
      whileRunning = progressTexts();
      NetworkItem* running = ampItem();
      buttonEnabledWhileRunning = running == nullptr || running->findParameterByTag(kUpdateFirmwareTag)->isEnabled();
      TestFamilyEndUpdate(amp, 0);
    }
  });
  confirmNextUpdate();
  pressUpdate();
  ASSERT_TRUE(runUntil([] { return alertShown(kSuccess); })) << ::testing::PrintToString(alertTexts());
  settle();

  EXPECT_EQ(alertTexts(), (std::vector<std::string>{
                              std::string(kQuestion) + "\n\nInstalled version: v1.04\nNew version: v1.05\n",
                              "The update process may take several minutes.\nPlease do not turn off the Amp One "
                              "until prompted.",
                              kSuccess}));
  ASSERT_FALSE(whileRunning.empty());
  EXPECT_EQ(whileRunning.back(), "Step 1 of 2: Application");
  const std::vector<QEL::PresenterRecord> progress = presented(QEL::PresenterRequest::kProgress);
  ASSERT_FALSE(progress.empty());
  EXPECT_STREQ(progress.front().title, "Device Firmware Update - Amp One");
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const QEL::PresenterRecord& record) {
    return std::string(record.text) == "Step 1 of 2: Application" && record.style == -1;
  })) << "the step's progress is not known yet: an indeterminate bar";
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0) << "the progress dialog closed";
  EXPECT_FALSE(buttonEnabledWhileRunning) << "a second update of the device is refused while one runs";

  item = ampItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(parameterText(*item, kInstalledVersionTag), "v1.05") << "read again when the update ended";
  EXPECT_EQ(parameterText(*item, kUpdateVersionTag), "v1.05");

  // The second one runs through and asks the device to be switched off and on.
  QELGetHeadlessPresenter()->clear();
  setPlan(TestFamily::kUpdateRunsSteps, 2003);
  const std::string powerCycle = std::string(kSuccess) + "\n\nPlease turn your device off and then on again.";
  confirmNextUpdate();
  pressUpdate();
  ASSERT_TRUE(runUntil([&] { return alertShown(powerCycle); })) << ::testing::PrintToString(alertTexts());
  ASSERT_FALSE(alertTexts().empty());
  EXPECT_EQ(alertTexts().front(), std::string(kQuestion) + "\n\nInstalled version: v1.05\nNew version: v1.05\n");
  const TestFamily::UpdateCounters counters = TestFamilyUpdateCounters(amp);
  EXPECT_EQ(counters.started, 2);
  EXPECT_EQ(counters.ended, 2);
}

TEST_F(FirmwareUpdateEndToEnd, ADeclinedConfirmationQueuesNothing) {
  start();
  QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kAlert, kQuestion, QEL::AlertResult::kNo);
  pressUpdate();
  settle();

  EXPECT_EQ(alertTexts().size(), 1u) << "the question only: no notice, no result";
  EXPECT_TRUE(presented(QEL::PresenterRequest::kProgress).empty());
  EXPECT_EQ(SimpleFirmwareUpdater::existing()->getThreadPool()->countPending(), 0);
  EXPECT_EQ(TestFamilyUpdateCounters(amp).started, 0);
}

// The device answers before it reported anything, maybe before the dialog
// opened: the dialog still closes and the result is shown, once.
TEST_F(FirmwareUpdateEndToEnd, AnUpdateThatFailsAtOnceStillClosesTheDialogAndShowsItsResult) {
  setPlan(TestFamily::kUpdateFailsAtOnce, 2001);
  start();
  confirmNextUpdate();
  pressUpdate();
  // The failure names its device.
  const std::string failure = "Amp One: Could not connect to the device.";
  ASSERT_TRUE(runUntil([&] { return alertShown(failure); })) << ::testing::PrintToString(alertTexts());
  settle();

  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0);
  const std::vector<std::string> texts = alertTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), failure), 1);
  EXPECT_EQ(texts.back(), failure);
  EXPECT_EQ(TestFamilyUpdateCounters(amp).lastResult, 2001);
}

// Pulled out while its update runs: the update ends as a vanished device's
// does, the user is told, and the device leaves the list.
TEST_F(FirmwareUpdateEndToEnd, ADeviceWithdrawnMidUpdateGivesTheFailedUpdateResult) {
  setPlan(TestFamily::kUpdateNeverEnds, 0, "v1.05");
  start();
  bool withdrawn = false;
  OnEveryPass unplug([&] {
    if (withdrawn || TestFamilyUpdateCounters(amp).blocked == 0 || QELGetGUI()->countModalRuns() == 0) return;
    withdrawn = true;
    TestFamilySetAvailable(amp, false);
    TestFamilyReportFamilyChanged(0, 1);
  });
  confirmNextUpdate();
  pressUpdate();
  const std::string failed =
      "Amp One: The firmware update has not been successful.\nPlease restart your device and retry to update.";
  ASSERT_TRUE(runUntil([&] { return alertShown(failed); })) << ::testing::PrintToString(alertTexts());
  settle();

  EXPECT_TRUE(withdrawn);
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0);
  EXPECT_EQ(alertTexts().back(), failed);
  EXPECT_EQ(TestFamilyUpdateCounters(amp).lastResult, 2005);
  EXPECT_EQ(ampItem(), nullptr) << "an unplugged device leaves the list";
}

// The device's family fails while the device updates and is dropped: the
// family is let go only once the update that still calls into it has ended.
TEST_F(FirmwareUpdateEndToEnd, AFamilyDroppedMidUpdateIsLetGoOnlyOnceTheUpdateEnded) {
  setPlan(TestFamily::kUpdateNeverEnds, 0);
  start();
  bool dropped = false;
  int passesAfterDrop = 0;
  OnEveryPass fail([&] {
    if (!dropped) {
      if (TestFamilyUpdateCounters(amp).blocked == 0 || QELGetGUI()->countModalRuns() == 0) return;
      dropped = true;
      TestFamilySetThrowFrom(0, TestFamily::kThrowFromDeviceCount);
      TestFamilyReportFamilyChanged(0, 1);
    } else if (++passesAfterDrop == 20) {
      TestFamilyEndUpdate(amp, 0);
    }
  });
  confirmNextUpdate();
  pressUpdate();
  ASSERT_TRUE(runUntil([] { return alertShown(kSuccess); })) << ::testing::PrintToString(alertTexts());
  settle();

  EXPECT_TRUE(dropped);
  EXPECT_EQ(ampItem(), nullptr) << "the failed family's device left the list";
  const TestFamily::UpdateCounters counters = TestFamilyUpdateCounters(amp);
  EXPECT_EQ(counters.ended, 1);
  EXPECT_EQ(counters.endedAfterFamilyLeft, 0) << "the family was let go while the update still used it";
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0);
  // Let go on a later poll of the families, not only at the shut-down.
  EXPECT_TRUE(runUntil([] { return TestFamilyCounters(0).detaches == 1; }));
}

// The user quits while the device still works: the shut-down waits for the
// update to end before it lets go of the families. The device ends it a
// moment after the shut-down began; a shut-down that does not wait returns
// before that.
TEST_F(FirmwareUpdateEndToEnd, QuittingDuringAnUpdateJoinsTheWorkerBeforeTheFamiliesAreLetGo) {
  setPlan(TestFamily::kUpdateNeverEnds, 0);
  start();
  OnEveryPass quit([&] {
    if (TestFamilyUpdateCounters(amp).blocked != 0 && QELGetGUI()->countModalRuns() != 0) QELGetGUI()->quit(0);
  });
  confirmNextUpdate();
  pressUpdate();
  ASSERT_TRUE(runUntil([] { return QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding); }));
  ASSERT_EQ(TestFamilyUpdateCounters(amp).blocked, 1) << "still updating when the loop ended";

  std::atomic<bool> shuttingDown = false;
  std::thread device([&] {
    while (!shuttingDown.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TestFamilyEndUpdate(amp, 0);
  });
  shuttingDown = true;
  application->shutdown();
  started = false;
  const TestFamily::UpdateCounters atShutDown = TestFamilyUpdateCounters(amp);
  device.join();

  EXPECT_EQ(atShutDown.ended, 1) << "the shut-down returned before the update ended";
  EXPECT_EQ(atShutDown.endedAfterFamilyLeft, 0) << "the family was let go while the update still used it";
  EXPECT_EQ(TestFamilyCounters(0).detaches, 1);
}

}  // namespace
