// The device and its USB port against a simulated DFU device that leaves the
// bus, stalls or answers short at each step of an upgrade, and against
// callers that finish and close from other threads while the worker runs.
// Every case must end in a clear failure (or the finish's abort), never a
// crash, a hang or a success that did not happen.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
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

namespace tldfu {
namespace {

namespace bus = SimBus::Usb;

constexpr const char* kFilter = "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x004A\n";

// TEST ONLY: the simulated bootloader's key, never a device's.
const DfuUnlockKey kTestOnlyUnlockKey = [] {
  DfuUnlockKey key{};
  for (size_t index = 0; index < key.size(); ++index) key[index] = static_cast<uint8_t>(0x31 + 5 * index);
  return key;
}();

class DfuDeviceHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus::reset();
    previousKey_ = setDfuUnlockKeySource([](std::string&) { return kTestOnlyUnlockKey; });
  }
  void TearDown() override {
    device_.reset();
    bus::reset();
    setDfuUnlockKeySource(std::move(previousKey_));
  }

  void PlugInDfuMode(bus::DfuDevice::Options options = {}) {
    options.mode = bus::DfuDevice::Mode::dfu;
    options.transferSize = 1024;
    options.lockedTargets = {0};
    options.unlockKey.assign(kTestOnlyUnlockKey.begin(), kTestOnlyUnlockKey.end());
    std::tie(usb_, simulated_) = bus::DfuDevice::plugNew(std::move(options));
    ASSERT_EQ(enumerator_.EnumerateDevices(kFilter, 0), TLSTATUS_SUCCESS);
    ASSERT_EQ(enumerator_.GetDeviceCount(), 1u);
    device_ = std::make_unique<DfuDevice>();
    ASSERT_EQ(device_->OpenDevice(enumerator_, TLDfuEnumeratorType_UsbDfu, 0, 0), TLSTATUS_SUCCESS);
  }

  // A TL image (device check and unlock first) of a few blocks.
  static std::shared_ptr<DfuImageTlBinary> TlImage() {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(TLBuildSerialNumberDeviceConfig(bytes, 0, u"PIO0002"), TLSTATUS_SUCCESS);
    auto image = std::make_shared<DfuImageTlBinary>();
    EXPECT_EQ(image->LoadFirmwareFromBuffer(bytes, 0), TLSTATUS_SUCCESS);
    return image;
  }

  uint32_t WaitForEnd(TLSTATUS* completion) { return testing::waitForUpgradeEnd(*device_, completion); }

  DfuEnumeratorPortUsbDfu enumerator_;
  std::unique_ptr<DfuDevice> device_;
  bus::UsbDevice usb_ = 0;
  std::shared_ptr<bus::DfuDevice> simulated_;
  DfuUnlockKeySource previousKey_;
};

struct Step {
  const char* name;
  uint8_t request;
  int skip;  // matching requests let through first
  bool raw;  // a raw image of two blocks, no check and no unlock
};

// Every request of an upgrade, in its order: the state check, the device's
// image check, the unlock, a data block and its status, the closing block
// and the manifestation's status.
const Step kSteps[] = {
    {"getState", bus::DfuRequest::getState, 0, false},
    {"storeMetadataHeader", bus::DfuRequest::storeMetadataHeader, 0, false},
    {"checkCompatibility", bus::DfuRequest::checkCompatibility, 0, false},
    {"getUnlockToken", bus::DfuRequest::getUnlockToken, 0, false},
    {"unlockTarget", bus::DfuRequest::unlockTarget, 0, false},
    {"firstBlock", bus::DfuRequest::dnload, 0, false},
    {"firstStatus", bus::DfuRequest::getStatus, 0, false},
    {"busyPoll", bus::DfuRequest::getStatus, 1, false},
    {"secondBlock", bus::DfuRequest::dnload, 1, false},
    // Two blocks of a raw image, each answered busy once and then idle.
    {"zeroLengthBlock", bus::DfuRequest::dnload, 2, true},
    {"manifestSyncStatus", bus::DfuRequest::getStatus, 4, true},
    {"manifestPoll", bus::DfuRequest::getStatus, 5, true},
};

