/*
 * Drives a real SimpleFirmwareUpdater, its worker pool and the event loop against fake devices,
 * and checks what the headless presenter recorded. A test usually scripts the answer to the
 * question, calls update(), lets a held device finish and pumps the loop until the result box
 * appears. Two threads take part: the device's update runs on the worker, while its messages are
 * handled only when the test's thread runs the loop. The first test checks the result texts alone,
 * and the last one the process-wide instance, which the fixture does not use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/messaging/message.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/threadpool.h"
#include "updater/firmwareresult.h"
#include "updater/simplefirmwareupdater.h"
#include "updater/tests/fakeupdatedevice.h"

namespace Gearbay {
namespace {

using UpdaterTesting::FakeUpdateDevice;

// Pins both the box kind and the exact wording for each listed result code, so a changed text or a
// code moved between success and error fails here.
TEST(FirmwareResultMessage, EveryCodeOfTheTableAndTheGenericTextForOthers) {
  const std::string ok = "The firmware has been updated successfully.";
  const std::string notOk = "The firmware update has not been successful.\n";
  // The last four rows fall through to the generic text: 42 and 2004 are printed in decimal,
  // negative codes as eight hex digits, so -1 reads 0xFFFFFFFF. 2004 is listed because its
  // neighbours 2003 and 2005 have texts of their own and it has none. The casts are needed because
  // values such as 0x80040154 exceed INT32_MAX while the code is a signed 32-bit number.
  const std::vector<std::tuple<int32_t, int, std::string>> table = {
      {0, UpdaterAlert::kSuccess, ok},
      {2003, UpdaterAlert::kSuccess, ok + "\n\nPlease turn your device off and then on again."},
      {2006, UpdaterAlert::kSuccess,
       ok + "\n\nPlease power off and disconnect any Thunderbolt and power cables from your device for 10 seconds, "
            "then reconnect Thunderbolt and power cables before turning back on."},
      {2007, UpdaterAlert::kSuccess, ok + "\n\nPlease disconnect, then connect the USB cable."},
      {2001, UpdaterAlert::kError, "Could not connect to the device."},
      {2002, UpdaterAlert::kError,
       "Another application blocked the firmware update. Please close all other applications and restart the "
       "device before performing the update."},
      {-2147024882, UpdaterAlert::kError,
       "Another application blocked the firmware update. Please close all other applications and restart the "
       "device before performing the update."},
      {2005, UpdaterAlert::kError, notOk + "Please restart your device and retry to update."},
      {2008, UpdaterAlert::kError,
       "Please wait for the device driver installation to finish, then re-plug the device and try again."},
      {2009, UpdaterAlert::kError, notOk + "Please reselect the device and try again."},
      {static_cast<int32_t>(0x80040154), UpdaterAlert::kError, "The MIDI port of the device could not be found."},
      {static_cast<int32_t>(0x80075010), UpdaterAlert::kError,
       "Multiple devices of same type connected. Please disconnect all but one to update the firmware."},
      {42, UpdaterAlert::kError, "The firmware update failed with error code 42."},
      {2004, UpdaterAlert::kError, "The firmware update failed with error code 2004."},
      {-1, UpdaterAlert::kError, "The firmware update failed with error code 0xFFFFFFFF."},
      {static_cast<int32_t>(0x80000001), UpdaterAlert::kError, "The firmware update failed with error code 0x80000001."},
  };
  for (const auto& [code, kind, text] : table) {
    // The code is streamed into both expectations, as a failure inside the loop would not
    // otherwise tell which row it came from.
    const FirmwareResultMessage message = firmwareResultMessage(code);
    EXPECT_EQ(message.kind, kind) << code;
    EXPECT_EQ(message.text, text) << code;
  }
}

// The updater with a pool of one worker, the headless presenter and the
// real event loop (posts wake it; nothing here waits on time).
class UpdaterTest : public testing::Test {
 protected:
  // The presenter and the GUI are shared by the tests, so both are emptied before the updater is
  // made. The updater comes from new rather than instance(): each test gets a fresh one that the
  // root does not hold.
  void SetUp() override {
    presenter()->clear();
    QELGetGUI()->reset();
    updater = new SimpleFirmwareUpdater;
    QEL::ThreadPoolDescription description;
    // setThreadPool takes over the reference to the new pool, so the fixture must not release it.
    updater->setThreadPool(QELCreateThreadPool(&description));
  }
  // The order matters: devices are let go, the worker is joined, then the updater, the bus devices
  // and at last the fakes are given up. The worker calls the fake through its bus device, so
  // neither may go before the join.
  void TearDown() override {
    // A test that failed early may leave a device held; its worker would then wait forever in
    // updateFirmware, and the stop below would never return.
    for (FakeUpdateDevice* device : devices) {
      device->letGo();
    }
    updater->stopThreadPool();
    updater->release();
    for (BusDevice* bus : busDevices) {
      bus->release();
    }
    // FakeUpdateDevice::release() does nothing, so releasing the bus devices does not free the
    // fakes; they are deleted here.
    for (FakeUpdateDevice* device : devices) {
      delete device;
    }
    presenter()->clear();
  }

  static QEL::IHeadlessPresenter* presenter() { return QELGetHeadlessPresenter(); }

  // Takes ownership of the fake and returns a bus device that the fixture releases, so tests free
  // neither. The number passed on is the count before the insertion: the first device gets 0, the
  // second 1.
  BusDevice* addDevice(FakeUpdateDevice* device) {
    devices.push_back(device);
    busDevices.push_back(new BusDevice(nullptr, device, static_cast<int>(busDevices.size())));
    return busDevices.back();
  }

  // Scripts one confirmation, so a test calls it once for each update it wants to go through. With
  // no answer scripted, update() is expected to return false.
  void confirmNext() { presenter()->addAnswer(QEL::PresenterRequest::kAlert, "Do you want to update", 0); }

  // Walks the presenter's log by index until getRecord reports no more, keeping the order in which
  // things were shown; tests rely on that order when they index the outcome.
  std::vector<QEL::PresenterRecord> records(int32_t kind) const {
    std::vector<QEL::PresenterRecord> found;
    QEL::PresenterRecord record;
    for (int i = 0; presenter()->getRecord(record, i); ++i) {
      if (record.kind == kind) {
        found.push_back(record);
      }
    }
    return found;
  }
  std::vector<std::string> texts(int32_t kind) const {
    std::vector<std::string> found;
    for (const QEL::PresenterRecord& record : records(kind)) {
      found.push_back(record.text);
    }
    return found;
  }
  // The result boxes: messages other than the notice before an update.
  std::vector<QEL::PresenterRecord> results() const {
    std::vector<QEL::PresenterRecord> found;
    for (const QEL::PresenterRecord& record : records(QEL::PresenterRequest::kAlert)) {
      // Alerts of three sorts share one kind: the question is dropped by its flag, the notice by a
      // phrase of its text. A reworded notice would be counted as a result and end
      // pumpUntilResults too early.
      if (!record.question && std::string(record.text).find("may take several minutes") == std::string::npos) {
        found.push_back(record);
      }
    }
    return found;
  }

  // Runs the loop until the count of results is reached (a cap keeps a
  // fault from hanging the test).
  void pumpUntilResults(size_t count) {
    // When the cap is reached the loop just falls through, and the expectations of the calling
    // test report the missing result.
    for (int pass = 0; pass < 5000 && results().size() < count; ++pass) {
      QELGetGUI()->runPass(20);
    }
    // Whatever is posted once the result is up (the dialog let go) is delivered.
    for (int pass = 0; pass < 5; ++pass) {
      QELGetGUI()->runPass(5);
    }
  }

  // Holds the reference from new until TearDown releases it.
  SimpleFirmwareUpdater* updater = nullptr;
  // Owned by the fixture: addDevice fills the list and TearDown deletes its entries.
  std::vector<FakeUpdateDevice*> devices;
  std::vector<BusDevice*> busDevices;
};

TEST_F(UpdaterTest, TheQuestionNamesTheVersionsTheDeviceTold) {
  BusDevice* withVersions = addDevice(new FakeUpdateDevice("Halbrin LTX"));
  auto* silent = new FakeUpdateDevice("Halbrin Micro Plus");
  // getValue then returns without writing to the request, which is how a device that knows no
  // versions looks to the updater.
  silent->answersVersions = false;
  BusDevice* withoutVersions = addDevice(silent);

  // No answer is scripted, so both calls stop at the question. That also keeps the log to two
  // alerts, as the notice follows only a confirmation.
  EXPECT_FALSE(updater->update(withVersions));
  EXPECT_FALSE(updater->update(withoutVersions));

  const std::vector<QEL::PresenterRecord> questions = records(QEL::PresenterRequest::kAlert);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_TRUE(questions[0].question);
  EXPECT_EQ(std::string(questions[0].text),
            "Do you want to update the firmware of Halbrin LTX?\n\nInstalled version: 1.0.0\nNew version: 1.2.0\n");
  EXPECT_EQ(std::string(questions[1].text), "Do you want to update the firmware of Halbrin Micro Plus?");
}

TEST_F(UpdaterTest, ADeclinedQuestionQueuesNothing) {
  auto* device = new FakeUpdateDevice("Halbrin LTX");
  BusDevice* bus = addDevice(device);
  presenter()->addAnswer(QEL::PresenterRequest::kAlert, "Do you want to update", QEL::AlertResult::kNo);

  EXPECT_FALSE(updater->update(bus));
  for (int pass = 0; pass < 5; ++pass) {
    QELGetGUI()->runPass(5);
  }
  // Joining the worker first makes the count below final: an update queued by mistake could
  // otherwise start after the check.
  updater->stopThreadPool();
  EXPECT_EQ(device->updatesStarted, 0);
  EXPECT_FALSE(updater->isUpdating(bus)) << "a declined device may be asked for again";
  EXPECT_TRUE(records(QEL::PresenterRequest::kWindow).empty()) << "no progress dialog";
}

TEST_F(UpdaterTest, AnUpdateShowsItsStepsAndEndsWithItsResult) {
  auto* device = new FakeUpdateDevice("Halbrin LTX");
  // Step indices count from 0 and are shown from 1. Fractions become percentages, 0.5 giving 50,
  // while -1 is passed on as -1. The record added below names no step and brings back the general
  // text.
  device->reports = {FakeUpdateDevice::step(0, 3, "Application", 0.5f),
                     FakeUpdateDevice::step(1, 3, "Presets", -1.0f),
                     FakeUpdateDevice::step(2, 3, "Footswitch", 1.0f)};
  Host::FirmwareProgress settling;
  settling.progress = -1.0f;
  device->reports.push_back(settling);
  device->result = 2003;
  BusDevice* bus = addDevice(device);
  device->hold();  // the dialog is up before the reports come
  confirmNext();

  ASSERT_TRUE(updater->update(bus));
  EXPECT_TRUE(updater->isUpdating(bus));
  // Once the dialog runs modally, a loop pass does not return to the test, so the device has to be
  // let go from inside that run; a letGo() placed after the pump would never be reached.
  UpdaterTesting::OnceTheDialogRuns trigger([device] { device->letGo(); });
  pumpUntilResults(1);

  const std::vector<QEL::PresenterRecord> steps = records(QEL::PresenterRequest::kProgress);
  std::vector<std::pair<std::string, int>> shown;
  for (const QEL::PresenterRecord& record : steps) {
    shown.emplace_back(record.text, record.style);
  }
  // Text and value are recorded one after the other, so each report gives two entries: the new
  // text with the old value, then the new value. Step 2 thus appears first with 50, then with -1.
  // The opening entry and four reports make nine.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Working on firmware update...", 0},
      {"Step 1 of 3: Application", 0},
      {"Step 1 of 3: Application", 50},
      {"Step 2 of 3: Presets", 50},
      {"Step 2 of 3: Presets", -1},
      {"Step 3 of 3: Footswitch", -1},
      {"Step 3 of 3: Footswitch", 100},
      {"Working on firmware update...", 100},
      {"Working on firmware update...", -1},
  };
  EXPECT_EQ(shown, expected);
  ASSERT_EQ(results().size(), 1u);
  EXPECT_EQ(std::string(results()[0].text),
            "The firmware has been updated successfully.\n\nPlease turn your device off and then on again.");
  EXPECT_EQ(results()[0].style, UpdaterAlert::kSuccess);
  // Before the update, a notice (alert kind 1; 0 is success, 2 error).
  std::vector<QEL::PresenterRecord> notices;
  for (const QEL::PresenterRecord& record : records(QEL::PresenterRequest::kAlert)) {
    if (!record.question && std::string(record.text).find("may take several minutes") != std::string::npos) {
      notices.push_back(record);
    }
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(std::string(notices[0].text),
            "The update process may take several minutes.\nPlease do not turn off the Halbrin LTX until prompted.");
  EXPECT_EQ(notices[0].style, 1);
  EXPECT_EQ(records(QEL::PresenterRequest::kCloseWindow).size(), 1u) << "the dialog closed";
  // The dialog names the device in its title and keeps the warning up.
  const std::vector<QEL::PresenterRecord> windows = records(QEL::PresenterRequest::kWindow);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(std::string(windows[0].title), "Device Firmware Update - Halbrin LTX");
  EXPECT_EQ(std::string(windows[0].text), "Please do not turn off or disconnect the device!");
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0);
  EXPECT_FALSE(updater->isProgressDialogOpen());
  EXPECT_FALSE(updater->isUpdating(bus));
  // The device answered 2003, yet 0 is expected here, so this getter is no way to learn the
  // device's code afterwards.
  EXPECT_EQ(updater->getResultCode(), 0);
}

// A device's records are outside input: the last step index there is and a
// name that fills its whole field are shown as they came.
TEST_F(UpdaterTest, OddProgressRecordsAreShownWithoutOverflowOrLoss) {
  auto* device = new FakeUpdateDevice("Halbrin LTX");
  // The shown number is the index plus one, and 2147483647 + 1 does not fit 32 signed bits; the
  // sum has to be made in a wider type to read 2147483648.
  Host::FirmwareProgress lastIndex = FakeUpdateDevice::step(INT32_MAX, 2, "Presets", 0.5f);
  Host::FirmwareProgress fullName = FakeUpdateDevice::step(0, 2, "", 0.5f);
  // Leaves no terminating zero in the field, so a reader that looks for one would run past it. The
  // expected text holds all 64 characters.
  std::memset(fullName.stepName, 'x', sizeof fullName.stepName);
  device->reports = {lastIndex, fullName};
  BusDevice* bus = addDevice(device);
  device->hold();
  confirmNext();

  ASSERT_TRUE(updater->update(bus));
  UpdaterTesting::OnceTheDialogRuns trigger([device] { device->letGo(); });
  pumpUntilResults(1);

  const std::vector<std::string> shown = texts(QEL::PresenterRequest::kProgress);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Step 2147483648 of 2: Presets"), shown.end())
      << ::testing::PrintToString(shown);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Step 1 of 2: " + std::string(64, 'x')), shown.end())
      << ::testing::PrintToString(shown);
}

TEST_F(UpdaterTest, TwoUpdatesInSequenceEachShowTheirDialogAndResult) {
  auto* first = new FakeUpdateDevice("Halbrin LTX");
  first->result = 0;
  auto* second = new FakeUpdateDevice("Halbrin Micro Plus");
  second->result = 2005;
  BusDevice* firstBus = addDevice(first);
  BusDevice* secondBus = addDevice(second);
  first->hold();
  confirmNext();
  confirmNext();

  // Both devices are held, so the single worker stays in the first update while the second is
  // asked for and queued behind it.
  second->hold();
  ASSERT_TRUE(updater->update(firstBus));
  ASSERT_TRUE(updater->update(secondBus)) << "another device waits in the queue";
  first->letGo();
  // The second update has begun before the loop hears of the first: its
  // begin comes while the first one's dialog is still up.
  while (second->updatesStarted == 0) {
    std::this_thread::yield();
  }
  UpdaterTesting::OnceTheDialogRuns trigger([second] { second->letGo(); });
  pumpUntilResults(2);

  const std::vector<QEL::PresenterRecord> shown = results();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(std::string(shown[0].text), "The firmware has been updated successfully.");
  // An error names its device: two were updated.
  EXPECT_EQ(std::string(shown[1].text),
            "Halbrin Micro Plus: The firmware update has not been successful.\nPlease restart your device and retry "
            "to update.");
  EXPECT_EQ(shown[1].style, UpdaterAlert::kError);
  EXPECT_EQ(first->updatesEnded + second->updatesEnded, 2);
  // Two updates but one window: the worker posts the first one's end before it takes the second
  // task, so that end was already waiting when the loop ran, and only the second device's dialog
  // was recorded.
  ASSERT_EQ(records(QEL::PresenterRequest::kWindow).size(), 1u) << "the second update ran its own dialog";
  EXPECT_EQ(std::string(records(QEL::PresenterRequest::kWindow)[0].title),
            "Device Firmware Update - Halbrin Micro Plus");
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0);
  EXPECT_FALSE(updater->isProgressDialogOpen());
}

TEST_F(UpdaterTest, AnUpdateThatEndsBeforeItsDialogRunsStillEndsAndShowsItsResult) {
  auto* device = new FakeUpdateDevice("Halbrin LTX");
  device->result = 2001;
  BusDevice* bus = addDevice(device);
  confirmNext();
  // The device is not held here, so the worker can finish while this thread has not yet run the
  // loop.
  ASSERT_TRUE(updater->update(bus));
  // Begin and end are both queued before the loop runs once.
  for (int tries = 0; tries < 100000 && device->updatesEnded == 0; ++tries) {
    std::this_thread::yield();
  }
  pumpUntilResults(1);

  ASSERT_EQ(results().size(), 1u);
  EXPECT_EQ(std::string(results()[0].text), "Halbrin LTX: Could not connect to the device.");
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0) << "no dialog left running";
  EXPECT_FALSE(updater->isProgressDialogOpen());
}

TEST_F(UpdaterTest, AResultWithoutAProgressDialogIsStillShown) {
  // Called directly, with no begin before it and no device named: the box is up when the call
  // returns, without a loop pass, and its error text has no device name in front.
  updater->endProgress(2008);
  ASSERT_EQ(results().size(), 1u);
  EXPECT_EQ(std::string(results()[0].text),
            "Please wait for the device driver installation to finish, then re-plug the device and try again.");
}

TEST_F(UpdaterTest, AnEarlyCloseNeverOvertakesTheRunOfTheDialog) {
  updater->beginProgress();
  // The dialog counts as open from beginProgress on, before the loop has had a chance to run it;
  // the close posted next falls into that gap.
  ASSERT_TRUE(updater->isProgressDialogOpen());
  // A close that arrives before the dialog runs must not leave the later run
  // without an end.
  QEL::post(updater->asObserver(), 0, "closeProgressDialog");
  updater->endProgress(0);
  pumpUntilResults(1);
  EXPECT_EQ(results().size(), 1u);
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0);
  EXPECT_FALSE(updater->isProgressDialogOpen());
}

TEST_F(UpdaterTest, ASecondUpdateOfARunningDeviceIsRefused) {
  auto* device = new FakeUpdateDevice("Halbrin LTX");
  BusDevice* bus = addDevice(device);
  device->hold();
  confirmNext();
  // The second answer is scripted on purpose: if the updater did ask again, the question would be
  // confirmed and the update queued, so a refusal can only come from the device's mark.
  confirmNext();
  ASSERT_TRUE(updater->update(bus));
  // Counts the notice as well as the question, as both are alerts; the refused call must add
  // neither.
  const size_t questions = records(QEL::PresenterRequest::kAlert).size();

  EXPECT_FALSE(updater->update(bus));
  EXPECT_EQ(records(QEL::PresenterRequest::kAlert).size(), questions) << "not even asked";
  device->letGo();
  pumpUntilResults(1);
  EXPECT_EQ(device->updatesStarted, 1);
  EXPECT_FALSE(updater->isUpdating(bus));
}

TEST_F(UpdaterTest, StoppingThePoolWaitsForTheRunningUpdateBeforeItsDeviceIsLetGo) {
  auto* device = new FakeUpdateDevice("Halbrin LTX");
  BusDevice* bus = addDevice(device);
  device->hold();
  confirmNext();
  ASSERT_TRUE(updater->update(bus));
  // Waits until the worker is inside the update, so that the stop meets a running update and not
  // one still in the queue.
  while (device->updatesStarted == 0) {
    std::this_thread::yield();
  }
  // The quit: the update is told to end, and the pool is stopped at once.
  std::thread cancel([device] { device->letGo(); });
  updater->stopThreadPool();
  cancel.join();
  EXPECT_EQ(device->updatesEnded, 1) << "the worker was joined before the stop returned";
  EXPECT_EQ(updater->getThreadPool(), nullptr);
  // The missing pool is checked before the question, so no answer needs to be scripted.
  EXPECT_FALSE(updater->update(bus)) << "nothing is queued once the pool is gone";
}

}  // namespace
}  // namespace Gearbay

namespace Gearbay {
namespace {

// Made by name (a plug-in asking the class registry), the updater must be the
// one that holds the pool; a second one would refuse every update.
TEST(SimpleFirmwareUpdaterRecord, HandsOutTheProcessWideInstanceWithOneMoreReference) {
  SimpleFirmwareUpdater* shared = SimpleFirmwareUpdater::instance();
  // The count is compared with this starting value, not with a fixed number, since the root
  // already holds a reference of its own.
  const uint32_t before = shared->getRetainCount();
  // The registry's factory calls instance() and retains it, so each createObject() hands the
  // caller one reference to release: the count goes to before + 1, then before + 2, and the two
  // releases bring it back.
  QEL::Object* made = SimpleFirmwareUpdater::metaClass.createObject();
  EXPECT_EQ(made, shared);
  EXPECT_EQ(shared->getRetainCount(), before + 1);
  QEL::Object* again = SimpleFirmwareUpdater::metaClass.createObject();
  EXPECT_EQ(again, shared);
  again->release();
  made->release();
  EXPECT_EQ(shared->getRetainCount(), before);
  EXPECT_EQ(SimpleFirmwareUpdater::existing(), shared);
}

}  // namespace
}  // namespace Gearbay
