// The test family's firmware side, driven as the host's updater drives a
// device: its information request, and its update on another thread with a
// progress sink that records what arrives.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostinterfaces/firmwareprogress.h"
#include "hostinterfaces/hostdeviceinterface.h"
#include "hostinterfaces/resultcodes.h"
#include "hostinterfaces/valuerequest.h"
#include "testfamily/testfamilycontrol.h"

namespace {

using namespace Gearbay::Host;

// Turns each progress call into one line of text, so that a test can compare a whole sequence at
// once. The mutex is needed because an update may record from another thread while the test reads.
class RecordingSink final : public FirmwareProgressInterface {
 public:
  void beginUpdate() override { record("begin"); }
  void updateProgress(const FirmwareProgress* progress) override {
    // The index is shown from 1 and the progress in tenths. The opening report, with index -1, no
    // name and progress -1, becomes "0 0/2  -10", with two spaces around the empty name; half done
    // shows as 5.
    record(std::to_string(progress->phase) + " " + std::to_string(progress->stepIndex + 1) + "/" +
           std::to_string(progress->stepCount) + " " + progress->stepName + " " +
           std::to_string(int(progress->progress * 10)));
  }
  void endUpdate(int32_t result) override { record("end " + std::to_string(result)); }

  // Returns a copy, so the caller can compare it after the lock is gone.
  std::vector<std::string> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  void record(const std::string& text) {
    std::lock_guard lock(mutex_);
    reports_.push_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> reports_;
};

HostDeviceInterface* hostDevice(int device) { return static_cast<HostDeviceInterface*>(TestFamilyHostDevice(device)); }

// Asks through the same request the host uses. The texts are copied into strings before the
// request goes out of scope.
std::pair<std::string, std::string> firmwareInfo(int device) {
  FirmwareInfoRequest request;
  hostDevice(device)->getValue(&request.header);
  return {request.installedVersion, request.availableVersion};
}

// Without a test's thread able to sleep, the blocked update is awaited by yielding.
void awaitBlocked(int device) {
  while (TestFamilyUpdateCounters(device).blocked == 0) std::this_thread::yield();
}

// Gives each test a fresh device in family 0 with fixed version texts. The plug-in's state is
// shared by the whole process, hence the reset on both sides.
class TestFamilyFirmware : public ::testing::Test {
 protected:
  void SetUp() override {
    TestFamilyReset();
    TestFamily::DeviceSpec spec;
    spec.deviceFlags = 0x2;
    spec.installedVersion = "v1.04";
    spec.availableVersion = "v1.05";
    device = TestFamilyAddDevice(0, &spec);
  }
  void TearDown() override { TestFamilyReset(); }