TEST_F(DfuDeviceHostileTest, TheDeviceFailingAtAnyStepEndsTheUpgradeWithAFailureThatFinishAndCloseClear) {
  const bus::Fault::Action actions[] = {bus::Fault::Action::unplug, bus::Fault::Action::stall,
                                        bus::Fault::Action::shortReply, bus::Fault::Action::fail};
  for (const bus::Fault::Action action : actions) {
    for (const Step& step : kSteps) {
      SCOPED_TRACE(std::string(step.name) + " action " + std::to_string(static_cast<int>(action)));
      bus::reset();
      bus::DfuDevice::Options options;
      options.busyPolls = 1;
      ASSERT_NO_FATAL_FAILURE(PlugInDfuMode(options));
      bus::Fault fault;
      fault.match.request = step.request;
      fault.match.kind = bus::TransferKind::control;
      fault.action = action;
      fault.skip = step.skip;
      bus::addFault(usb_, fault);
      if (step.raw) {
        auto image = std::make_shared<DfuImageRawBinary>();
        ASSERT_EQ(image->LoadFirmwareFromBuffer(std::vector<uint8_t>(2000, 0x3C), 0), TLSTATUS_SUCCESS);
        ASSERT_EQ(device_->StartUpgrade(image, TLDfuImageType_RawBinary, 1, 0), TLSTATUS_SUCCESS);
      } else {
        ASSERT_EQ(device_->StartUpgrade(TlImage(), TLDfuImageType_TlBinary, 0, TLDFU_UPGRADE_FLAG_UNLOCK_TARGET),
                  TLSTATUS_SUCCESS);
      }
      TLSTATUS completion = TLSTATUS_SUCCESS;
      const uint32_t state = WaitForEnd(&completion);
      // A short reply to an OUT request changes nothing; everything else fails.
      const bool outRequest = step.request == bus::DfuRequest::storeMetadataHeader ||
                              step.request == bus::DfuRequest::unlockTarget || step.request == bus::DfuRequest::dnload;
      if (action == bus::Fault::Action::shortReply && outRequest) {
        EXPECT_EQ(state, TLDfuUpgradeState_Finished) << std::hex << completion;
      } else {
        EXPECT_EQ(state, TLDfuUpgradeState_Failed);
        EXPECT_NE(completion, TLSTATUS_SUCCESS);
      }
      EXPECT_EQ(device_->FinishUpgrade(0), TLSTATUS_SUCCESS);
      EXPECT_EQ(device_->FinishUpgrade(0), TLSTATUS_SUCCESS);
      device_->RequestCloseDevice();
      device_->RequestCloseDevice();
      EXPECT_EQ(device_->FinishUpgrade(0), TLSTATUS_INVALID_DEVICE_STATE);
      device_.reset();
    }
  }
}

TEST_F(DfuDeviceHostileTest, ShortRepliesOfEveryLengthAreTheirRequestsFailure) {
  struct Case {
    uint8_t request;
    int length;
    TLSTATUS completion;
  };
  std::vector<Case> cases;
  for (int length = 0; length < 6; ++length) {
    cases.push_back({bus::DfuRequest::getStatus, length, TLSTATUS_LENGTH_MISMATCH});
  }
  cases.push_back({bus::DfuRequest::getState, 0, TLSTATUS_LENGTH_MISMATCH});
  for (int length = 0; length < 4; ++length) {
    cases.push_back({bus::DfuRequest::checkCompatibility, length, TLSTATUS_LENGTH_MISMATCH});
  }
  // Whatever stops the unlock, the caller learns the target stayed locked.
  for (int length : {0, 1, 2, 16, 79}) {
    cases.push_back({bus::DfuRequest::getUnlockToken, length, TLSTATUS_ACCESS_DENIED});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + " cut to " + std::to_string(c.length));
    bus::reset();
    ASSERT_NO_FATAL_FAILURE(PlugInDfuMode());
    bus::Fault fault;
    fault.match.request = c.request;
    fault.action = bus::Fault::Action::shortReply;
    fault.length = c.length;
    bus::addFault(usb_, fault);
    ASSERT_EQ(device_->StartUpgrade(TlImage(), TLDfuImageType_TlBinary, 0, TLDFU_UPGRADE_FLAG_UNLOCK_TARGET),
              TLSTATUS_SUCCESS);
    TLSTATUS completion = TLSTATUS_SUCCESS;
    EXPECT_EQ(WaitForEnd(&completion), TLDfuUpgradeState_Failed);
    EXPECT_EQ(completion, c.completion) << std::hex << completion;
    // The device answered in full what the bus then cut: a status request
    // has let it write the first block, nothing before that writes at all.
    if (c.request != bus::DfuRequest::getStatus) {
      EXPECT_TRUE(simulated_->flash(0).empty());
    }
    device_.reset();
  }
}

