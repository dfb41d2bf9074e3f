// The engine under callers that let go of everything while upgrades run:
// enumerations closed and images unloaded under a running worker, handles
// closed from several threads at once, and the engine itself destroyed with
// two devices waiting out long poll time-outs, or by the program's end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <simbus/dfudevice.h>
#include <simbus/usb.h>

#include "sdk/base/tests/manualclock.h"
#include "sdk/dfu/api/dfuapi.h"
#include "sdk/dfu/api/tldfuapi.h"
#include "sdk/dfu/device/dfudevice.h"
#include "sdk/dfu/port/dfuvalues.h"
#include "sdk/images/dfuimageproperty.h"

namespace tldfu {
namespace {

namespace bus = SimBus::Usb;
using korsdk::testing::ManualClock;

constexpr const char* kDfuModeFilter = "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x004A\n";

class DfuApiHostileTest : public ::testing::Test {
 protected:
  void SetUp() override { bus::reset(); }
  void TearDown() override { bus::reset(); }

  // Two bootloaders on the bus, each asking for the longest wait there is.
  void PlugTwoBusyDevices() {
    for (uint8_t port : {4, 5}) {
      bus::DfuDevice::Options options;
      options.mode = bus::DfuDevice::Mode::dfu;
      options.portPath = {port};
      options.serialNumber = port == 4 ? u"PIO0004" : u"PIO0005";
      options.busyPolls = 2;
      options.busyPollTimeoutMs = tldfu::DfuDevice::kMaxPollWaitMs;
      sims_.push_back(bus::DfuDevice::plugNew(options).second);
    }
  }

  void WaitForWaiters(const ManualClock& clock, int count) {
    for (int slice = 0; slice < 20000 && clock.Waiters() < count; ++slice) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(clock.Waiters(), count);
  }

