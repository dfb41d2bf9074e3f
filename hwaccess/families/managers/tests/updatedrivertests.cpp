// The update driver over a scripted job: which sections it sends, what it
// answers, what it reports and how it paces its waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ampbridge/testing/fakehost.h"
#include "families/devices/hardwaredevice.h"
#include "families/devices/updatepacer.h"
#include "families/managers/devicefamilymanager.h"
#include "families/managers/tests/fakesource.h"
#include "families/models/devicemodelregistry.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

namespace {

// What the jobs of one update were asked; it outlives them.
struct JobLog {
  int created = 0;
  bool destroyed = false;
  int checks = 0;
  int finishes = 0;
  int waits = 0;
  std::vector<int32_t> kinds;
  std::vector<int32_t> sizes;
  std::vector<bool> moreFollow;
};

struct Answer {
  int32_t result = 0;
  int32_t finished = 0;
  int32_t current = 0;
  int32_t total = 0;
};

// What a job answers, section by section (by the order of Start).
struct JobScript {
  int32_t checkStatus = kResultSuccess;
  std::vector<int32_t> startResults;  // 0 past the end
  // The GetProgress answers of each section, the last one repeated; a
  // section without any finishes at once.
  std::vector<std::vector<Answer>> progress;
  int32_t waitResult = kResultSuccess;
  int32_t finishResult = kResultSuccess;
  // Runs inside each GetProgress call with the section and the call's number.
  std::function<void(int, int)> onProgress;
};

class ScriptedJob final : public FirmwareJob {
public:
  ScriptedJob(std::shared_ptr<JobLog> log, const JobScript& script) : log_(std::move(log)), script_(script) {
    log_->created++;
  }
  ~ScriptedJob() override { log_->destroyed = true; }

  int32_t CheckStatus() override {
    log_->checks++;
    return script_.checkStatus;
  }
  int32_t Finish() override {
    log_->finishes++;
    return script_.finishResult;
  }
  int32_t Start(const uint8_t*, int32_t size, int32_t kind, bool more) override {
    section_ = log_->kinds.size();
    call_ = 0;
    log_->kinds.push_back(kind);
    log_->sizes.push_back(size);
    log_->moreFollow.push_back(more);
    return section_ < script_.startResults.size() ? script_.startResults[section_] : kResultSuccess;
  }
  int32_t GetProgress(int32_t* finished, int32_t* current, int32_t* total) override {
    if (script_.onProgress) script_.onProgress(int(section_), call_);
    Answer answer{0, 1, 100, 100};
    if (section_ < script_.progress.size() && !script_.progress[section_].empty()) {
      const std::vector<Answer>& answers = script_.progress[section_];
      answer = answers[std::min(size_t(call_), answers.size() - 1)];
    }
    ++call_;
    *finished = answer.finished;
    *current = answer.current;
    *total = answer.total;
    return answer.result;
  }
  int32_t Wait() override {
    log_->waits++;
    return script_.waitResult;
  }

private:
  std::shared_ptr<JobLog> log_;
  JobScript script_;
  size_t section_ = 0;
  int call_ = 0;
};

// Virtual time for the driver's waits. Every look at the clock costs a
// millisecond, so a loop that never pauses still sees time pass, and shows
// by its reports how often it went round.
class VirtualPacer final : public UpdatePacer {
public:
  VirtualPacer() : previous_(setUpdatePacer(this)) {}
  ~VirtualPacer() { setUpdatePacer(previous_); }
  int64_t nowMs() override { return now += 1; }
  void pause(int32_t milliseconds) override {
    pauses.push_back(milliseconds);
    now += milliseconds;
    if (onPause) onPause();
  }

