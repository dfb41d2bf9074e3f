// The firmware job of an audio interface on the simulated bus: application
// (0049), bootloader (004A), back to the application; the unit it was made
// for, whatever the list's order by then; the unit leaving in each phase.
#include "ampbridge/testing/fakehost.h"
#include "families/devices/hardwaredevice.h"
#include "families/devices/updatepacer.h"
#include "families/managers/tests/simulatedinterface.h"
#include "families/managers/usbdfufamilymanager.h"
#include "families/models/embeddedimages.h"
#include "families/sdkdevices/sdkfirmwareupdater.h"
#include "hostinterfaces/firmwareprogress.h"

#include <chrono>
#include <functional>
#include <optional>

namespace simulatedinterface {
namespace {

// Follows one update from listing to restart: Start, polling to the end, then Finish. The end of
// the polling means only that the image is written; the way back to the application belongs to
// Finish.
TEST_F(AudioInterfaceOnBusTest, WholeUpdateEndsWithTheUnitAskedBackIntoItsApplicationWithTheImage) {
  SkippingClock clock;
  const Unit unit = plug(4, u"PIO0001");
  SdkDeviceSource source(list_);
  ASSERT_EQ(source.start(nullptr), kResultSuccess);
  std::unique_ptr<FirmwareJob> job;
  {
    std::unique_ptr<DeviceAdapter> adapter = adapterOf(source, "PIO0001");
    ASSERT_NE(adapter, nullptr);
    job.reset(adapter->createUpdateJob());
  }  // the update driver closes the device before it updates it
  ASSERT_NE(job, nullptr);
  const std::vector<uint8_t> image = mainTargetImage(kImageSize);

  ASSERT_EQ(job->Start(image.data(), int32_t(image.size()), kSectionApplication, false), kResultSuccess);
  std::vector<int32_t> progress;
  int32_t total = 0;
  ASSERT_EQ(runToEnd(*job, &progress, &total), kResultSuccess);
  EXPECT_EQ(total, int32_t(kImageSize));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), int32_t(kImageSize));
  // runToEnd records a value only when it differs from the last one, so sorted means the progress
  // never stepped back on its way to the full size.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(unit.sim->mode(), bus::DfuDevice::Mode::dfu) << "in its bootloader until the job finishes";
  EXPECT_TRUE(unit.sim->flash(0) == image);

  EXPECT_EQ(job->Finish(), kResultSuccess);
  EXPECT_TRUE(askedBackIntoApplicationAfterDownload(*unit.sim));
  EXPECT_EQ(unit.sim->mode(), bus::DfuDevice::Mode::application);
  // Finish works once per successful Start. A caller that needs the last progress values must read
  // them before it, as GetProgress is refused from then on too.
  EXPECT_EQ(job->Finish(), kResultNotAvailable) << "the update object is released";
  EXPECT_EQ(job->GetProgress(nullptr, nullptr, nullptr), kResultNotAvailable);
}

// A job holds on to its unit by identity, not by list index. Were it to use the index, the image
// would go into whichever unit had moved to that place.
TEST_F(AudioInterfaceOnBusTest, TheUnitWhoseUpdateWasAskedForIsUpdatedAfterTheListChanged) {
  SkippingClock clock;
  const Unit first = plug(4, u"PIO0001");
  const Unit second = plug(5, u"PIO0002");
  SdkDeviceSource source(list_);
  ASSERT_EQ(source.start(nullptr), kResultSuccess);
  int32_t askedIndex = -1;
  std::unique_ptr<FirmwareJob> job;
  {
    std::unique_ptr<DeviceAdapter> adapter = adapterOf(source, "PIO0002", &askedIndex);
    ASSERT_NE(adapter, nullptr);
    job.reset(adapter->createUpdateJob());
  }
  // Before the update starts the list changes: the first unit goes, two others
  // come, and the index the second unit had now names another unit.
  bus::unplug(first.usb);
  const Unit third = plug(3, u"PIO0003");
  const Unit fourth = plug(6, u"PIO0004");
  // Marks the source's list stale. Without it the next lookup could answer from the old
  // enumeration, and the index would seem not to have moved.
  source.requestRescan();
  int32_t indexNow = -1;
  // The adapter is a temporary that closes at the end of this statement, so no device is held open
  // when the job starts.
  ASSERT_NE(adapterOf(source, "PIO0002", &indexNow), nullptr);
  ASSERT_NE(indexNow, askedIndex) << "the test needs the unit to have moved in the list";

  const std::vector<uint8_t> image = mainTargetImage(64 * 1024);
  ASSERT_EQ(job->Start(image.data(), int32_t(image.size()), kSectionApplication, false), kResultSuccess);
  ASSERT_EQ(runToEnd(*job), kResultSuccess);
  EXPECT_EQ(job->Finish(), kResultSuccess);
  EXPECT_TRUE(second.sim->flash(0) == image);
  EXPECT_TRUE(askedBackIntoApplicationAfterDownload(*second.sim));
  // The bystanders must be untouched in both ways: never sent to their bootloader and nothing
  // written to their flash.
  for (const Unit* other : {&third, &fourth}) {
    EXPECT_EQ(other->sim->reboots(), 0);
    EXPECT_TRUE(other->sim->flash(0).empty());
  }
}

