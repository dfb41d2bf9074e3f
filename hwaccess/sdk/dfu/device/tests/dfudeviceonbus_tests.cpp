// The device and its USB port on the simulated DFU device, through the USB
// kit: reboots that re-enumerate, whole downloads landing in the device's
// flash, the unlock answered with the test key, and stops during long waits.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "sdk/base/tests/manualclock.h"
#include "sdk/base/tlstatus.h"
#include "sdk/dfu/device/dfudevice.h"
#include "sdk/dfu/device/dfuunlockkey.h"
#include "sdk/dfu/device/tests/upgradeend.h"
#include "sdk/dfu/port/dfuenumeratorportusbdfu.h"
#include "sdk/dfu/port/dfuvalues.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagerawbinary.h"
#include "sdk/images/dfuimagetlbinary.h"
#include "sdk/images/tldeviceconfigurationbuilder.h"
#include "simbus/dfudevice.h"
#include "testsupport/patternbytes.h"

namespace tldfu {
namespace {

namespace bus = SimBus::Usb;

// The reboot test reads product id 0x004A once the device is in bootloader mode. The filter lists
// both ids so that one string finds the device before and after a reboot.
constexpr const char* kFilter =
    "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x0049\nVID=0x1ED8,PID=0x004A\n";

// TEST ONLY: the simulated bootloader's key, never a device's.
const DfuUnlockKey kTestOnlyUnlockKey = [] {
  DfuUnlockKey key{};
  // The cast keeps the low byte, so the sequence wraps past 0xFF and the fill works for a key of
  // any length.
  for (size_t index = 0; index < key.size(); ++index) key[index] = static_cast<uint8_t>(0x5C + 7 * index);
  return key;
}();

// The second argument is fixed, so equal sizes give equal bytes. The busy-device test relies on
// this: it builds the image from one call and compares the flash with another.
std::vector<uint8_t> patternBytes(size_t size) { return TestSupport::patternBytes(size, 0xC0FFEE); }

// Each test fills in Options, calls Plug, then OpenFirst, and starts upgrades on device_. What
// really arrived is read from simulated_, the other end of the same bus, so a wrong answer of
// DfuDevice can't hide a wrong download.
class DfuDeviceOnBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus::reset();
    // The setter returns the source it replaces. It is kept for TearDown, so neither this key nor
    // a source that a test installs itself reaches the tests that run afterwards.
    previousKey_ = setDfuUnlockKeySource([](std::string&) { return kTestOnlyUnlockKey; });
  }
  void TearDown() override {
    // The device goes first, while the bus it was opened on still has its simulated device.
    // Resetting the bus earlier would pull that away from under an open port.
    device_.reset();
    bus::reset();
    setDfuUnlockKeySource(std::move(previousKey_));
  }

  void Plug(bus::DfuDevice::Options options) {
    // This replaces whatever key the test put in its options, so the simulated bootloader and the
    // key source installed by SetUp agree.
    options.unlockKey.assign(kTestOnlyUnlockKey.begin(), kTestOnlyUnlockKey.end());
    std::tie(usb_, simulated_) = bus::DfuDevice::plugNew(std::move(options));
  }

