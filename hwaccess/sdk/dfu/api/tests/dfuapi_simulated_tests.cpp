// The TLDFU_ functions end to end on the simulated DFU device: enumeration,
// properties, reboot, a whole download checked in the device's flash, and an
// upgrade stopped while the device asks for a long wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <simbus/dfudevice.h>
#include <simbus/usb.h>

#include "sdk/base/tests/manualclock.h"
#include "sdk/dfu/api/tests/apitestsupport.h"
#include "sdk/dfu/api/tldfuapi.h"
#include "sdk/dfu/device/dfudevice.h"
#include "testsupport/patternbytes.h"

namespace tldfu {
namespace {

namespace bus = SimBus::Usb;
using korsdk::testing::ManualClock;
using testing::SkippingClock;

// The two filters differ in the product id alone. The bootloader answers to 0x004A and the
// application to 0x0049, so a device that changes mode drops out of one filter and has to be
// enumerated again with the other.
constexpr const char* kDfuModeFilter = "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x004A\n";
constexpr const char* kApplicationFilter = "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x0049\n";
constexpr size_t kImageSize = 375496;

std::vector<uint8_t> patternImage(size_t size) { return TestSupport::patternBytes(size, 0x12345678); }

// The four out-values of TLDFU_GetUpgradeStatus in one return value. They start at zero, so a
// refused call leaves defined values for the checks that follow.
struct UpgradeStatus {
  uint32_t state = 0;
  uint64_t current = 0;
  uint64_t total = 0;
  TLSTATUS completion = 0;
};

// The TLDFU_ functions work on one engine for the whole process, so a handle left open would live
// on into the next test. A test that releases a handle itself must set the member back to 0, or
// TearDown releases it a second time.
class SimulatedDfuTest : public ::testing::Test {
 protected:
  void SetUp() override { bus::reset(); }
  void TearDown() override {
    // The device goes first because closing it also stops an upgrade a failed test left running.
    // The bus is reset last, while no handle of this fixture is open.
    if (device_ != 0) TLDFU_CloseDevice(device_);
    if (image_ != 0) TLDFU_UnloadFirmwareImage(image_);
    if (enumeration_ != 0) TLDFU_CloseEnumeration(enumeration_);
    bus::reset();
  }

  void plug(bus::DfuDevice::Options options) {
    // Overrides whatever mode the caller passed, so a test that needs the application mode has to
    // call plugNew itself.
    options.mode = bus::DfuDevice::Mode::dfu;
    std::tie(usb_, sim_) = bus::DfuDevice::plugNew(std::move(options));
  }

  // Enumerates with the filter and opens the first device found.
  void open(const char* filter = kDfuModeFilter) {
    // With a retry count of 0 there is a single attempt, so the device must be plugged in before
    // this is called, and it must be the one match on the bus.
    uint32_t count = 0;
    ASSERT_EQ(TLDFU_EnumerateUsbDfuDevices(filter, &enumeration_, &count, 0, 0, 0), TLSTATUS_SUCCESS);
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(TLDFU_OpenDevice(enumeration_, 0, &device_, 0), TLSTATUS_SUCCESS);
  }