TEST_F(DfuDeviceHostileTest, EveryTransferSizeADeviceCanNameEitherLandsTheImageOrFailsAtOnce) {
  struct Case {
    uint16_t transferSize;
    TLSTATUS completion;
    size_t blockBytes;  // what each data block carries
  };
  const Case cases[] = {
      {0, TLSTATUS_INVALID_DESCRIPTOR, 0},
      {1, TLSTATUS_SUCCESS, 1},
      {7, TLSTATUS_SUCCESS, 7},
      {4097, TLSTATUS_SUCCESS, 4096},
      {0xFFFF, TLSTATUS_SUCCESS, 4096},
  };
  std::vector<uint8_t> bytes(9000);
  for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<uint8_t>(index * 31 + 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transferSize);
    bus::reset();
    bus::DfuDevice::Options options;
    options.mode = bus::DfuDevice::Mode::dfu;
    options.transferSize = c.transferSize;
    std::tie(usb_, simulated_) = bus::DfuDevice::plugNew(std::move(options));
    ASSERT_EQ(enumerator_.EnumerateDevices(kFilter, 0), TLSTATUS_SUCCESS);
    device_ = std::make_unique<DfuDevice>();
    ASSERT_EQ(device_->OpenDevice(enumerator_, TLDfuEnumeratorType_UsbDfu, 0, 0), TLSTATUS_SUCCESS);
    auto image = std::make_shared<DfuImageRawBinary>();
    // One-byte blocks cost a request each: a few hundred are enough.
    const size_t imageSize = c.transferSize == 1 ? 300 : bytes.size();
    ASSERT_EQ(image->LoadFirmwareFromBuffer(std::span<const uint8_t>(bytes.data(), imageSize), 0), TLSTATUS_SUCCESS);
    ASSERT_EQ(device_->StartUpgrade(image, TLDfuImageType_RawBinary, 1, 0), TLSTATUS_SUCCESS);
    TLSTATUS completion = 1;
    WaitForEnd(&completion);
    EXPECT_EQ(completion, c.completion) << std::hex << completion;
    if (c.completion == TLSTATUS_SUCCESS) {
      const size_t size = image->GetImageSize();
      EXPECT_EQ(simulated_->flash(1), bus::Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size)));
      EXPECT_EQ(simulated_->blockNumbers().size(), (size + c.blockBytes - 1) / c.blockBytes + 1);
    } else {
      EXPECT_TRUE(simulated_->blockNumbers().empty());
    }
    EXPECT_EQ(device_->FinishUpgrade(0), TLSTATUS_SUCCESS);
    device_.reset();
  }
}