// The process's list, rebuilt once by another of its users (another family's
// refresh, the job's thread) just before a unit's device or update object is
// made.
class ListRebuiltByAnotherUser final : public SdkDeviceList {
public:
  explicit ListRebuiltByAnotherUser(std::shared_ptr<SdkDeviceList> inner) : inner_(std::move(inner)) {}
  TLSTATUS enumerate() override { return inner_->enumerate(); }
  uint32_t count() override { return inner_->count(); }
  bool unit(uint32_t index, SdkListedUnit* unit) override { return inner_->unit(index, unit); }
  // The container id is passed on unchanged after the rebuild, so the inner list has to find the
  // unit in its new order or report that it is gone.
  TLSTATUS createDevice(const std::string& containerId, std::unique_ptr<korsdk::UsbAudioDevice>* device) override {
    if (beforeDevices) rebuildOnce();
    return inner_->createDevice(containerId, device);
  }
  TLSTATUS createFirmwareUpdate(const std::string& containerId,
                                std::unique_ptr<korsdk::DeviceFirmwareUpdateInterface>* update) override {
    if (!beforeDevices) rebuildOnce();
    return inner_->createFirmwareUpdate(containerId, update);
  }
  TLSTATUS enableNotification() override { return inner_->enableNotification(); }
  void disableNotification() override { inner_->disableNotification(); }
  uint32_t changeCount() override { return inner_->changeCount(); }
  void serviceNotifications() override { inner_->serviceNotifications(); }

  // What changes on the bus before the one rebuild; none: no rebuild.
  std::function<void()> change;
  // Chooses the moment of the rebuild: false puts it before the making of an update object, true
  // before the opening of a device.
  bool beforeDevices = false;

private:
  // Runs at most once per assigned change: the function is emptied after its call, so later create
  // calls go straight through. The enumeration goes to the inner list directly, so the user of
  // this wrapper gets no sign that the order changed.
  void rebuildOnce() {
    if (!change) return;
    change();
    change = nullptr;
    inner_->enumerate();
  }
  std::shared_ptr<SdkDeviceList> inner_;
};

TEST_F(AudioInterfaceOnBusTest, AListRebuiltWhileTheJobStartsStillUpdatesTheUnitItWasMadeFor) {
  SkippingClock clock;
  const Unit first = plug(4, u"PIO0001");
  const Unit second = plug(5, u"PIO0002");
  std::optional<Unit> third;
  // Between the job's own enumeration and the making of its update object
  // the first unit leaves and another arrives: the second unit's index then
  // names the newcomer.
  auto list = std::make_shared<ListRebuiltByAnotherUser>(list_);
  list->change = [&] {
    bus::unplug(first.usb);
    third = plug(6, u"PIO0003");
  };
  SdkDeviceSource source(list);
  ASSERT_EQ(source.start(nullptr), kResultSuccess);
  std::unique_ptr<FirmwareJob> job;
  {
    // Looking for the adapter opens devices, but beforeDevices is false here, so the change stays
    // pending until the job makes its update object inside Start.
    std::unique_ptr<DeviceAdapter> adapter = adapterOf(source, "PIO0002");
    ASSERT_NE(adapter, nullptr);
    job.reset(adapter->createUpdateJob());
  }
  ASSERT_NE(job, nullptr);
  const std::vector<uint8_t> image = mainTargetImage(64 * 1024);
  ASSERT_EQ(job->Start(image.data(), int32_t(image.size()), kSectionApplication, false), kResultSuccess);
  ASSERT_EQ(runToEnd(*job), kResultSuccess);
  EXPECT_EQ(job->Finish(), kResultSuccess);
  // Shows that the rebuild really took place; without it the test would pass on an unchanged list.
  // It also guards the dereferences of third below.
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(second.sim->flash(0) == image);
  EXPECT_EQ(first.sim->reboots(), 0);
  EXPECT_EQ(third->sim->reboots(), 0);
  EXPECT_TRUE(third->sim->flash(0).empty());
}