  int64_t now = 0;
  std::vector<int32_t> pauses;
  std::function<void()> onPause;

private:
  UpdatePacer* previous_;
};

class RecordingSink final : public FirmwareProgressInterface {
public:
  void beginUpdate() override {}
  void updateProgress(const FirmwareProgress* progress) override { records.push_back(*progress); }
  void endUpdate(int32_t) override {}
  std::vector<FirmwareProgress> records;
};

// A family of whatever model its units report, each a plain hardware device.
class AnyModelFamily final : public DeviceFamilyManager {
public:
  explicit AnyModelFamily(DeviceSource* source) : DeviceFamilyManager(source, true) {}

protected:
  HardwareDevice* createDevice(const DeviceInfoRecord& record) override { return new UsbDfuDevice(record, this); }
  bool refreshWhileUpdating() const override { return true; }
};

struct SectionSpec {
  int32_t kind;
  uint32_t flags;
  int32_t size;
  const char* name = "Section";
};

const uint8_t kImage[4096] = {};

// A model of its own for each call: the registry keeps the first record of a
// type id.
uint64_t registerModel(const std::vector<SectionSpec>& sections) {
  static uint16_t nextProduct = 0x0100;
  auto* record = new DeviceModelRecord;
  record->typeId = DeviceModelRecord::typeIdOf(0x7E57, nextProduct++);
  record->name = "Bench unit";
  for (const SectionSpec& spec : sections) {
    EXPECT_TRUE(record->appendSection({spec.kind, 0x01000000, kImage, spec.size, spec.name, spec.flags}));
  }
  EXPECT_TRUE(DeviceModelRegistry::instance().add(record));
  return record->typeId;
}

const std::vector<SectionSpec> kThreeSections{{0, 3, 100, "Application"}, {4, 2, 200, "Presets"},
                                              {3, 2, 300, "Footswitch"}};

// One listed, open unit of a model, its family attached on this thread (the
// host's), and the job its adapter hands out.
struct Rig {
  explicit Rig(const std::vector<SectionSpec>& sections, uint8_t keepOpen = 1)
      : family(new AnyModelFamily(new FakeSource(bus))) {
    DeviceInfoRecord info;
    info.typeId = registerModel(sections);
    info.deviceId = "unit-1";
    info.serial = "U1";
    info.keepOpenDuringUpdate = keepOpen;
    unit = bus->plug(info);
    unit->makeJob = [this]() -> FirmwareJob* { return new ScriptedJob(log, script); };
    EXPECT_EQ(family->attach(&host), kResultSuccess);
    EXPECT_EQ(family->getDeviceCount(), 1);
  }
  ~Rig() {
    family->detach();
    family->release();
  }

  HostDeviceInterface* device() { return family->getDevice(0); }
  int32_t update(int32_t options = 0) { return device()->updateFirmware(&sink, options); }
  void unplug() {
    bus->unplug(unit);
    bus->listener->sourceChanged(DeviceFamilyHostInterface::kDevicesChanged);
  }
  void replug() {
    bus->replug(unit);
    bus->listener->sourceChanged(DeviceFamilyHostInterface::kDevicesChanged);
  }