TEST_F(DfuDeviceHostileTest, ARefusedRebootFailsButOneTheDeviceTakesByLeavingTheBusIsLeftToItsArrival) {
  struct Case {
    uint32_t into;
    uint32_t flags;
    uint8_t request;
  };
  const Case cases[] = {
      {TLDfuRunMode_Application, 0, bus::DfuRequest::detach},
      {TLDfuRunMode_Application, TLDFU_REBOOT_FLAG_USE_XMOS_DFU_EXTENSIONS, bus::DfuRequest::rebootIntoApplication},
  };
  struct Outcome {
    bus::Fault::Action action;
    bool refused;  // the device answered no and stays what it was
  };
  // A stall is the device's answer. A device that resets before it
  // acknowledges leaves the transfer without one (gone, or failed on the
  // bus); whether it took the request shows only when it comes back.
  const Outcome outcomes[] = {
      {bus::Fault::Action::stall, true},
      {bus::Fault::Action::unplug, false},
      {bus::Fault::Action::fail, false},
  };
  for (const Outcome& outcome : outcomes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.request) + " action " + std::to_string(static_cast<int>(outcome.action)));
      bus::reset();
      ASSERT_NO_FATAL_FAILURE(PlugInDfuMode());
      bus::Fault fault;
      fault.match.request = c.request;
      fault.action = outcome.action;
      bus::addFault(usb_, fault);
      const TLSTATUS rebooted = device_->RebootDevice(c.into, c.flags);
      uint32_t state = 9;
      if (outcome.refused) {
        EXPECT_NE(rebooted, TLSTATUS_SUCCESS);
        EXPECT_EQ(device_->RunMode(), TLDfuRunMode_Bootloader);
        EXPECT_EQ(device_->GetUpgradeStatus(&state, nullptr, nullptr, nullptr), TLSTATUS_SUCCESS);
        EXPECT_EQ(state, TLDfuUpgradeState_Idle);
        // Still the bootloader it was: the next request goes through.
        EXPECT_EQ(device_->RebootDevice(c.into, c.flags), TLSTATUS_SUCCESS);
      } else {
        EXPECT_EQ(rebooted, TLSTATUS_SUCCESS);
        EXPECT_EQ(device_->RunMode(), TLDfuRunMode_Unknown);
        // The object is done with: the device comes back as a new one.
        EXPECT_EQ(device_->RebootDevice(c.into, c.flags), TLSTATUS_INVALID_DEVICE_STATE);
      }
      device_.reset();
    }
  }
}

TEST_F(DfuDeviceHostileTest, FinishAndCloseFromOtherThreadsWhileTheWorkerWaitsAreSafe) {
  korsdk::testing::ManualClock clock;
  bus::DfuDevice::Options options;
  options.busyPolls = 2;
  options.busyPollTimeoutMs = DfuDevice::kMaxPollWaitMs;  // the longest the host waits
  ASSERT_NO_FATAL_FAILURE(PlugInDfuMode(options));
  auto image = std::make_shared<DfuImageRawBinary>();
  ASSERT_EQ(image->LoadFirmwareFromBuffer(std::vector<uint8_t>(50000, 0xA5), 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(device_->StartUpgrade(image, TLDfuImageType_RawBinary, 1, 0), TLSTATUS_SUCCESS);
  image.reset();
  for (int slice = 0; slice < 5000 && clock.Waiters() == 0; ++slice) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(clock.Waiters(), 1);
  std::vector<std::thread> callers;
  std::vector<TLSTATUS> finishes(4, TLSTATUS_FAILED);
  for (int index = 0; index < 4; ++index) {
    callers.emplace_back([&, index] {
      uint32_t state = 0;
      device_->GetUpgradeStatus(&state, nullptr, nullptr, nullptr);
      if (index % 2 == 0) {
        finishes[index] = device_->FinishUpgrade(0);
      } else {
        device_->RequestCloseDevice();
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  // Whoever came first stopped the worker; the rest found it stopped or closed.
  for (int index = 0; index < 4; index += 2) {
    EXPECT_TRUE(finishes[index] == TLSTATUS_ABORTED || finishes[index] == TLSTATUS_SUCCESS ||
                finishes[index] == TLSTATUS_INVALID_DEVICE_STATE)
        << std::hex << finishes[index];
  }
  EXPECT_EQ(device_->StartUpgrade(std::make_shared<DfuImageRawBinary>(), 1, 0, 0), TLSTATUS_INVALID_DEVICE_STATE);
}

}  // namespace
}  // namespace tldfu