TEST_F(AudioInterfaceOnBusTest, AnAdapterNeverPairsOneUnitsListingWithAnotherUnitsDevice) {
  const Unit first = plug(4, u"PIO0001");
  const Unit second = plug(5, u"PIO0002");
  std::optional<Unit> third;
  // Between the source's reading of the first unit and the opening of its
  // device the first unit leaves and another arrives.
  auto list = std::make_shared<ListRebuiltByAnotherUser>(list_);
  SdkDeviceSource source(list);
  ASSERT_EQ(source.start(nullptr), kResultSuccess);
  int32_t index = -1;
  // This lookup runs while change is still empty, so the index comes from an undisturbed list. The
  // hook is set only afterwards, to strike between reading the entry and opening the device.
  ASSERT_NE(adapterOf(source, "PIO0001", &index), nullptr);
  list->beforeDevices = true;
  list->change = [&] {
    bus::unplug(first.usb);
    third = plug(6, u"PIO0003");
  };
  DeviceAdapter* made = nullptr;
  const int32_t result = source.createAdapter(&made, index);
  // Takes ownership before the assertions, which return from the test when they fail and would
  // otherwise leak the adapter. It is null after a refusal.
  std::unique_ptr<DeviceAdapter> adapter(made);
  ASSERT_TRUE(third.has_value());
  // Either answer is acceptable as long as nothing is mixed: a success must still read PIO0001 and
  // not a neighbour's id, and a refusal must leave no adapter behind.
  if (result == kResultSuccess) {
    // Whatever it opened, the adapter's device and its update job are one unit.
    DeviceInfoRecord record;
    ASSERT_EQ(adapter->readInfo(&record), kResultSuccess);
    EXPECT_STREQ(record.deviceId.c_str(), "PIO0001");
  } else {
    EXPECT_EQ(result, kResultNotFound);
    EXPECT_EQ(adapter, nullptr);
  }
  EXPECT_EQ(second.sim->reboots(), 0);
}