  int device = -1;
  RecordingSink sink;
};

TEST_F(TestFamilyFirmware, AnswersItsInformationAndTheDerivedFormWithoutIt) {
  EXPECT_EQ(firmwareInfo(device), std::make_pair(std::string("v1.04"), std::string("v1.05")));
  // An empty text is an answer of its own: once versions have been set, the device doesn't fall
  // back to the derived form.
  TestFamilySetFirmwareInfo(device, "", "v2.00");
  EXPECT_EQ(firmwareInfo(device), std::make_pair(std::string(""), std::string("v2.00")));

  TestFamily::DeviceSpec plain;
  // No version texts here, so 0x104 is read as 1 and 04, and the available version comes from
  // 0x105.
  plain.firmwareVersion = 0x104;
  EXPECT_EQ(firmwareInfo(TestFamilyAddDevice(0, &plain)), std::make_pair(std::string("v1.04"), std::string("v1.05")));
}

TEST_F(TestFamilyFirmware, AnUpdateReportsItsPhasesAndStepsThenAnswersTheChosenResult) {
  TestFamily::UpdatePlan plan;
  plan.result = 2003;
  plan.steps = "Application;Presets";
  plan.installedAfter = "v1.05";
  TestFamilySetUpdatePlan(device, &plan);

  EXPECT_EQ(hostDevice(device)->updateFirmware(&sink, 0), 2003);
  // The host's task reports its own begin and end: the device only reports progress.
  EXPECT_EQ(sink.reports(), (std::vector<std::string>{"0 0/2  -10", "1 1/2 Application -10", "1 1/2 Application 5",
                                                      "1 1/2 Application 10", "1 2/2 Presets -10", "1 2/2 Presets 5",
                                                      "1 2/2 Presets 10"}));
  // The first run answered 2003, so installedAfter was not applied although every step was
  // reported.
  EXPECT_EQ(firmwareInfo(device).first, "v1.04") << "only a result of 0 installs the new version";

  plan.result = 0;
  TestFamilySetUpdatePlan(device, &plan);
  EXPECT_EQ(hostDevice(device)->updateFirmware(&sink, 0), 0);
  EXPECT_EQ(firmwareInfo(device), std::make_pair(std::string("v1.05"), std::string("v1.05")));
  const TestFamily::UpdateCounters counters = TestFamilyUpdateCounters(device);
  EXPECT_EQ(counters.started, 2);
  EXPECT_EQ(counters.ended, 2);
  // Each run makes 1 opening report and 3 for each of 2 steps, which is 7, and there were two
  // runs.
  EXPECT_EQ(counters.reports, 14);
  EXPECT_EQ(counters.lastResult, 0);
}

// Each case stops at a different point: the plan's mode inside runUpdate, the options, and the
// availability check. The sink is shared by the cases, so a report from one of them would also
// fail those after it.
TEST_F(TestFamilyFirmware, FailuresBeforeTheFirstReportAnswerWithoutReporting) {
  struct Case {
    const char* what;
    int32_t options;
    bool available;
    int32_t mode;
    int32_t expected;
  };
  for (const Case& c : {Case{"fails at once", 0, true, TestFamily::kUpdateFailsAtOnce, 2001},
                        Case{"options", 1, true, TestFamily::kUpdateRunsSteps, kResultUnsupported},
                        Case{"unplugged", 0, false, TestFamily::kUpdateRunsSteps, kResultNotAvailable}}) {
    TestFamily::UpdatePlan plan;
    plan.mode = c.mode;
    plan.result = 2001;
    TestFamilySetUpdatePlan(device, &plan);
    TestFamilySetAvailable(device, c.available);
    EXPECT_EQ(hostDevice(device)->updateFirmware(&sink, c.options), c.expected) << c.what;
    EXPECT_TRUE(sink.reports().empty()) << c.what;
  }
}

TEST_F(TestFamilyFirmware, AnUpdateThatNeverEndsWaitsForTheTestOrForTheDeviceToVanish) {
  TestFamily::UpdatePlan plan;
  plan.mode = TestFamily::kUpdateNeverEnds;
  plan.steps = "Application;Presets";
  plan.installedAfter = "v1.05";
  TestFamilySetUpdatePlan(device, &plan);
  // A request made before anything is blocked is refused and not remembered; otherwise the update
  // below would end at once.
  EXPECT_FALSE(TestFamilyEndUpdate(device, 0)) << "nothing blocked yet";

  int32_t result = -1;
  std::thread updater([&] { result = hostDevice(device)->updateFirmware(&sink, 0); });
  // The request to end is accepted only once the update is blocked. From then on the sink no
  // longer changes either, so its exact content can be compared.
  awaitBlocked(device);
  EXPECT_EQ(sink.reports(), (std::vector<std::string>{"0 0/2  -10", "1 1/2 Application -10"}));
  EXPECT_TRUE(TestFamilyEndUpdate(device, 0));
  // The result is written by the other thread and may be read only after the join.
  updater.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(firmwareInfo(device).first, "v1.05");

  // Unplugged mid-update: it ends as a vanished device's update does.
  std::thread second([&] { result = hostDevice(device)->updateFirmware(&sink, 0); });
  // Unplugging before the update has passed its availability check would give kResultNotAvailable
  // instead of the failure expected here.
  awaitBlocked(device);
  TestFamilySetAvailable(device, false);
  second.join();
  EXPECT_EQ(result, kResultUpdateFailed);
  const TestFamily::UpdateCounters counters = TestFamilyUpdateCounters(device);
  EXPECT_EQ(counters.ended, 2);
  EXPECT_EQ(counters.blocked, 0);
  // The family was neither detached nor released while the updates ran, so neither run counts as
  // having outlived it.
  EXPECT_EQ(counters.endedAfterFamilyLeft, 0);
}

}  // namespace