  // Enumerates (waiting out a re-enumeration) and opens the first device.
  TLSTATUS OpenFirst() {
    // After a reboot the device may be missing for a while, so an empty enumeration is retried up
    // to 2000 times with a sleep of at least 1 ms between. If nothing turns up, OpenDevice still
    // runs and its status tells the test.
    for (int attempt = 0; attempt < 2000; ++attempt) {
      EXPECT_EQ(enumerator_.EnumerateDevices(kFilter, 0), TLSTATUS_SUCCESS);
      if (enumerator_.GetDeviceCount() > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device_ = std::make_unique<DfuDevice>();
    return device_->OpenDevice(enumerator_, TLDfuEnumeratorType_UsbDfu, 0, 0);
  }

  uint32_t WaitForEnd(TLSTATUS* completion = nullptr) { return testing::waitForUpgradeEnd(*device_, completion); }

  DfuEnumeratorPortUsbDfu enumerator_;
  std::unique_ptr<DfuDevice> device_;
  bus::UsbDevice usb_ = 0;
  std::shared_ptr<bus::DfuDevice> simulated_;
  DfuUnlockKeySource previousKey_;
};

// Takes one simulated device through the whole cycle: application, bootloader, download into
// locked target 1, application again. After each reboot the old DfuDevice is closed and OpenFirst
// makes a new one, because the device has enumerated anew.
TEST_F(DfuDeviceOnBusTest, RebootsIntoTheBootloaderDownloadsTheImageIntoALockedTargetAndRebootsBack) {
  bus::DfuDevice::Options options;
  options.lockedTargets = {1};
  options.busyPolls = 2;
  options.upgradedBcdDevice = 0x0200;
  Plug(options);
  ASSERT_EQ(OpenFirst(), TLSTATUS_SUCCESS);
  EXPECT_EQ(device_->RunMode(), TLDfuRunMode_Application);
  ASSERT_EQ(device_->RebootDevice(TLDfuRunMode_Bootloader, 0), TLSTATUS_SUCCESS);
  // The image has nothing loaded, which doesn't matter here: once a reboot was requested, the
  // device's state alone must refuse the upgrade.
  EXPECT_EQ(device_->StartUpgrade(std::make_shared<DfuImageRawBinary>(), 1, 0, 0), TLSTATUS_INVALID_DEVICE_STATE);
  device_->RequestCloseDevice();

  ASSERT_EQ(OpenFirst(), TLSTATUS_SUCCESS);
  ASSERT_EQ(device_->RunMode(), TLDfuRunMode_Bootloader);
  uint32_t productId = 0;
  ASSERT_EQ(device_->GetDevicePropertyUint(TLDfuDeviceProperty_ProductId, productId), TLSTATUS_SUCCESS);
  EXPECT_EQ(productId, 0x004Au);

  // 375496 is 8 times the odd number 46937, so with any power-of-two transfer size above 8 the
  // last block is a short one.
  const std::vector<uint8_t> bytes = patternBytes(375496);
  auto image = std::make_shared<DfuImageRawBinary>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(bytes, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(device_->StartUpgrade(image, TLDfuImageType_RawBinary, 1, TLDFU_UPGRADE_FLAG_UNLOCK_TARGET),
            TLSTATUS_SUCCESS);
  // The test gives up its reference while the worker may still be sending. The download can only
  // finish if the device holds a share of the image itself.
  image.reset();
  TLSTATUS completion = 1;
  ASSERT_EQ(WaitForEnd(&completion), TLDfuUpgradeState_Finished) << std::hex << completion;
  EXPECT_TRUE(simulated_->unlocked(1));
  EXPECT_EQ(simulated_->flash(1), bytes);
  // Target 0 must stay empty: the image went to the selected target 1 and nowhere else.
  EXPECT_TRUE(simulated_->flash(0).empty());
  EXPECT_EQ(simulated_->manifestations(), 1);
  ASSERT_EQ(device_->FinishUpgrade(0), TLSTATUS_SUCCESS);

  ASSERT_EQ(device_->RebootDevice(TLDfuRunMode_Application, 0), TLSTATUS_SUCCESS);
  device_->RequestCloseDevice();
  ASSERT_EQ(OpenFirst(), TLSTATUS_SUCCESS);
  EXPECT_EQ(device_->RunMode(), TLDfuRunMode_Application);
  uint32_t bcdDevice = 0;
  ASSERT_EQ(device_->GetDevicePropertyUint(TLDfuDeviceProperty_BcdDevice, bcdDevice), TLSTATUS_SUCCESS);
  EXPECT_EQ(bcdDevice, 0x0200u);
}

TEST_F(DfuDeviceOnBusTest, WithoutTheKeyALockedTargetIsAccessDeniedAndAnOpenOneStillUpdates) {
  // Replaces the source set by SetUp with one that has no key and says why. TearDown still
  // restores the source from before SetUp, since previousKey_ is left alone.
  setDfuUnlockKeySource([](std::string& problem) -> std::optional<DfuUnlockKey> {
    problem = "no unlock key";
    return std::nullopt;
  });
  bus::DfuDevice::Options options;
  options.mode = bus::DfuDevice::Mode::dfu;
  options.lockedTargets = {2};
  Plug(options);
  ASSERT_EQ(OpenFirst(), TLSTATUS_SUCCESS);
  const std::vector<uint8_t> bytes = patternBytes(5000);
  auto image = std::make_shared<DfuImageRawBinary>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(bytes, 0), TLSTATUS_SUCCESS);
  // The start itself succeeds although no key can be had. The refusal only comes out as the
  // completion status, once the worker has ended.
  ASSERT_EQ(device_->StartUpgrade(image, 1, 2, TLDFU_UPGRADE_FLAG_UNLOCK_TARGET), TLSTATUS_SUCCESS);
  TLSTATUS completion = 0;
  EXPECT_EQ(WaitForEnd(&completion), TLDfuUpgradeState_Failed);
  EXPECT_EQ(completion, TLSTATUS_ACCESS_DENIED);
  EXPECT_TRUE(simulated_->flash(2).empty());
  ASSERT_EQ(device_->FinishUpgrade(0), TLSTATUS_SUCCESS);
  // The failed upgrade is finished first, then the same image goes to target 0 without the unlock
  // flag, so the missing key no longer matters.
  ASSERT_EQ(device_->StartUpgrade(image, 1, 0, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(WaitForEnd(&completion), TLDfuUpgradeState_Finished);
  EXPECT_EQ(simulated_->flash(0), bytes);
}

TEST_F(DfuDeviceOnBusTest, TheDevicesCompatibilityAnswerEndsTheUpgradeWithItsReason) {
  bus::DfuDevice::Options options;
  options.mode = bus::DfuDevice::Mode::dfu;
  Plug(options);
  simulated_->setCompatibilityAnswer(0, 0x4123);  // bit 14 is not the device's reason
  ASSERT_EQ(OpenFirst(), TLSTATUS_SUCCESS);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(TLBuildSerialNumberDeviceConfig(bytes, 0, u"PIO0002"), TLSTATUS_SUCCESS);
  auto image = std::make_shared<DfuImageTlBinary>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(bytes, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(device_->StartUpgrade(image, TLDfuImageType_TlBinary, 0, 0), TLSTATUS_SUCCESS);
  TLSTATUS completion = 0;
  EXPECT_EQ(WaitForEnd(&completion), TLDfuUpgradeState_Failed);
  // The answer 0x4123 masked with 0x3FFF leaves 0x0123, and 0xEE000000 is added to it, which gives
  // 0xEE000123.
  EXPECT_EQ(completion, 0xEE000123u);
  // The device must have received the first 60 bytes of the image before it was asked about
  // compatibility, while the empty flash shows that no data block followed its refusal.
  EXPECT_EQ(simulated_->storedMetadataHeader(), std::optional<bus::Bytes>(bus::Bytes(bytes.begin(), bytes.begin() + 60)));
  EXPECT_TRUE(simulated_->flash(0).empty());
}

TEST_F(DfuDeviceOnBusTest, FinishWhileTheDeviceIsBusyStopsWithinItsLongPollTimeout) {
  // This test never advances the manual clock, so a worker that starts a poll wait stays in it
  // until something stops it.
  korsdk::testing::ManualClock clock;
  bus::DfuDevice::Options options;
  options.mode = bus::DfuDevice::Mode::dfu;
  options.busyPolls = 3;
  options.busyPollTimeoutMs = DfuDevice::kMaxPollWaitMs;
  Plug(options);
  ASSERT_EQ(OpenFirst(), TLSTATUS_SUCCESS);
  auto image = std::make_shared<DfuImageRawBinary>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(patternBytes(20000), 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(device_->StartUpgrade(image, 1, 0, 0), TLSTATUS_SUCCESS);
  // FinishUpgrade is only worth testing while the worker sits in the wait. The loop gives it up to
  // 5000 sleeps to get there, and the check below fails the test if it never did.
  for (int slice = 0; slice < 5000 && clock.Waiters() == 0; ++slice) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(clock.Waiters(), 1);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(device_->FinishUpgrade(0), TLSTATUS_ABORTED);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));  // never the wait
  // The abort reached the device, which (busy) refused it: the next
  // upgrade clears the error first.
  EXPECT_EQ(simulated_->exchanges().back().setup.request, bus::DfuRequest::abort);
  uint32_t state = 9;
  // Starts at 1 so that the 0 expected below must have been written by the call.
  uint64_t current = 1;
  ASSERT_EQ(device_->GetUpgradeStatus(&state, &current, nullptr, nullptr), TLSTATUS_SUCCESS);
  EXPECT_EQ(state, TLDfuUpgradeState_Idle);
  EXPECT_EQ(current, 0u);
  // Busy answers would make the second run wait on the clock that nobody advances, so they are
  // turned off before it starts.
  simulated_->setBusyPolls(0, 0);
  ASSERT_EQ(device_->StartUpgrade(image, 1, 0, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(WaitForEnd(), TLDfuUpgradeState_Finished);
  EXPECT_EQ(simulated_->flash(0), patternBytes(20000));
}

TEST_F(DfuDeviceOnBusTest, InRealTimeNoPollComesBeforeTheTimeADeviceThatStallsEarlyOnesAskedFor) {
  // The device stalls a status request sent before its bwPollTimeout has
  // passed, counted from its reply. Short waits, many of them, on the real
  // clock: a wait reckoned in whole milliseconds ends early now and then.
  bus::DfuDevice::Options options;
  options.mode = bus::DfuDevice::Mode::dfu;
  options.transferSize = 256;
  options.busyPolls = 1;
  options.busyPollTimeoutMs = 1;
  options.manifestPolls = 1;
  options.manifestPollTimeoutMs = 1;
  options.enforcePollTimeout = true;
  Plug(options);
  ASSERT_EQ(OpenFirst(), TLSTATUS_SUCCESS);
  // 256 * 300 is 76800 bytes, or 300 full blocks at the transfer size set above, each followed by
  // a 1 ms busy wait.
  const std::vector<uint8_t> bytes = patternBytes(256 * 300);
  auto image = std::make_shared<DfuImageRawBinary>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(bytes, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(device_->StartUpgrade(image, TLDfuImageType_RawBinary, 0, 0), TLSTATUS_SUCCESS);
  TLSTATUS completion = 1;
  EXPECT_EQ(WaitForEnd(&completion), TLDfuUpgradeState_Finished) << std::hex << completion;
  EXPECT_EQ(simulated_->flash(0), bytes);
  // A matching flash alone would not show a poll that came too early and was repeated, so the
  // exchanges are searched for a stall too.
  for (const bus::DfuDevice::Exchange& exchange : simulated_->exchanges()) {
    EXPECT_FALSE(exchange.stalled) << "request " << int(exchange.setup.request);
  }
}

TEST_F(DfuDeviceOnBusTest, ADeviceInDfuErrorIsClearedBeforeTheNextUpgrade) {
  bus::DfuDevice::Options options;
  options.mode = bus::DfuDevice::Mode::dfu;
  // With 8 bytes a block, 100 bytes make twelve full blocks and one of 4, so the failing block
  // lies inside the download.
  options.transferSize = 8;
  Plug(options);
  ASSERT_EQ(OpenFirst(), TLSTATUS_SUCCESS);
  simulated_->failBlock(bus::DfuStatus::errVerify, 2);
  const std::vector<uint8_t> bytes = patternBytes(100);
  auto image = std::make_shared<DfuImageRawBinary>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(bytes, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(device_->StartUpgrade(image, 1, 0, 0), TLSTATUS_SUCCESS);
  TLSTATUS completion = 0;
  EXPECT_EQ(WaitForEnd(&completion), TLDfuUpgradeState_Failed);
  // errVERIFY is status 7 in DFU 1.1, and the completion is the base code plus the device's
  // bStatus.
  EXPECT_EQ(completion, TLSTATUS_DFU_STATUS_ERROR + 7);
  ASSERT_EQ(device_->FinishUpgrade(0), TLSTATUS_SUCCESS);
  ASSERT_EQ(device_->StartUpgrade(image, 1, 0, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(WaitForEnd(&completion), TLDfuUpgradeState_Finished);
  // Equality also shows that the blocks stored before the failure don't remain in front of the
  // second download.
  EXPECT_EQ(simulated_->flash(0), bytes);
}

}  // namespace
}  // namespace tldfu