// The error depends on the phase: a unit missing at the start fails Start itself, while one lost
// later lets Start succeed and shows in GetProgress. A unit lost after the download gives no error
// at all. Blocks after the first reset the bus, so no unit or fault carries over.
TEST_F(AudioInterfaceOnBusTest, AUnitThatLeavesInAnyPhaseEndsTheJobWithAnError) {
  const std::vector<uint8_t> image = mainTargetImage(64 * 1024);
  {
    SCOPED_TRACE("gone before the job starts");
    SkippingClock clock;
    const Unit unit = plug(4, u"PIO0001");
    SdkDeviceSource source(list_);
    ASSERT_EQ(source.start(nullptr), kResultSuccess);
    std::unique_ptr<FirmwareJob> job = jobFor(source, "PIO0001");
    ASSERT_NE(job, nullptr);
    bus::unplug(unit.usb);
    EXPECT_EQ(job->Start(image.data(), int32_t(image.size()), kSectionApplication, false), kResultSdkCallFailed);
    EXPECT_EQ(job->GetProgress(nullptr, nullptr, nullptr), kResultNotAvailable) << "no update object was made";
  }
  {
    SCOPED_TRACE("gone while the bootloader is awaited: the SDK's whole wait passes in virtual time");
    bus::reset();
    SkippingClock clock;
    bus::DfuDevice::Options slow;
    slow.rebootDelayMs = 60000;  // it never returns within the test
    const Unit unit = plug(4, u"PIO0001", slow);
    SdkDeviceSource source(list_);
    ASSERT_EQ(source.start(nullptr), kResultSuccess);
    std::unique_ptr<FirmwareJob> job = jobFor(source, "PIO0001");
    ASSERT_NE(job, nullptr);
    const int64_t before = clock.NowMs();
    ASSERT_EQ(job->Start(image.data(), int32_t(image.size()), kSectionApplication, false), kResultSuccess);
    EXPECT_EQ(runToEnd(*job), kResultDriverInstalling);
    // The job has to sit out at least 300000 ms, five minutes of virtual time, before it gives up;
    // less would mean it abandoned a unit that is merely slow to restart. SkippingClock keeps the
    // real run short.
    EXPECT_GE(clock.NowMs() - before, 300000);
    EXPECT_EQ(job->Wait(), kResultSuccess);
  }
  {
    SCOPED_TRACE("gone during the download");
    bus::reset();
    SkippingClock clock;
    const Unit unit = plug(4, u"PIO0001");
    SdkDeviceSource source(list_);
    ASSERT_EQ(source.start(nullptr), kResultSuccess);
    std::unique_ptr<FirmwareJob> job = jobFor(source, "PIO0001");
    ASSERT_NE(job, nullptr);
    // The fault waits for download requests and lets the first ones pass, so the unit disappears
    // in the middle of the transfer and not at its beginning.
    bus::Fault leave;
    leave.match.request = bus::DfuRequest::dnload;
    leave.action = bus::Fault::Action::unplug;
    leave.skip = 5;
    bus::addFault(unit.usb, leave);
    ASSERT_EQ(job->Start(image.data(), int32_t(image.size()), kSectionApplication, false), kResultSuccess);
    EXPECT_EQ(runToEnd(*job), kResultSdkCallFailed);
    EXPECT_EQ(job->Wait(), kResultSuccess);
    // The test's shared pointer keeps the simulated unit readable after it was unplugged. A
    // shorter flash proves that the transfer was really cut off.
    EXPECT_LT(unit.sim->flash(0).size(), image.size());
  }
  {
    SCOPED_TRACE("gone after the download, before the way back: only the unit's return could tell success");
    bus::reset();
    SkippingClock clock;
    const Unit unit = plug(4, u"PIO0001");
    SdkDeviceSource source(list_);
    ASSERT_EQ(source.start(nullptr), kResultSuccess);
    std::unique_ptr<FirmwareJob> job = jobFor(source, "PIO0001");
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->Start(image.data(), int32_t(image.size()), kSectionApplication, false), kResultSuccess);
    ASSERT_EQ(runToEnd(*job), kResultSuccess);
    bus::unplug(unit.usb);
    // Finish reports success although nobody is left to restart, so its result is no proof that
    // the unit came back. A caller who needs that must look for the unit on the bus.
    EXPECT_EQ(job->Finish(), kResultSuccess);
    EXPECT_FALSE(askedBackIntoApplicationAfterDownload(*unit.sim));
    EXPECT_FALSE(bus::plugged(unit.usb));
  }
}

