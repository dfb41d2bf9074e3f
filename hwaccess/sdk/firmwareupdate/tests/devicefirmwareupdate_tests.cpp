// The firmware update of a listed device against the simulated DFU device:
// application (0049) -> bootloader (004A) -> application with the new
// version; the unit found again by its container id; the device leaving the
// bus in every phase; the worker's lifetime.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <simbus/dfudevice.h>
#include <simbus/dfutranscript.h>
#include <simbus/usb.h>

#include "sdk/base/tests/manualclock.h"
#include "sdk/dfu/api/tests/apitestsupport.h"
#include "sdk/dfu/api/tldfuapi.h"
#include "sdk/firmwareupdate/devicefirmwareupdate.h"
#include "sdk/firmwareupdate/physicalunit.h"
#include "sdk/images/tests/imagefixtures.h"
#include "sdk/models/devicemodeldb.h"
#include "testsupport/temporaryfolder.h"

namespace korsdk {
namespace {

namespace bus = SimBus::Usb;
using tldfu::testing::SkippingClock;

// The GUID is the same in both filters and the product id tells the modes apart, so a unit moves
// from one list to the other when it reboots.
constexpr const char* kApplicationFilter = "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x0049\n";
constexpr const char* kDfuModeFilter = "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x004A\n";
// A multiple of 4, as mainTargetImage needs.
constexpr size_t kImageSize = 375496;
constexpr uint32_t kMainTarget = 0;  // the model's main target: DFU target 0, no unlock

// A TL image of `size` bytes (a multiple of 4) for the model's main target
// (type 0, DFU target 0), the format the model database names for it.
std::vector<uint8_t> mainTargetImage(size_t size) {
  // The last 4 bytes are the CRC, which does not cover itself: a size of 4096 gives 4092 covered
  // bytes.
  tldfu::testing::TlImageLayout layout;
  layout.coveredSize = size - 4;
  layout.targetTypeId = 0;
  layout.targetId = 0;
  return tldfu::testing::makeTlImage(layout);
}

// The handle usb is for acting on the bus, such as unplugging or adding a fault; sim is the shared
// device model whose mode, flash and counters the tests read.
struct Unit {
  bus::UsbDevice usb{};
  std::shared_ptr<bus::DfuDevice> sim;
};

// What the device at `index` of a filter answers for a property, as the
// enumerator and the driver see it.
std::string physicalIdAt(const char* filter, uint32_t index) {
  uint32_t enumeration = 0;
  uint32_t count = 0;
  // Stays empty when the enumeration, the index, the open or the read fails. An empty id matches
  // no unit, so tests that depend on a real one assert that it is not empty.
  std::string id;
  if (TLDFU_EnumerateUsbDfuDevices(filter, &enumeration, &count, 0, 0, 0) == TLSTATUS_SUCCESS && index < count) {
    uint32_t device = 0;
    if (TLDFU_OpenDevice(enumeration, index, &device, 0) == TLSTATUS_SUCCESS) {
      ReadPhysicalDeviceId(device, id);
      TLDFU_CloseDevice(device);
    }
  }
  TLDFU_CloseEnumeration(enumeration);
  return id;
}

// Asks for exactly one device in the list, so 0 comes back for none or several as well as for a
// failed open. A check against a nonzero version therefore also proves that the unit is alone.
uint32_t bcdDeviceOfOnly(const char* filter) {
  uint32_t enumeration = 0;
  uint32_t count = 0;
  uint32_t value = 0;
  if (TLDFU_EnumerateUsbDfuDevices(filter, &enumeration, &count, 0, 0, 0) == TLSTATUS_SUCCESS && count == 1) {
    uint32_t device = 0;
    if (TLDFU_OpenDevice(enumeration, 0, &device, 0) == TLSTATUS_SUCCESS) {
      TLDFU_GetDevicePropertyUint(device, TLDfuDeviceProperty_BcdDevice, &value);
      TLDFU_CloseDevice(device);
    }
  }
  TLDFU_CloseEnumeration(enumeration);
  return value;
}

using bus::askedBackIntoApplicationAfterDownload;

// The simulated bus is shared by the whole process, so it is reset on both sides of each test.
// Tests that run several scenarios reset it again between them, because units plugged earlier
// would stay listed.
class FirmwareUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { bus::reset(); }
  void TearDown() override { bus::reset(); }