  VirtualPacer pacer;
  std::shared_ptr<FakeBus> bus = std::make_shared<FakeBus>();
  FakeHost host;
  AnyModelFamily* family;
  std::shared_ptr<FakeDevice> unit;
  std::shared_ptr<JobLog> log = std::make_shared<JobLog>();
  JobScript script;
  RecordingSink sink;
};

TEST(UpdateDriver, SendsTheAlwaysSentSectionsAmongTheModelsFirstFiveInTheirOrder) {
  const struct {
    const char* what;
    std::vector<SectionSpec> sections;
    std::vector<int32_t> kinds;
    std::vector<int32_t> sizes;
    std::vector<bool> moreFollow;
  } cases[] = {
      {"application, presets and footswitch", kThreeSections, {0, 4, 3}, {100, 200, 300}, {true, true, false}},
      {"presets not always sent", {{0, 3, 100}, {4, 0, 200}, {3, 2, 300}}, {0, 3}, {100, 300}, {true, false}},
      {"footswitch only", {{3, 2, 300}}, {3}, {300}, {false}},
      {"sent section after four that are not",
       {{0, 1, 1}, {0, 0, 2}, {4, 0, 3}, {3, 1, 4}, {4, 2, 5}},
       {4},
       {5},
       {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.sections);
    EXPECT_EQ(rig.update(), kResultSuccess);
    EXPECT_EQ(rig.log->created, 1);
    EXPECT_EQ(rig.log->kinds, c.kinds);
    EXPECT_EQ(rig.log->sizes, c.sizes);
    EXPECT_EQ(rig.log->moreFollow, c.moreFollow);
    EXPECT_EQ(rig.log->finishes, 1);
    EXPECT_TRUE(rig.log->destroyed);
  }
}

TEST(UpdateDriver, AModelWithNothingToSendOffersNoUpdate) {
  const struct {
    const char* what;
    std::vector<SectionSpec> sections;
  } cases[] = {
      {"no images", {}},
      {"nothing always sent", {{0, 1, 100}, {4, 0, 200}}},
      {"the sent section is the sixth", {{0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 3, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.sections);
    EXPECT_EQ(rig.update(), kResultNotAvailable);
    EXPECT_EQ(rig.log->created, 0);
    EXPECT_TRUE(rig.sink.records.empty());
    EXPECT_EQ(rig.family->deviceUnderUpdate(), nullptr);
  }
}

TEST(UpdateDriver, AnswersWithTheFirstFailureAndStartsNothingAfterIt) {
  using Setup = std::function<void(JobScript&)>;
  const Setup asIs = [](JobScript&) {};
  const struct {
    const char* what;
    int32_t options;
    bool unplugged;
    bool noJob;
    Setup script;
    int32_t result;
    std::vector<int32_t> kindsStarted;
    int waits;
  } cases[] = {
      {"options", 1, false, false, asIs, kResultUnsupported, {}, 0},
      {"device gone", 0, true, false, asIs, kResultNotAvailable, {}, 0},
      {"adapter without a job", 0, false, true, asIs, kResultNotAvailable, {}, 0},
      {"job refuses at its check", 0, false, false, [](JobScript& s) { s.checkStatus = kResultUpdateFailed; },
       kResultUpdateFailed, {}, 0},
      {"second section refuses to start", 0, false, false,
       [](JobScript& s) { s.startResults = {0, kResultUpdateFailed}; }, kResultUpdateFailed, {0, 4}, 1},
      {"second section fails while it runs", 0, false, false,
       [](JobScript& s) { s.progress = {{}, {{0, 0, 10, 100}, {kResultUpdateFailed, 0, 20, 100}}}; },
       kResultUpdateFailed, {0, 4}, 1},
      {"the wait's failure comes first", 0, false, false,
       [](JobScript& s) {
         s.progress = {{{kResultUpdateFailed, 0, 0, 100}}};
         s.waitResult = kResultDeviceIoFailed;
       },
       kResultDeviceIoFailed, {0}, 1},
      {"the job cannot finish", 0, false, false, [](JobScript& s) { s.finishResult = kResultSdkCallFailed; },
       kResultSdkCallFailed, {0, 4, 3}, 0},
      {"every section sent", 0, false, false, asIs, kResultSuccess, {0, 4, 3}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(kThreeSections);
    c.script(rig.script);
    if (c.noJob) rig.unit->makeJob = nullptr;
    if (c.unplugged) rig.unplug();
    EXPECT_EQ(rig.update(c.options), c.result);
    EXPECT_EQ(rig.log->kinds, c.kindsStarted);
    EXPECT_EQ(rig.log->waits, c.waits);
    EXPECT_EQ(rig.log->destroyed, rig.log->created == 1) << "the job is released however the update ends";
    EXPECT_EQ(rig.log->finishes, c.kindsStarted.empty() ? 0 : 1);
    EXPECT_FALSE(rig.family->updating());
    EXPECT_EQ(rig.family->deviceUnderUpdate(), nullptr);
  }
}

// While the sections go, the family knows the device under update and is
// marked updating; afterwards both marks are as they were.
TEST(UpdateDriver, TheFamilyIsMarkedWhileTheSectionsGoAndGetsItsMarksBack) {
  Rig rig(kThreeSections);
  rig.family->setUpdating(true);  // a mark of its own, kept across the update
  std::vector<bool> updating;
  std::vector<HardwareDevice*> underUpdate;
  rig.script.onProgress = [&](int, int) {
    updating.push_back(rig.family->updating());
    underUpdate.push_back(rig.family->deviceUnderUpdate());
  };
  EXPECT_EQ(rig.update(), kResultSuccess);
  ASSERT_EQ(updating.size(), 3u);
  for (size_t i = 0; i < updating.size(); ++i) {
    EXPECT_TRUE(updating[i]);
    EXPECT_EQ(underUpdate[i], static_cast<HardwareDevice*>(static_cast<CoreObject*>(rig.device())));
  }
  EXPECT_TRUE(rig.family->updating());
  EXPECT_EQ(rig.family->deviceUnderUpdate(), nullptr);
}

// Step by step: the step's name first, then its progress; the phase turns to
// the steps once one shows how far it is, and back when the last step has
// come near its end and turns indeterminate. Between two looks at the job the
// driver pauses 50 ms, and after each section its device's settle time.
TEST(UpdateDriver, ReportsEachStepAndItsProgressAndPacesItsLooksAtTheJob) {
  const std::string longName(70, 'n');
  Rig rig({{0, 3, 100, "Application"}, {4, 2, 200, longName.c_str()}});
  rig.script.progress = {
      {{0, 0, 0, 1000}, {0, 0, 500, 1000}, {0, 0, 950, 1000}, {0, 1, 1000, 1000}},
      {{0, 0, 5, 1000}, {0, 0, 400, 1000}, {0, 0, 950, 1000}, {0, 1, 1000, 1000}},
  };
  ASSERT_EQ(rig.update(), kResultSuccess);

  const std::string cut(63, 'n');
  const struct {
    int32_t phase;
    int32_t stepIndex;
    std::string name;
    float progress;
  } expected[] = {
      {0, 0, "Application", -1.0f}, {0, 0, "Application", -1.0f}, {1, 0, "Application", 0.5f},
      {1, 0, "Application", 0.95f}, {1, 0, "Application", -1.0f},  // not the last step: the phase stays
      {1, 1, cut, -1.0f},           {1, 1, cut, -1.0f},            // below 1 % counts as unknown
      {1, 1, cut, 0.4f},            {1, 1, cut, 0.95f},           {0, 1, cut, -1.0f},
  };
  ASSERT_EQ(rig.sink.records.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const FirmwareProgress& record = rig.sink.records[i];
    EXPECT_EQ(record.phase, expected[i].phase);
    EXPECT_EQ(record.stepCount, 2);
    EXPECT_EQ(record.stepIndex, expected[i].stepIndex);
    EXPECT_EQ(std::string(record.stepName), expected[i].name);
    EXPECT_FLOAT_EQ(record.progress, expected[i].progress);
  }
  EXPECT_EQ(rig.pacer.pauses, (std::vector<int32_t>{50, 50, 50, 200, 50, 50, 50, 200, 200}));
}

// A device that does not come back is waited for 20 seconds, reporting at a
// pace: its reports stay a handful per second however fast the loop could go.
// It is then not reported as updated.
TEST(UpdateDriver, TheWaitForADeviceThatDoesNotComeBackIsPacedAndEndsAfterTwentySeconds) {
  Rig rig(kThreeSections, 0);
  rig.script.progress = {{}, {}, {{0, 0, 950, 1000}, {0, 1, 1000, 1000}}};
  bool closedDuringUpdate = false;
  rig.script.onProgress = [&](int section, int) {
    closedDuringUpdate = !rig.device()->isAvailable();
    if (section == 2) rig.bus->unplug(rig.unit);  // gone for good
  };
  std::vector<int32_t> familyCodes;
  int64_t sectionsEndedAt = 0;
  size_t reportsBeforeWait = 0;
  rig.pacer.onPause = [&] {
    if (rig.log->destroyed && sectionsEndedAt == 0) {
      sectionsEndedAt = rig.pacer.now;
      reportsBeforeWait = rig.sink.records.size();
    }
  };
  EXPECT_EQ(rig.update(), kResultUpdateFailed);
  EXPECT_TRUE(closedDuringUpdate) << "a device that does not stay open is closed for its update";
  EXPECT_FALSE(rig.device()->isAvailable());
  EXPECT_FALSE(rig.host.familyCodes.empty());

  const size_t waitReports = rig.sink.records.size() - reportsBeforeWait;
  EXPECT_GE(rig.pacer.now - sectionsEndedAt, 19000);
  EXPECT_LE(rig.pacer.now - sectionsEndedAt, 21000);
  EXPECT_GE(waitReports, 100u);
  EXPECT_LE(waitReports, 201u) << "the wait reports at a pace, not as often as it can";
  for (size_t i = reportsBeforeWait; i < rig.sink.records.size(); ++i) {
    EXPECT_FLOAT_EQ(rig.sink.records[i].progress, -1.0f);
    EXPECT_EQ(rig.sink.records[i].phase, 0) << "the last step came near its end";
  }
}

TEST(UpdateDriver, TheWaitEndsWhenTheDeviceComesBack) {
  Rig rig(kThreeSections, 0);
  int pausesAfterJob = 0;
  rig.script.onProgress = [&](int section, int) {
    if (section == 2) rig.unplug();
  };
  rig.pacer.onPause = [&] {
    if (rig.log->destroyed && ++pausesAfterJob == 5) rig.replug();
  };
  EXPECT_EQ(rig.update(), kResultSuccess);
  EXPECT_TRUE(rig.device()->isAvailable());
  EXPECT_EQ(pausesAfterJob, 5);
}

// Only a host that shows progress waits for the device to come back.
TEST(UpdateDriver, WithoutAProgressSinkTheDeviceIsNotWaitedFor) {
  Rig rig(kThreeSections, 0);
  rig.script.onProgress = [&](int section, int) {
    if (section == 2) rig.bus->unplug(rig.unit);
  };
  EXPECT_EQ(rig.device()->updateFirmware(nullptr, 0), kResultSuccess);
  EXPECT_EQ(rig.pacer.pauses, (std::vector<int32_t>{200, 200, 200, 200})) << "settle pauses only, no wait";
}

// A device closed for its update from the updater's thread: the host hears of
// the change on its own thread, at its next poll, never from the updater's.
TEST(UpdateDriver, ADeviceClosedOffTheHostsThreadIsToldToTheHostOnItsNextPoll) {
  Rig rig(kThreeSections, 0);
  const size_t codesBefore = rig.host.familyCodes.size();
  auto* device = static_cast<FamilyDeviceBase*>(static_cast<CoreObject*>(rig.device()));
  std::thread updater([&] { rig.family->closeForUpdate(device); });
  updater.join();
  EXPECT_FALSE(rig.device()->isAvailable());
  EXPECT_EQ(rig.host.familyCodes.size(), codesBefore);
  rig.family->poll();
  ASSERT_EQ(rig.host.familyCodes.size(), codesBefore + 1);
  EXPECT_EQ(rig.host.familyCodes.back(), DeviceFamilyHostInterface::kDevicesChanged);
  rig.family->poll();
  EXPECT_EQ(rig.host.familyCodes.size(), codesBefore + 1) << "told once";
}

}  // namespace