TEST_F(AudioInterfaceOnBusTest, TheImageIsLoadedAsTheModelsTargetFormatCheckedAndAskedAboutBeforeAByteGoes) {
  const std::vector<uint8_t> fitting = mainTargetImage(64 * 1024);
  std::vector<uint8_t> damaged = fitting;
  damaged[1000] ^= 0x01;  // a covered byte: the stored CRC no longer matches
  tldfu::testing::TlImageLayout otherTarget;
  // 65536 - 4 = 65532 covered bytes plus the four of the CRC give the same 65536 bytes as the
  // fitting image, so apart from what follows from the target id the two are alike.
  otherTarget.coveredSize = 64 * 1024 - 4;
  otherTarget.targetId = 1;  // made for another DFU target than the main one
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    int32_t started;
    int32_t result;  // of the job's end; the start's when the start fails
    bool asked;      // the header went to the bootloader and it was asked whether it fits
  };
  // The two refusals come at different times. A bad CRC is found inside Start, before the unit is
  // contacted, so both results are failures and nothing is asked. Whether the target fits is known
  // only to the bootloader, so that job starts well and fails while it is polled.
  const Case cases[] = {
      {"a TL image that fits", fitting, kResultSuccess, kResultSuccess, true},
      {"a damaged CRC", damaged, kResultSdkCallFailed, kResultSdkCallFailed, false},
      {"an image the bootloader refuses", tldfu::testing::makeTlImage(otherTarget), kResultSuccess,
       kResultSdkCallFailed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus::reset();
    SkippingClock clock;
    const Unit unit = plug(4, u"PIO0001");
    SdkDeviceSource source(list_);
    ASSERT_EQ(source.start(nullptr), kResultSuccess);
    std::unique_ptr<FirmwareJob> job = jobFor(source, "PIO0001");
    ASSERT_NE(job, nullptr);
    const int32_t started = job->Start(c.image.data(), int32_t(c.image.size()), kSectionApplication, false);
    EXPECT_EQ(started, c.started);
    // Only a job that started has an end to poll for; after a failed Start the comparison above is
    // the whole result.
    if (started == kResultSuccess) {
      EXPECT_EQ(runToEnd(*job), c.result);
      EXPECT_EQ(job->Wait(), kResultSuccess);
    }
    // The header is the image's first 60 bytes. A unit that never received one holds an empty
    // optional, which compares unequal to a filled one, so asked becomes false without a separate
    // check.
    const bool asked = unit.sim->storedMetadataHeader() == std::optional<bus::Bytes>(bus::Bytes(
                                                              c.image.begin(), c.image.begin() + 60));
    EXPECT_EQ(asked, c.asked);
    bool compatibilityAsked = false;
    bool downloaded = false;
    for (const bus::DfuDevice::Exchange& exchange : unit.sim->exchanges()) {
      compatibilityAsked |= exchange.setup.request == bus::DfuRequest::checkCompatibility;
      downloaded |= exchange.setup.request == bus::DfuRequest::dnload;
    }
    EXPECT_EQ(compatibilityAsked, c.asked);
    // For the refused image asked is true but this must be false: the question has to be answered
    // before the first download request, or the unit would lose its firmware to an image it cannot
    // run.
    EXPECT_EQ(downloaded, c.result == kResultSuccess);
    EXPECT_TRUE(unit.sim->flash(0) == (c.result == kResultSuccess ? c.image : bus::Bytes{}));
  }
}

// Each refusal must come from Start and leave the unit in its application, since a unit already
// sent to its bootloader would be out of use for nothing.
TEST_F(AudioInterfaceOnBusTest, NothingStartsWithoutAUnitOrATargetForTheSection) {
  SkippingClock clock;
  const std::vector<uint8_t> image = mainTargetImage(4096);
  {
    SCOPED_TRACE("no unit on the bus");
    SdkFirmwareUpdater job(list_, kTypeId, "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(job.Start(image.data(), int32_t(image.size()), kSectionApplication, false), kResultSdkCallFailed);
    // A failed Start leaves no update object, so the three calls that work on one all give the
    // same answer.
    EXPECT_EQ(job.GetProgress(nullptr, nullptr, nullptr), kResultNotAvailable);
    EXPECT_EQ(job.Wait(), kResultNotAvailable);
    EXPECT_EQ(job.Finish(), kResultNotAvailable);
  }
  const Unit unit = plug(4, u"PIO0001");
  SdkDeviceSource source(list_);
  ASSERT_EQ(source.start(nullptr), kResultSuccess);
  std::unique_ptr<DeviceAdapter> adapter = adapterOf(source, "PIO0001");
  ASSERT_NE(adapter, nullptr);
  std::unique_ptr<FirmwareJob> job(adapter->createUpdateJob());
  adapter.reset();
  // A unit listed without a container id cannot be found again: its job
  // must not take whichever unit reports none either.
  SdkFirmwareUpdater nameless(list_, kTypeId, "");
  struct Case {
    const char* name;
    // Borrowed pointers. Three rows share one job, so a refused Start must leave it able to take
    // the next one and judge that by its own arguments.
    FirmwareJob* job;
    const uint8_t* image;
    int32_t size;
    int32_t kind;
  } cases[] = {
      {"a section kind whose target the model lacks", job.get(), image.data(), int32_t(image.size()), 1},
      {"no image", job.get(), nullptr, 4096, kSectionApplication},
      {"an empty image", job.get(), image.data(), 0, kSectionApplication},
      {"a job for a unit without a container id", &nameless, image.data(), int32_t(image.size()), kSectionApplication},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.job->Start(c.image, c.size, c.kind, false), kResultSdkCallFailed);
    EXPECT_EQ(unit.sim->reboots(), 0);
    EXPECT_EQ(unit.sim->mode(), bus::DfuDevice::Mode::application);
  }
}