  // Mode, port, serial number and upgraded version are written over whatever options holds, so a
  // caller sets just the rest, such as lockedTargets or busyPolls. The version 0x0200 is what the
  // unit reports after an upgrade, which bcdDeviceOfOnly can read back.
  Unit plug(bus::DfuDevice::Mode mode, uint8_t port, std::u16string serial = u"PIO0001",
            bus::DfuDevice::Options options = {}) {
    options.mode = mode;
    options.portPath = {port};
    options.serialNumber = std::move(serial);
    options.upgradedBcdDevice = 0x0200;
    Unit unit;
    std::tie(unit.usb, unit.sim) = bus::DfuDevice::plugNew(std::move(options));
    return unit;
  }

  static DeviceEntry entryFor(std::string containerId, uint32_t mode = DeviceModelDb::kModeApplication) {
    DeviceEntry entry;
    entry.familyId = 12;
    // Looked up by the application's product id even for an entry in DFU mode; the mode field
    // alone carries the difference.
    entry.modelId = DeviceModelDb::instance().LookupModelInfoByUsbVidPid(0x1ED8, 0x0049);
    entry.mode = mode;
    entry.firmwareUpdatable = true;
    entry.containerId = std::move(containerId);
    return entry;
  }

  // Polls as the updater does until the worker has ended.
  static DownloadStatus waitForWorker(DeviceFirmwareUpdate& update) {
    DownloadStatus status;
    // Each poll sleeps at least 1 ms of real time, so the loop gives up after a minute or more and
    // then returns a status that still says kRunning. Any other state ends it, kIdle included, so
    // it is meant to follow a start that succeeded.
    for (int poll = 0; poll < 60000; ++poll) {
      update.GetDownloadStatus(status);
      if (status.state != DownloadStatus::kRunning) {
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the worker did not end";
    return status;
  }
};

TEST_F(FirmwareUpdateTest, WholeUpdateEndsWithTheDeviceBackInItsApplicationWithTheNewVersion) {
  // Waits pass in virtual time. The clock is declared before the update and so destroyed after it,
  // which keeps it alive for as long as the worker may wait on it.
  SkippingClock clock;
  const Unit unit = plug(bus::DfuDevice::Mode::application, 4);
  // Has to be read before BeginFirmwareUpdate, since the unit leaves the application's list when
  // it reboots.
  const std::string containerId = physicalIdAt(kApplicationFilter, 0);
  ASSERT_FALSE(containerId.empty());
  const std::vector<uint8_t> image = mainTargetImage(kImageSize);

  DeviceFirmwareUpdate update(entryFor(containerId));
  ASSERT_EQ(update.BeginFirmwareUpdate(), TLSTATUS_SUCCESS);
  // The unit is already in its bootloader when BeginFirmwareUpdate returns; no poll is needed in
  // between.
  EXPECT_EQ(unit.sim->mode(), bus::DfuDevice::Mode::dfu);
  ASSERT_EQ(update.StartDownloadFromBuffer(kMainTarget, image.data(), image.size(), 0), TLSTATUS_SUCCESS);
  const DownloadStatus end = waitForWorker(update);
  EXPECT_EQ(end.state, DownloadStatus::kSucceeded);
  EXPECT_EQ(end.status, TLSTATUS_SUCCESS);
  EXPECT_EQ(end.bytesDownloaded, kImageSize);
  EXPECT_EQ(end.totalBytes, kImageSize);
  // The flash is compared with the whole image, so the TL header and the CRC are expected to be
  // downloaded along with the payload.
  const bus::Bytes flash = unit.sim->flash(0);
  ASSERT_EQ(flash.size(), image.size());
  EXPECT_TRUE(flash == image);

  EXPECT_EQ(update.EndDownload(), TLSTATUS_SUCCESS);
  DownloadStatus cleared;
  update.GetDownloadStatus(cleared);
  EXPECT_EQ(cleared.state, DownloadStatus::kIdle);
  EXPECT_EQ(cleared.bytesDownloaded, 0u);
  // EndDownload clears the status but leaves the unit in its bootloader. The same question asked
  // before and after EndFirmwareUpdate shows that this last call is the one that sends it back.
  EXPECT_FALSE(askedBackIntoApplicationAfterDownload(*unit.sim));
  EXPECT_EQ(unit.sim->mode(), bus::DfuDevice::Mode::dfu);
  ASSERT_EQ(update.EndFirmwareUpdate(), TLSTATUS_SUCCESS);
  EXPECT_TRUE(askedBackIntoApplicationAfterDownload(*unit.sim));
  EXPECT_EQ(unit.sim->mode(), bus::DfuDevice::Mode::application);
  EXPECT_EQ(bcdDeviceOfOnly(kApplicationFilter), 0x0200u);
}

TEST_F(FirmwareUpdateTest, BeginRebootsOnlyTheUnitWhoseContainerIdMatchesInAnyLetterCase) {
  SkippingClock clock;
  struct Case {
    const char* name;
    int wanted;  // 0 or 1: the unit the entry names; -1: none
    bool upperCase;
    TLSTATUS result;
  };
  const std::vector<Case> cases = {
      {"first unit", 0, false, TLSTATUS_SUCCESS},
      {"second unit, letters upper case", 1, true, TLSTATUS_SUCCESS},
      {"an entry without a container id names no unit", -1, false, TLSTATUS_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the unit rebooted by the previous case would still wait in DFU mode, and
    // BeginFirmwareUpdate refuses to reboot another one beside it.
    bus::reset();
    const Unit units[2] = {plug(bus::DfuDevice::Mode::application, 4, u"PIO0001"),
                           plug(bus::DfuDevice::Mode::application, 5, u"PIO0002")};
    // Units by their place in the engine's list, whatever the plug order.
    const std::string ids[2] = {physicalIdAt(kApplicationFilter, 0), physicalIdAt(kApplicationFilter, 1)};
    ASSERT_FALSE(ids[0].empty());
    ASSERT_FALSE(ids[1].empty());
    // With equal ids the test could not tell which unit was rebooted.
    ASSERT_NE(ids[0], ids[1]);
    const std::string wantedId = c.wanted >= 0 ? ids[c.wanted] : std::string();
    // wantedId keeps the engine's spelling for the comparison at the end, while entryId may be
    // turned to upper case.
    std::string entryId = wantedId;
    if (c.upperCase) {
      // The cast to unsigned char is needed because toupper is undefined for negative values other
      // than EOF.
      for (char& ch : entryId) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    DeviceFirmwareUpdate update(entryFor(entryId));
    EXPECT_EQ(update.BeginFirmwareUpdate(), c.result);
    // Counting over both units shows that the other one was left alone: 1 when the entry names a
    // unit, 0 when it names none.
    int rebooted = 0;
    for (const Unit& unit : units) {
      rebooted += unit.sim->mode() == bus::DfuDevice::Mode::dfu ? 1 : 0;
    }
    EXPECT_EQ(rebooted, c.wanted >= 0 ? 1 : 0);
    if (c.wanted >= 0) {
      // The one rebooted is the one the entry named.
      EXPECT_TRUE(SamePhysicalUnit(physicalIdAt(kDfuModeFilter, 0), wantedId));
    }
  }
}

TEST_F(FirmwareUpdateTest, BeginLeavesEveryDeviceAloneWhenItNeedNotOrMustNotReboot) {
  SkippingClock clock;
  // Listed in DFU mode: nothing to reboot.
  const Unit inDfu = plug(bus::DfuDevice::Mode::dfu, 4);
  // The id comes from the DFU mode list, as the unit is not in the application's list, and the
  // entry says kModeDfu, which makes BeginFirmwareUpdate succeed without a reboot.
  DeviceFirmwareUpdate listedInDfu(entryFor(physicalIdAt(kDfuModeFilter, 0), DeviceModelDb::kModeDfu));
  EXPECT_EQ(listedInDfu.BeginFirmwareUpdate(), TLSTATUS_SUCCESS);
  EXPECT_EQ(inDfu.sim->reboots(), 0);

  // Another unit already waits in its bootloader: which one would take the
  // image could not be told.
  const Unit inApplication = plug(bus::DfuDevice::Mode::application, 5);
  // The first unit is still plugged in DFU mode, so the new one is alone in the application's list
  // and index 0 names it.
  DeviceFirmwareUpdate other(entryFor(physicalIdAt(kApplicationFilter, 0)));
  EXPECT_EQ(other.BeginFirmwareUpdate(), TLSTATUS_NOT_ALLOWED);
  EXPECT_EQ(inApplication.sim->mode(), bus::DfuDevice::Mode::application);
  EXPECT_EQ(inApplication.sim->reboots(), 0);
}

TEST_F(FirmwareUpdateTest, StartRefusesATargetTheModelDoesNotHaveAndStartsNoWorker) {
  // No unit is plugged in this test, so the refusals below cannot come from a device; they rest on
  // the model and target type alone.
  const std::vector<uint8_t> image = mainTargetImage(64);
  struct Case {
    const char* name;
    uint64_t modelId;
    uint32_t targetTypeId;
  };
  const DeviceEntry known = entryFor("x");
  // Each case breaks one value and keeps the other valid: type 7 with the real model, then model 0
  // with a target type the real model has.
  for (const Case& c : {Case{"unknown target type", known.modelId, 7}, Case{"unknown model", 0, kMainTarget}}) {
    SCOPED_TRACE(c.name);
    DeviceEntry entry = known;
    entry.modelId = c.modelId;
    DeviceFirmwareUpdate update(entry);
    EXPECT_EQ(update.StartDownloadFromBuffer(c.targetTypeId, image.data(), image.size(), 0),
              TLSTATUS_INVALID_DEVICE_CONFIG);
    // A refused start leaves the status idle, so a caller that polls anyway does not see a
    // download running or failed.
    DownloadStatus status;
    update.GetDownloadStatus(status);
    EXPECT_EQ(status.state, DownloadStatus::kIdle);
    // No worker holds the object: the update may begin.
    EXPECT_EQ(update.EndFirmwareUpdate(), TLSTATUS_INVALID_HANDLE);
  }
}

TEST_F(FirmwareUpdateTest, WorkerFailsWhenTheDeviceIsNotAloneOrNeverComesBack) {
  const std::vector<uint8_t> image = mainTargetImage(4096);
  {
    SCOPED_TRACE("two units in DFU mode");
    SkippingClock clock;
    // Both units stay on the bus after the returned Unit is dropped. The entry names one of them
    // by id, yet the download still fails, because the worker does not choose between two units in
    // DFU mode.
    plug(bus::DfuDevice::Mode::dfu, 4);
    plug(bus::DfuDevice::Mode::dfu, 5);
    DeviceFirmwareUpdate update(entryFor(physicalIdAt(kDfuModeFilter, 0), DeviceModelDb::kModeDfu));
    ASSERT_EQ(update.BeginFirmwareUpdate(), TLSTATUS_SUCCESS);
    // The start succeeds because model, target and image fit. How many units are in DFU mode is
    // found out by the worker, so that failure arrives through the status and not as the return
    // value.
    ASSERT_EQ(update.StartDownloadFromBuffer(kMainTarget, image.data(), image.size(), 0), TLSTATUS_SUCCESS);
    const DownloadStatus end = waitForWorker(update);
    EXPECT_EQ(end.state, DownloadStatus::kFailed);
    EXPECT_EQ(end.status, TLSTATUS_NOT_POSSIBLE);
    EXPECT_EQ(update.EndDownload(), TLSTATUS_SUCCESS);
  }
  {
    SCOPED_TRACE("rebooted into the bootloader and unplugged: the 300 s wait passes in virtual time");
    // Removes the two units of the block above; the worker would otherwise find them in DFU mode
    // instead of waiting for a device.
    bus::reset();
    SkippingClock clock;
    const Unit unit = plug(bus::DfuDevice::Mode::application, 4);
    DeviceFirmwareUpdate update(entryFor(physicalIdAt(kApplicationFilter, 0)));
    ASSERT_EQ(update.BeginFirmwareUpdate(), TLSTATUS_SUCCESS);
    bus::unplug(unit.usb);
    // Taken after BeginFirmwareUpdate, so time spent on the reboot does not count towards the wait
    // measured below.
    const int64_t before = clock.NowMs();
    ASSERT_EQ(update.StartDownloadFromBuffer(kMainTarget, image.data(), image.size(), 0), TLSTATUS_SUCCESS);
    const DownloadStatus end = waitForWorker(update);
    EXPECT_EQ(end.state, DownloadStatus::kFailed);
    EXPECT_EQ(end.status, TLSTATUS_NO_DEVICES);
    // The two bounds pin the limit from both sides: the worker waits the full 300000 ms and gives
    // up less than a second later, so 300999 would pass and 301000 would not.
    EXPECT_GE(clock.NowMs() - before, 300000);
    EXPECT_LT(clock.NowMs() - before, 301000);
    // A failed download keeps its status until it is ended.
    DownloadStatus again;
    update.GetDownloadStatus(again);
    EXPECT_EQ(again.status, TLSTATUS_NO_DEVICES);
    EXPECT_EQ(update.EndDownload(), TLSTATUS_SUCCESS);
    update.GetDownloadStatus(again);
    EXPECT_EQ(again.state, DownloadStatus::kIdle);
    EXPECT_EQ(again.status, TLSTATUS_SUCCESS);
  }
}

TEST_F(FirmwareUpdateTest, DeviceUnpluggedInEachPhaseGivesAnErrorAndNoCrash) {
  const std::vector<uint8_t> image = mainTargetImage(64 * 1024);
  {
    SCOPED_TRACE("before the reboot into the bootloader");
    SkippingClock clock;
    const Unit unit = plug(bus::DfuDevice::Mode::application, 4);
    DeviceFirmwareUpdate update(entryFor(physicalIdAt(kApplicationFilter, 0)));
    // The entry was made while the unit was present, so it now names a device that has left the
    // bus, as a stale list would.
    bus::unplug(unit.usb);
    EXPECT_EQ(update.BeginFirmwareUpdate(), TLSTATUS_NOT_FOUND);
  }
  {
    SCOPED_TRACE("during the download");
    bus::reset();
    SkippingClock clock;
    const Unit unit = plug(bus::DfuDevice::Mode::application, 4);
    DeviceFirmwareUpdate update(entryFor(physicalIdAt(kApplicationFilter, 0)));
    ASSERT_EQ(update.BeginFirmwareUpdate(), TLSTATUS_SUCCESS);
    // The fault is tied to DNLOAD requests, so the unit leaves the bus while blocks are being
    // sent. The byte count checked below must therefore stay short of the image size.
    bus::Fault leave;
    leave.match.request = bus::DfuRequest::dnload;
    leave.action = bus::Fault::Action::unplug;
    leave.skip = 5;
    bus::addFault(unit.usb, leave);
    ASSERT_EQ(update.StartDownloadFromBuffer(kMainTarget, image.data(), image.size(), 0), TLSTATUS_SUCCESS);
    const DownloadStatus end = waitForWorker(update);
    EXPECT_EQ(end.state, DownloadStatus::kFailed);
    // Any error will do here; the test does not fix which code a lost device gives.
    EXPECT_NE(end.status, TLSTATUS_SUCCESS);
    EXPECT_LT(end.bytesDownloaded, image.size());
    EXPECT_EQ(update.EndDownload(), TLSTATUS_SUCCESS);
    // EndDownload still succeeds after a failed download, since it just joins the worker and
    // clears the status. The missing unit shows again when EndFirmwareUpdate tries to send it
    // back.
    EXPECT_NE(update.EndFirmwareUpdate(), TLSTATUS_SUCCESS);
  }
  {
    SCOPED_TRACE("after the download, before the reboot into the application");
    bus::reset();
    SkippingClock clock;
    const Unit unit = plug(bus::DfuDevice::Mode::application, 4);
    DeviceFirmwareUpdate update(entryFor(physicalIdAt(kApplicationFilter, 0)));
    ASSERT_EQ(update.BeginFirmwareUpdate(), TLSTATUS_SUCCESS);
    ASSERT_EQ(update.StartDownloadFromBuffer(kMainTarget, image.data(), image.size(), 0), TLSTATUS_SUCCESS);
    EXPECT_EQ(waitForWorker(update).state, DownloadStatus::kSucceeded);
    EXPECT_EQ(update.EndDownload(), TLSTATUS_SUCCESS);
    bus::unplug(unit.usb);
    // The image was written in full, but the update as a whole still reports an error because the
    // unit cannot be sent back to its application.
    EXPECT_NE(update.EndFirmwareUpdate(), TLSTATUS_SUCCESS);
  }
}

TEST_F(FirmwareUpdateTest, RunningWorkerIsNeverDroppedAndDestructionJoinsIt) {
  // Nothing in this test advances the clock, so the worker stays in the device's 100000 ms wait
  // until the destructor stops it.
  testing::ManualClock clock;
  bus::DfuDevice::Options options;
  options.mode = bus::DfuDevice::Mode::dfu;
  options.busyPolls = 1;
  options.busyPollTimeoutMs = 100000;  // a long wait the engine still takes, on the first block
  Unit unit;
  std::tie(unit.usb, unit.sim) = bus::DfuDevice::plugNew(options);
  const std::vector<uint8_t> image = mainTargetImage(20000);
  auto update = std::make_unique<DeviceFirmwareUpdate>(
      entryFor(physicalIdAt(kDfuModeFilter, 0), DeviceModelDb::kModeDfu));
  // The unit is listed in DFU mode, where BeginFirmwareUpdate has nothing to do, so the download
  // can start without it.
  ASSERT_EQ(update->StartDownloadFromBuffer(kMainTarget, image.data(), image.size(), 0), TLSTATUS_SUCCESS);
  // Polls in real time until the simulated device is busy with a block. This proves that the
  // worker is in the middle of the download, so the refusals below do not depend on how fast its
  // thread started.
  for (int poll = 0; poll < 20000 && unit.sim->state() != bus::DfuState::dnBusy; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(unit.sim->state(), bus::DfuState::dnBusy);

  // While the worker runs, a second start and a new begin are both answered with
  // TLSTATUS_ALREADY_DONE, but the way back with TLSTATUS_NOT_POSSIBLE: rebooting the unit now
  // would cut off the download.
  EXPECT_EQ(update->StartDownloadFromBuffer(kMainTarget, image.data(), image.size(), 0), TLSTATUS_ALREADY_DONE);
  EXPECT_EQ(update->BeginFirmwareUpdate(), TLSTATUS_ALREADY_DONE);
  EXPECT_EQ(update->EndFirmwareUpdate(), TLSTATUS_NOT_POSSIBLE);
  DownloadStatus status;
  update->GetDownloadStatus(status);
  EXPECT_EQ(status.state, DownloadStatus::kRunning);

  // Ends without the device's wait passing: the worker stops and is joined.
  const int64_t before = clock.NowMs();
  // Destroys the update while its worker is still waiting.
  update.reset();
  // An unchanged clock shows that the wait was broken off and not sat out, and no remaining waiter
  // shows that the worker has left the clock before it goes out of scope.
  EXPECT_EQ(clock.NowMs(), before);
  EXPECT_EQ(clock.Waiters(), 0);
}

// TEST ONLY: never a device's key. The engine has no key of its own; the
// tests give it this one, and the simulated bootloaders check against it.
constexpr std::array<uint8_t, 64> kTestOnlyUnlockKey = [] {
  std::array<uint8_t, 64> key{};
  // The product is at most 63 * 3 = 189, so it fits a byte. Index 0 gives 0x5C and index 1 gives
  // 0x5C ^ 3 = 0x5F.
  for (size_t index = 0; index < key.size(); ++index) key[index] = static_cast<uint8_t>(0x5C ^ (index * 3));
  return key;
}();

// The key where the engine looks for it: the owner's configuration folder,
// pointed at a folder of the test's own while it lives.
class TestUnlockKey {
 public:
  TestUnlockKey() {
    // Copied into a string because the pointer from getenv need not stay valid after the setenv
    // below. An unset variable leaves previous_ empty, which is different from one set to an empty
    // text.
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) previous_ = previous;
    const std::string folder = config_ / "gearbay";
    ::mkdir(folder.c_str(), 0700);
    const std::string file = folder + "/dfu-unlock.key";
    // O_EXCL insists on creating the file anew, and mode 0600 lets the owner alone read it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      std::string hex;
      // Two lower-case hex digits a byte: 64 bytes give 128 digits, and 129 characters with the
      // newline.
      for (uint8_t byte : kTestOnlyUnlockKey) hex += fmt::format("{:02x}", byte);
      hex += "\n";
      EXPECT_EQ(::write(fd, hex.data(), hex.size()), ssize_t(hex.size()));
      ::close(fd);
    }
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  ~TestUnlockKey() {
    // Puts the environment back as it was found: a variable that was unset is removed again, not
    // left set to an empty value.
    if (previous_) {
      ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  // A copy would restore the environment a second time, at a moment of its own.
  TestUnlockKey(const TestUnlockKey&) = delete;
  TestUnlockKey& operator=(const TestUnlockKey&) = delete;

 private:
  // Being a member, the folder exists before the constructor body runs, which creates the key's
  // folder inside it.
  TestSupport::TemporaryFolder config_{"gearbay-config"};
  std::optional<std::string> previous_;
};

// A bootloader whose targets 1 and 2 refuse a download until unlocked.
bus::DfuDevice::Options lockedBootloader() {
  // Target 0 is left out of the locked list and takes a download without the key. The key given
  // here must be the one TestUnlockKey writes, or the engine could not unlock targets 1 and 2.
  bus::DfuDevice::Options options;
  options.lockedTargets = {1, 2};
  options.unlockKey = bus::Bytes(kTestOnlyUnlockKey.begin(), kTestOnlyUnlockKey.end());
  return options;
}

// Looks for the request itself, whether or not the device accepted it, so false means that no
// download was even tried.
bool sentAnyBlock(const bus::DfuDevice& sim) {
  for (const bus::DfuDevice::Exchange& exchange : sim.exchanges()) {
    if (exchange.setup.request == bus::DfuRequest::dnload) return true;
  }
  return false;
}

// The alternate setting last chosen on the DFU interface before the request
// that sends the unit back to its application, or -1 without one.
int alternateSettingBeforeTheWayBack(bus::UsbDevice usb) {
  int setting = -1;
  // Overwritten at each matching request, so the answer belongs to the last one; an earlier detach
  // does not count. It also stays -1 if no setting was chosen before that request.
  int before = -1;
  for (const bus::TranscriptEntry& entry : bus::transcript(usb)) {
    // Request type 0x01 with request 0x0B is the standard SET_INTERFACE, whose value is the
    // alternate setting. Type 0x21 below is a class request to an interface. The sequence setting
    // 1, setting 0, detach gives 0; without the second step it gives 1.
    if (entry.setup.requestType == 0x01 && entry.setup.request == 0x0B) setting = entry.setup.value;
    if (entry.setup.requestType == 0x21 && (entry.setup.request == bus::DfuRequest::detach ||
                                            entry.setup.request == bus::DfuRequest::rebootIntoApplication)) {
      before = setting;
    }
  }
  return before;
}

TEST_F(FirmwareUpdateTest, AnImageFileIsLoadedInItsTargetsFormatTheTargetUnlockedAndEveryPollWaitedAsAsked) {
  // Target type 1 of 1ED8:0049: DFU target 1, TL images, unlocked first.
  constexpr uint32_t kTargetType = 1;
  // This is 66051 ms, with three different nonzero bytes, so losing or swapping one changes the
  // wait. Without the top byte it would be 0x0203, or 515 ms, far below the 132102 ms that two
  // blocks must take.
  constexpr uint32_t kPollTimeoutMs = 0x010203;  // every byte of bwPollTimeout counts
  tldfu::testing::TlImageLayout layout;
  layout.coveredSize = 8192 - 4;
  layout.targetTypeId = 1;
  layout.targetId = 1;
  const std::vector<uint8_t> image = tldfu::testing::makeTlImage(layout);
  std::vector<uint8_t> damaged = image;
  // Offset 100 lies past the 60 header bytes the device stores and within the 8188 covered bytes,
  // so one flipped bit there makes the CRC at the end wrong.
  damaged[100] ^= 0x01;
  TestSupport::TemporaryFolder folder("gearbay-imagefile");
  struct Case {
    const char* name;
    std::string file;
    const std::vector<uint8_t>* bytes;
    TLSTATUS started;
  };
  const Case cases[] = {
      {"a TL image for the target", folder / "fitting.bin", &image, TLSTATUS_SUCCESS},
      {"the same with a damaged CRC", folder / "damaged.bin", &damaged, TLSTATUS_CHECKSUM_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner scope closes the stream, so the bytes are on disk before StartDownloadFromFile
      // reads them.
      std::ofstream out(c.file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.bytes->data()), std::streamsize(c.bytes->size()));
    }
    bus::reset();
    SkippingClock clock;
    // Declared before the update and so destroyed after it: the environment points at the key
    // until the worker has been joined.
    TestUnlockKey key;
    bus::DfuDevice::Options options = lockedBootloader();
    options.busyPolls = 1;
    options.busyPollTimeoutMs = kPollTimeoutMs;
    const Unit unit = plug(bus::DfuDevice::Mode::application, 4, u"PIO0001", options);
    DeviceFirmwareUpdate update(entryFor(physicalIdAt(kApplicationFilter, 0)));
    ASSERT_EQ(update.BeginFirmwareUpdate(), TLSTATUS_SUCCESS);
    // Each char becomes one UTF-16 unit, which is right as long as the path is ASCII.
    const std::u16string path(c.file.begin(), c.file.end());
    // Taken after the reboot into the bootloader, so the time checked below is that of the
    // download alone.
    const int64_t startedAt = clock.NowMs();
    const TLSTATUS started = update.StartDownloadFromFile(kTargetType, path.c_str(), 0);
    EXPECT_EQ(started, c.started);
    // A damaged file is refused by the start call itself, before a worker exists. The unit stays
    // in its bootloader with nothing sent or written, and the bus is reset before another case.
    if (started != TLSTATUS_SUCCESS) {
      DownloadStatus idle;
      update.GetDownloadStatus(idle);
      EXPECT_EQ(idle.state, DownloadStatus::kIdle);
      EXPECT_FALSE(sentAnyBlock(*unit.sim));
      EXPECT_TRUE(unit.sim->flash(1).empty());
      continue;
    }
    const DownloadStatus end = waitForWorker(update);
    EXPECT_EQ(end.state, DownloadStatus::kSucceeded) << std::hex << end.status;
    EXPECT_TRUE(unit.sim->flash(1) == image);
    // Target 0 is empty, so the image went to the target asked for and not to the main one.
    EXPECT_TRUE(unit.sim->flash(0).empty());
    // The stored header is the first 60 bytes of the image itself.
    EXPECT_EQ(unit.sim->storedMetadataHeader(), std::optional<bus::Bytes>(bus::Bytes(image.begin(), image.begin() + 60)));
    EXPECT_TRUE(unit.sim->unlocked(1));
    // One busy poll a block, each waited out in full.
    EXPECT_GE(clock.NowMs() - startedAt, 2 * int64_t(kPollTimeoutMs));
    EXPECT_EQ(update.EndDownload(), TLSTATUS_SUCCESS);
    ASSERT_EQ(update.EndFirmwareUpdate(), TLSTATUS_SUCCESS);
    EXPECT_EQ(alternateSettingBeforeTheWayBack(unit.usb), 0) << "the way back goes out on alternate setting 0";
    EXPECT_EQ(unit.sim->mode(), bus::DfuDevice::Mode::application);
  }
}

TEST_F(FirmwareUpdateTest, TheSerialNumberImageIsBuiltForTheSerialTargetAndDownloadedThereUnlocked) {
  SkippingClock clock;
  // The serial-number target is locked, so the key has to be in place before the worker runs, and
  // stay there until it has ended.
  TestUnlockKey key;
  const Unit unit = plug(bus::DfuDevice::Mode::application, 4, u"PIO0001", lockedBootloader());
  DeviceFirmwareUpdate update(entryFor(physicalIdAt(kApplicationFilter, 0)));
  ASSERT_EQ(update.BeginFirmwareUpdate(), TLSTATUS_SUCCESS);
  // The caller gives just the text; the image, its header and its CRC are built from it.
  ASSERT_EQ(update.StartSerialNumberDownload("A1B2C3D4"), TLSTATUS_SUCCESS);
  const DownloadStatus end = waitForWorker(update);
  EXPECT_EQ(end.state, DownloadStatus::kSucceeded) << std::hex << end.status;
  // The model's serial-number target is type 3: DFU target 2, unlocked first.
  const bus::Bytes flash = unit.sim->flash(2);
  // The descriptor starts at offset 76 and 76 + 18 = 94; two bytes of padding and the 4-byte CRC
  // make 100.
  ASSERT_EQ(flash.size(), 100u);  // descriptor of 18 bytes: 94 covered, padded to 96, and the CRC
  // Offset 0x1E holds the target type and 0x1F the DFU target. They differ here, 3 and 2, so
  // mixing them up would show.
  EXPECT_EQ(flash[0x1E], 3);
  EXPECT_EQ(flash[0x1F], 2) << "built for the target it goes to";
  const std::u16string serial = u"A1B2C3D4";
  // A USB string descriptor: its own length, 2 + 8 * 2 = 18, then type 3, then the text in UTF-16
  // with the low byte first, so 'A' becomes 0x41, 0x00.
  bus::Bytes descriptor = {18, 3};
  for (char16_t ch : serial) {
    descriptor.push_back(static_cast<uint8_t>(ch));
    descriptor.push_back(static_cast<uint8_t>(ch >> 8));
  }
  EXPECT_TRUE(bus::Bytes(flash.begin() + 76, flash.begin() + 94) == descriptor);
  EXPECT_EQ(unit.sim->storedMetadataHeader(), std::optional<bus::Bytes>(bus::Bytes(flash.begin(), flash.begin() + 60)));
  EXPECT_TRUE(unit.sim->unlocked(2));
  // Neither of the other two targets may receive any part of the serial number image.
  EXPECT_TRUE(unit.sim->flash(0).empty());
  EXPECT_TRUE(unit.sim->flash(1).empty());
  EXPECT_EQ(update.EndDownload(), TLSTATUS_SUCCESS);
  EXPECT_EQ(update.EndFirmwareUpdate(), TLSTATUS_SUCCESS);
  EXPECT_EQ(alternateSettingBeforeTheWayBack(unit.usb), 0);
}

TEST(PhysicalUnitTest, ContainerIdsCompareWithoutRegardToLetterCaseAndEmptyMatchesNothing) {
  struct Case {
    const char* physical;
    const char* container;
    bool same;
  };
  // Besides letter case, the pairs cover a difference in the last digit alone, and ids of 10 and
  // 15 characters, which are refused by size before any character is compared.
  for (const Case& c : {Case{"{4d36e96c-e325-11ce-bfc1-08002be10318}", "{4D36E96C-E325-11CE-BFC1-08002BE10318}", true},
                        Case{"{4d36e96c-e325-11ce-bfc1-08002be10318}", "{4d36e96c-e325-11ce-bfc1-08002be10319}", false},
                        Case{"{4d36e96c}", "{4d36e96c-e325}", false}, Case{"", "", false},
                        Case{"", "{4d36e96c}", false}}) {
    EXPECT_EQ(SamePhysicalUnit(c.physical, c.container), c.same) << c.physical << " / " << c.container;
  }
}

}  // namespace
}  // namespace korsdk