  void load(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), TLDfuImageType_RawBinary, &image_, 0),
              TLSTATUS_SUCCESS);
  }

  UpgradeStatus status() {
    UpgradeStatus result;
    EXPECT_EQ(TLDFU_GetUpgradeStatus(device_, &result.state, &result.current, &result.total, &result.completion),
              TLSTATUS_SUCCESS);
    return result;
  }

  // Polls as a caller does until the upgrade ends; `step` runs between polls
  // (a test clock that has to be moved on).
  UpgradeStatus waitForEnd(const std::function<void()>& step = [] {}) {
    // The sleep is real time even under a test clock. 20000 polls of at least 1 ms give a stuck
    // upgrade some 20 seconds before the test fails instead of hanging.
    for (int poll = 0; poll < 20000; ++poll) {
      const UpgradeStatus now = status();
      if (now.state == TLDfuUpgradeState_Finished || now.state == TLDfuUpgradeState_Failed) {
        return now;
      }
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the upgrade did not end";
    return status();
  }

  // Until the worker waits on the clock with the device in the state.
  void waitForWorkerWaiting(const ManualClock& clock, bus::DfuState state) {
    for (int poll = 0; poll < 20000; ++poll) {
      // Both conditions are needed: the device can reach the state before the worker has started
      // to wait. Once both hold, the worker stands still until the clock is moved or the upgrade
      // is stopped.
      if (clock.Waiters() > 0 && sim_->state() == state) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the worker never waited in that state";
  }

  bus::UsbDevice usb_{};
  std::shared_ptr<bus::DfuDevice> sim_;
  // 0 stands for "nothing to release" in these three handles, which works because the engine does
  // not give out 0 as a handle.
  uint32_t enumeration_ = 0;
  uint32_t device_ = 0;
  uint32_t image_ = 0;
};

TEST_F(SimulatedDfuTest, WholeImageReachesTheTargetsFlashByteForByte) {
  // The clock is passed to no call; while it exists the SDK's waits go to it and return at once,
  // so the 5 ms busy polls of a whole download cost no real time.
  SkippingClock clock;
  bus::DfuDevice::Options options;
  options.busyPolls = 1;
  options.busyPollTimeoutMs = 5;
  plug(options);
  open();
  const std::vector<uint8_t> image = patternImage(kImageSize);
  load(image);

  ASSERT_EQ(TLDFU_StartUpgrade(device_, image_, 1, 0), TLSTATUS_SUCCESS);
  // This holds however fast the worker is: an ended upgrade stays in its end state until
  // FinishUpgrade, so a second start is refused in either case.
  EXPECT_EQ(TLDFU_StartUpgrade(device_, image_, 1, 0), TLSTATUS_NOT_ALLOWED);
  const UpgradeStatus end = waitForEnd();
  EXPECT_EQ(end.state, TLDfuUpgradeState_Finished);
  EXPECT_EQ(end.completion, TLSTATUS_SUCCESS);
  EXPECT_EQ(end.current, kImageSize);
  EXPECT_EQ(end.total, kImageSize);
  const bus::Bytes flash = sim_->flash(1);
  // The size is compared on its own first, so that a short download fails with two numbers and not
  // just with "false".
  ASSERT_EQ(flash.size(), image.size());
  EXPECT_TRUE(flash == image);
  // The third argument of StartUpgrade chose target 1, so target 0 must not have received a byte.
  EXPECT_TRUE(sim_->flash(0).empty());
  EXPECT_EQ(sim_->manifestations(), 1);

  // After a completed upgrade this reports success and not an abort, and it is what takes the
  // state from Finished back to Idle.
  EXPECT_EQ(TLDFU_FinishUpgrade(device_, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(status().state, TLDfuUpgradeState_Idle);
}

TEST_F(SimulatedDfuTest, UnloadingTheImageDuringTheUpgradeLetsItComplete) {
  // The manual clock holds the worker in its first busy wait, so the unload below is certain to
  // fall in the middle of the upgrade.
  ManualClock clock;
  bus::DfuDevice::Options options;
  options.busyPolls = 1;
  options.busyPollTimeoutMs = 20;
  plug(options);
  open();
  const std::vector<uint8_t> image = patternImage(20000);
  load(image);
  ASSERT_EQ(TLDFU_StartUpgrade(device_, image_, 0, 0), TLSTATUS_SUCCESS);
  waitForWorkerWaiting(clock, bus::DfuState::dnBusy);

  ASSERT_EQ(TLDFU_UnloadFirmwareImage(image_), TLSTATUS_SUCCESS);
  // The answer is INVALID_HANDLE and not NOT_ALLOWED although an upgrade is running, so the image
  // handle is looked up before the running upgrade is considered.
  EXPECT_EQ(TLDFU_StartUpgrade(device_, image_, 0, 0), TLSTATUS_INVALID_HANDLE);
  image_ = 0;
  // Each step moves the clock by 20 ms, the very time-out the device asks for, so one step is
  // enough to end one busy wait.
  const UpgradeStatus end = waitForEnd([&] { clock.Advance(20); });
  EXPECT_EQ(end.state, TLDfuUpgradeState_Finished);
  EXPECT_EQ(end.current, image.size());
  EXPECT_TRUE(sim_->flash(0) == image);
}

TEST_F(SimulatedDfuTest, FinishOrCloseDuringALongBusyWaitStopsWithoutTimePassing) {
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "close" : "finish");
    // The first round's device must be off the bus, or the second enumeration would count 2 and
    // open() would fail.
    bus::reset();
    ManualClock clock;
    bus::DfuDevice::Options options;
    options.busyPolls = 1;
    options.busyPollTimeoutMs = tldfu::DfuDevice::kMaxPollWaitMs;
    plug(options);
    open();
    load(patternImage(10000));
    ASSERT_EQ(TLDFU_StartUpgrade(device_, image_, 0, 0), TLSTATUS_SUCCESS);
    waitForWorkerWaiting(clock, bus::DfuState::dnBusy);
    // Nothing in this test advances the clock, so the wait can end by being interrupted but not by
    // running out. The equal time and the zero waiters below show that this happened.
    const int64_t before = clock.NowMs();

    if (byClose) {
      EXPECT_EQ(TLDFU_CloseDevice(device_), TLSTATUS_SUCCESS);
      uint32_t state = 0;
      EXPECT_EQ(TLDFU_GetUpgradeStatus(device_, &state, nullptr, nullptr, nullptr), TLSTATUS_INVALID_HANDLE);
      device_ = 0;
    } else {
      // The first call stops the worker and reports the abort. The second finds an idle device
      // with nothing to finish and succeeds.
      EXPECT_EQ(TLDFU_FinishUpgrade(device_, 0), TLSTATUS_ABORTED);
      const UpgradeStatus after = status();
      EXPECT_EQ(after.state, TLDfuUpgradeState_Idle);
      EXPECT_EQ(after.current, 0u);
      EXPECT_EQ(TLDFU_FinishUpgrade(device_, 0), TLSTATUS_SUCCESS);
      EXPECT_EQ(TLDFU_CloseDevice(device_), TLSTATUS_SUCCESS);
      device_ = 0;
    }
    EXPECT_EQ(clock.NowMs(), before);
    EXPECT_EQ(clock.Waiters(), 0);
    // The next round writes new handles into the same members, so this round's must be released
    // here; TearDown sees just the last values.
    TLDFU_UnloadFirmwareImage(image_);
    TLDFU_CloseEnumeration(enumeration_);
    image_ = enumeration_ = 0;
  }
}

TEST_F(SimulatedDfuTest, PropertiesComeFromTheOpenedDevice) {
  plug({});
  open();
  ASSERT_EQ(TLDFU_CloseEnumeration(enumeration_), TLSTATUS_SUCCESS);  // the device stays usable
  enumeration_ = 0;
  uint32_t value = 0;
  const std::vector<std::pair<uint32_t, uint32_t>> numbers = {
      {TLDfuDeviceProperty_VendorId, 0x1ED8},
      {TLDfuDeviceProperty_ProductId, 0x004A},
      {TLDfuDeviceProperty_BcdDevice, 0x0100},
      {TLDfuDeviceProperty_CurrentRunMode, TLDfuRunMode_Bootloader},
  };
  for (const auto& [property, expected] : numbers) {
    EXPECT_EQ(TLDFU_GetDevicePropertyUint(device_, property, &value), TLSTATUS_SUCCESS) << property;
    EXPECT_EQ(value, expected) << property;
  }
  EXPECT_EQ(TLDFU_GetDevicePropertyUint(device_, 1, nullptr), TLSTATUS_INVALID_PARAMETER);

  // The 'x' is a marker: after the call with too small a buffer it must still be there, which
  // shows that no shortened text was written.
  char16_t text[32] = {u'x', 0};
  EXPECT_EQ(TLDFU_GetDevicePropertyString(device_, TLDfuDeviceProperty_UsbManufacturerString, text, 1),
            TLSTATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(text[0], u'x');
  EXPECT_EQ(TLDFU_GetDevicePropertyString(device_, TLDfuDeviceProperty_UsbManufacturerString, nullptr, 32),
            TLSTATUS_INVALID_PARAMETER);
  ASSERT_EQ(TLDFU_GetDevicePropertyString(device_, TLDfuDeviceProperty_UsbProductString, text, 32),
            TLSTATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Pellor I/O DFU");
  ASSERT_EQ(TLDFU_GetDevicePropertyString(device_, TLDfuDeviceProperty_UsbSerialNumberString, text, 32),
            TLSTATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"PIO0001");
}

TEST_F(SimulatedDfuTest, ReopeningTakesTheFreedSlotUnderANewHandle) {
  plug({});
  open();
  const uint32_t first = device_;
  ASSERT_EQ(TLDFU_CloseDevice(first), TLSTATUS_SUCCESS);
  ASSERT_EQ(TLDFU_OpenDevice(enumeration_, 0, &device_, 0), TLSTATUS_SUCCESS);
  // The low 16 bits are the slot and the high 16 bits tell its successive users apart. Slot
  // numbers depend on what else the process has open, so the test compares the two handles and
  // expects no fixed value.
  EXPECT_EQ(device_ & 0xFFFF, first & 0xFFFF);
  EXPECT_NE(device_, first);
  uint32_t value = 0;
  // The slot is in use again at this point, so the stale handle is refused by its upper half and
  // does not reach the new device.
  EXPECT_EQ(TLDFU_GetDevicePropertyUint(first, TLDfuDeviceProperty_VendorId, &value), TLSTATUS_INVALID_HANDLE);
  EXPECT_EQ(TLDFU_CloseDevice(first), TLSTATUS_INVALID_HANDLE);
  uint32_t other = 0;
  EXPECT_EQ(TLDFU_OpenDevice(enumeration_, 1, &other, 0), TLSTATUS_INVALID_INDEX);
  EXPECT_EQ(other, 0u);
}

TEST_F(SimulatedDfuTest, RebootIntoTheBootloaderAndFindTheDeviceAgain) {
  SkippingClock clock;
  bus::DfuDevice::Options options;
  options.mode = bus::DfuDevice::Mode::application;
  std::tie(usb_, sim_) = bus::DfuDevice::plugNew(options);
  open(kApplicationFilter);
  uint32_t mode = 0;
  ASSERT_EQ(TLDFU_GetDevicePropertyUint(device_, TLDfuDeviceProperty_CurrentRunMode, &mode), TLSTATUS_SUCCESS);
  EXPECT_EQ(mode, TLDfuRunMode_Application);
  uint32_t state = 0;
  // Two codes are kept apart here: WRONG_DEVICE_STATE while the device runs its application, and
  // INVALID_DEVICE_STATE below for a handle whose device has left through the reboot.
  EXPECT_EQ(TLDFU_GetUpgradeStatus(device_, &state, nullptr, nullptr, nullptr), TLSTATUS_WRONG_DEVICE_STATE);
  EXPECT_EQ(TLDFU_RebootDevice(device_, TLDfuRunMode_Application, 0), TLSTATUS_ALREADY_DONE);
  // The refused calls come before the real reboot and must leave the device in its application, or
  // the reboot below would not find it there.
  EXPECT_EQ(TLDFU_RebootDevice(device_, TLDfuRunMode_Bootloader, 2), TLSTATUS_INVALID_PARAMETER);

  ASSERT_EQ(TLDFU_RebootDevice(device_, TLDfuRunMode_Bootloader, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(TLDFU_GetDevicePropertyUint(device_, TLDfuDeviceProperty_CurrentRunMode, &mode),
            TLSTATUS_INVALID_DEVICE_STATE);
  ASSERT_EQ(TLDFU_CloseDevice(device_), TLSTATUS_SUCCESS);
  ASSERT_EQ(TLDFU_CloseEnumeration(enumeration_), TLSTATUS_SUCCESS);
  device_ = enumeration_ = 0;

  uint32_t count = 0;
  // 50 retries of 100 ms allow 5 seconds for the device to come back; the skipping clock makes
  // them pass at once.
  ASSERT_EQ(TLDFU_EnumerateUsbDfuDevices(kDfuModeFilter, &enumeration_, &count, 50, 100, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(TLDFU_OpenDevice(enumeration_, 0, &device_, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(TLDFU_GetDevicePropertyUint(device_, TLDfuDeviceProperty_CurrentRunMode, &mode), TLSTATUS_SUCCESS);
  EXPECT_EQ(mode, TLDfuRunMode_Bootloader);
}

TEST_F(SimulatedDfuTest, EmptyBusRetriesInVirtualTimeAndAnswersNoDevice) {
  SkippingClock clock;
  uint32_t count = 99;
  // Finding nothing is not an error: the call succeeds with a count of 0 and a live enumeration
  // handle, which still has to be closed.
  ASSERT_EQ(TLDFU_EnumerateUsbDfuDevices(kDfuModeFilter, &enumeration_, &count, 3, 100, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_NE(enumeration_, 0u);
  // Three retries mean four attempts with a wait between each two, and no wait after the last.
  EXPECT_EQ(clock.Waits(), (std::vector<int64_t>{100, 100, 100}));
  uint32_t device = 99;
  EXPECT_EQ(TLDFU_OpenDevice(enumeration_, 0, &device, 0), TLSTATUS_INVALID_INDEX);
  EXPECT_EQ(device, 0u);
}

}  // namespace
}  // namespace tldfu