// The update driver's waits in virtual time; each pause still yields the
// processor a moment to the SDK's download thread, which runs on real time.
class QuickPacer final : public UpdatePacer {
public:
  // Installs itself for its lifetime and keeps the pacer it replaced, which the destructor puts
  // back; nested pacers must therefore end in reverse order.
  QuickPacer() : previous_(setUpdatePacer(this)) {}
  ~QuickPacer() { setUpdatePacer(previous_); }
  int64_t nowMs() override { return now; }
  // Time moves only here: pause(100) advances nowMs by 100 while about 200 microseconds really
  // pass. A loop that watched nowMs without pausing would never see its deadline.
  void pause(int32_t milliseconds) override {
    now += milliseconds;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  int64_t now = 0;

private:
  UpdatePacer* previous_;
};

class ProgressLog final : public FirmwareProgressInterface {
public:
  void beginUpdate() override {}
  // Stores copies in order of arrival, so the records can be examined after updateFirmware has
  // returned.
  void updateProgress(const FirmwareProgress* progress) override { records.push_back(*progress); }
  void endUpdate(int32_t) override {}
  std::vector<FirmwareProgress> records;
};

// Runs the whole chain from the host's device interface through the family and its update driver
// to the simulated unit. A second unit is plugged in to show that only the chosen one is touched.
TEST_F(AudioInterfaceOnBusTest, TheFamilysUpdateDriverSendsTheModelsImageThroughTheJob) {
  const EmbeddedImage* image = embeddedImage(EmbeddedImageId::PellorIOFirmware);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->size, int32_t(kImageSize));
  SkippingClock clock;
  // Each block keeps the unit busy for a moment of real time, so the driver,
  // which looks at the job between its own short pauses, sees the download
  // under way however the threads are scheduled.
  clock.SetRealPausePerWait(std::chrono::milliseconds(1));
  QuickPacer pacer;
  bus::DfuDevice::Options slowBlocks;
  slowBlocks.busyPolls = 1;
  slowBlocks.busyPollTimeoutMs = 3;
  const Unit unit = plug(4, u"PIO0001", slowBlocks);
  const Unit other = plug(5, u"PIO0002");
  auto* family = new UsbDfuFamilyManager(new SdkDeviceSource(list_));
  FakeHost host;
  ASSERT_EQ(family->attach(&host), kResultSuccess);
  for (int poll = 0; poll < 3; ++poll) family->poll();
  HostDeviceInterface* device = nullptr;
  // Searches by device id because two units are listed and their order is not part of the test.
  // With no match device stays null and the assertion below ends the test.
  for (int32_t i = 0; i < family->getDeviceCount(); ++i) {
    DeviceDescription description;
    family->getDevice(i)->getDescription(&description);
    if (std::string(description.deviceId) == "PIO0001") device = family->getDevice(i);
  }
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->isAvailable());

  ProgressLog progress;
  EXPECT_EQ(device->updateFirmware(&progress, 0), kResultSuccess);
  const bus::Bytes flash = unit.sim->flash(0);
  // Has to stay ahead of the comparison: std::equal reads as many bytes from the embedded image as
  // the flash holds, and only equal sizes keep that read within the image.
  ASSERT_EQ(flash.size(), kImageSize);
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), image->data));
  EXPECT_TRUE(askedBackIntoApplicationAfterDownload(*unit.sim));
  EXPECT_EQ(unit.sim->mode(), bus::DfuDevice::Mode::application);
  EXPECT_EQ(other.sim->reboots(), 0);
  bool partway = false;
  // Both bounds are strict because records of exactly 0 or 1 could come from the start and the end
  // alone; one value in between proves that the download itself was reported.
  for (const FirmwareProgress& record : progress.records) partway |= record.progress > 0.0f && record.progress < 1.0f;
  EXPECT_TRUE(partway) << "the download's progress reached the host";
  // Detached while the FakeHost on the stack still exists, then released. The device pointer came
  // from the family and must not be used after this.
  family->detach();
  family->release();
}

TEST(SdkFirmwareUpdater, SectionKindsMapToTheSdksTargetTypes) {
  struct Case {
    int32_t kind;
    uint32_t target;
  } cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(SdkFirmwareUpdater::targetTypeOf(c.kind), c.target) << c.kind;
}

}  // namespace
}  // namespace simulatedinterface