  std::vector<std::shared_ptr<bus::DfuDevice>> sims_;
};

TEST_F(DfuApiHostileTest, TheEngineDestroyedWithUpgradesRunningStopsThemWithoutWaiting) {
  ManualClock clock;
  PlugTwoBusyDevices();
  auto engine = std::make_unique<DfuApi>();
  uint32_t enumeration = 0;
  uint32_t count = 0;
  ASSERT_EQ(engine->EnumerateUsbDfuDevices(kDfuModeFilter, &enumeration, &count, 0, 0, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(count, 2u);
  const std::vector<uint8_t> bytes(30000, 0x5A);
  uint32_t image = 0;
  ASSERT_EQ(engine->LoadFirmwareFromBuffer(bytes.data(), bytes.size(), TLDfuImageType_RawBinary, &image, 0),
            TLSTATUS_SUCCESS);
  for (uint32_t index = 0; index < count; ++index) {
    uint32_t device = 0;
    ASSERT_EQ(engine->OpenDevice(enumeration, index, &device, 0), TLSTATUS_SUCCESS);
    ASSERT_EQ(engine->StartUpgrade(device, image, 0, 0), TLSTATUS_SUCCESS);
  }
  // Neither the enumeration nor the image is needed by a running upgrade.
  ASSERT_EQ(engine->CloseEnumeration(enumeration), TLSTATUS_SUCCESS);
  ASSERT_EQ(engine->UnloadFirmwareImage(image), TLSTATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(WaitForWaiters(clock, 2));
  const int64_t before = clock.NowMs();
  engine.reset();
  EXPECT_EQ(clock.NowMs(), before);
  EXPECT_EQ(clock.Waiters(), 0);
  for (const auto& sim : sims_) {
    EXPECT_EQ(sim->exchanges().back().setup.request, bus::DfuRequest::abort);
  }
}

TEST_F(DfuApiHostileTest, ThreadsClosingAndFinishingTheSameHandleEachGetAClearAnswer) {
  ManualClock clock;
  PlugTwoBusyDevices();
  DfuApi engine;
  uint32_t enumeration = 0;
  uint32_t count = 0;
  ASSERT_EQ(engine.EnumerateUsbDfuDevices(kDfuModeFilter, &enumeration, &count, 0, 0, 0), TLSTATUS_SUCCESS);
  const std::vector<uint8_t> bytes(30000, 0x5A);
  uint32_t image = 0;
  ASSERT_EQ(engine.LoadFirmwareFromBuffer(bytes.data(), bytes.size(), TLDfuImageType_RawBinary, &image, 0),
            TLSTATUS_SUCCESS);
  uint32_t device = 0;
  ASSERT_EQ(engine.OpenDevice(enumeration, 0, &device, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(engine.StartUpgrade(device, image, 0, 0), TLSTATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(WaitForWaiters(clock, 1));

  std::vector<TLSTATUS> closes(3, TLSTATUS_FAILED);
  std::vector<TLSTATUS> finishes(3, TLSTATUS_FAILED);
  std::vector<std::thread> callers;
  for (size_t index = 0; index < 3; ++index) {
    callers.emplace_back([&, index] {
      uint32_t state = 0;
      engine.GetUpgradeStatus(device, &state, nullptr, nullptr, nullptr);
      finishes[index] = engine.FinishUpgrade(device, 0);
      closes[index] = engine.CloseDevice(device);
      engine.UnloadFirmwareImage(image);
    });
  }
  for (std::thread& caller : callers) caller.join();
  int closed = 0;
  for (size_t index = 0; index < 3; ++index) {
    closed += closes[index] == TLSTATUS_SUCCESS ? 1 : 0;
    EXPECT_TRUE(closes[index] == TLSTATUS_SUCCESS || closes[index] == TLSTATUS_INVALID_HANDLE);
    EXPECT_TRUE(finishes[index] == TLSTATUS_ABORTED || finishes[index] == TLSTATUS_SUCCESS ||
                finishes[index] == TLSTATUS_INVALID_HANDLE || finishes[index] == TLSTATUS_INVALID_DEVICE_STATE)
        << std::hex << finishes[index];
  }
  EXPECT_EQ(closed, 1);
  // The freed slot goes to the next device under another handle.
  uint32_t again = 0;
  ASSERT_EQ(engine.OpenDevice(enumeration, 1, &again, 0), TLSTATUS_SUCCESS);
  EXPECT_NE(again, device);
  EXPECT_EQ(again & 0xFFFF, device & 0xFFFF);
  EXPECT_EQ(engine.FinishUpgrade(device, 0), TLSTATUS_INVALID_HANDLE);
  EXPECT_EQ(engine.CloseDevice(again), TLSTATUS_SUCCESS);
  EXPECT_EQ(engine.CloseEnumeration(enumeration), TLSTATUS_SUCCESS);
}

// The process's engine goes with the program: an upgrade it still runs is
// stopped and its worker joined among the static destructors.
TEST(DfuApiExit, AProgramEndingWithAnUpgradeRunningEndsCleanly) {
  // The child starts afresh: other tests' threads (the USB event thread)
  // may hold locks at the moment of a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bus::reset();
        bus::DfuDevice::Options options;
        options.mode = bus::DfuDevice::Mode::dfu;
        options.busyPolls = 1;
        options.busyPollTimeoutMs = tldfu::DfuDevice::kMaxPollWaitMs;
        bus::DfuDevice::plugNew(options);
        uint32_t enumeration = 0;
        uint32_t count = 0;
        if (TLDFU_EnumerateUsbDfuDevices("GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x004A\n",
                                         &enumeration, &count, 0, 0, 0) != TLSTATUS_SUCCESS || count != 1) {
          std::_Exit(3);
        }
        uint32_t device = 0;
        uint32_t image = 0;
        const std::vector<uint8_t> bytes(20000, 0x11);
        if (TLDFU_OpenDevice(enumeration, 0, &device, 0) != TLSTATUS_SUCCESS ||
            TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), TLDfuImageType_RawBinary, &image, 0) !=
                TLSTATUS_SUCCESS ||
            TLDFU_StartUpgrade(device, image, 0, 0) != TLSTATUS_SUCCESS) {
          std::_Exit(4);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tldfu
