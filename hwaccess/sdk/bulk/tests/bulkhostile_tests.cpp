// The command channel when the device goes away under it and when several
// threads share it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/base/tests/manualclock.h"
#include "sdk/bulk/bulksubdevicecmd.h"
#include "sdk/bulk/tests/bulktestbus.h"
#include "simbus/usbdevices.h"

namespace korsdk {
namespace {

using SimBus::Usb::BulkCommandDevice;
using SimBus::Usb::Bytes;
using testing::eventually;

constexpr uint8_t kIn = 0x81;

class Container : public ContainerIdSource {
 public:
  TLSTATUS GetContainerIdUtf8(std::string& containerId) override {
    containerId = text;
    return TLSTATUS_SUCCESS;
  }
  std::string text;
};

class BulkHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBus::Usb::reset();
    device_ = std::make_shared<BulkCommandDevice>();
    sim_ = SimBus::Usb::plug(testing::bulkDeviceSpec(64), {device_});
    container_.text = testing::containerIdAt({1});
  }
  void TearDown() override {
    channel_.reset();
    SimBus::Usb::reset();
  }
  TLSTATUS Open() { return channel_->OpenBulkCmdDevice(container_, testing::kBulkFilter); }
  TLSTATUS Execute(uint8_t value, uint32_t timeoutMs = 30000, Bytes* out = nullptr) {
    uint8_t command[1] = {value};
    Bytes response(64, 0xEE);
    uint32_t returned = 0;
    const TLSTATUS status =
        channel_->ExecuteCommand(command, 1, response.data(), uint32_t(response.size()), &returned, timeoutMs);
    if (out != nullptr && status == TLSTATUS_SUCCESS) {
      *out = Bytes(response.begin(), response.begin() + returned);
    }
    return status;
  }

  std::shared_ptr<BulkCommandDevice> device_;
  SimBus::Usb::UsbDevice sim_ = 0;
  Container container_;
  std::unique_ptr<BulkSubdeviceCmd> channel_ = std::make_unique<BulkSubdeviceCmd>();
};

// A device pulled out while a command waits for its reply ends that command
// with an error as soon as the reader finds the device gone, not at its
// time-out; later commands fail at once; close and a new open after the
// device is back work.
TEST_F(BulkHostileTest, UnpluggedWhileACommandWaitsFailsItWithoutWaitingOutTheTimeOut) {
  testing::ManualClock clock;
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  device_->answerNext({});
  std::future<TLSTATUS> waiting = std::async(std::launch::async, [&] { return Execute(1); });
  ASSERT_TRUE(eventually([&] { return clock.Waiters() == 1; }));
  SimBus::Usb::unplug(sim_);
  // Only the reader's pauses between recoveries may use the clock; the
  // command's own 30 s never pass.
  ASSERT_TRUE(eventually([&] {
    if (clock.Waiters() > 1) clock.Advance(1000);
    return waiting.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  }));
  EXPECT_LT(clock.NowMs(), 30000);
  const TLSTATUS failed = waiting.get();
  EXPECT_NE(failed, TLSTATUS_SUCCESS);
  EXPECT_NE(failed, TLSTATUS_TIMEOUT);
  EXPECT_NE(Execute(2), TLSTATUS_SUCCESS);
  channel_->CloseBulkInterface();
  EXPECT_EQ(SimBus::Usb::pendingTransfers(sim_), 0);
  SimBus::Usb::replug(sim_);
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  Bytes reply;
  EXPECT_EQ(Execute(3, 1000, &reply), TLSTATUS_SUCCESS);
  EXPECT_EQ(reply, Bytes{3});
}

// The device leaves the bus as each step of opening reaches it: every open
// fails cleanly, leaves nothing claimed or pending, and a later open of the
// device back on the bus works.
TEST_F(BulkHostileTest, UnpluggedAtEachStepOfOpeningFailsCleanly) {
  struct Step {
    const char* name;
    SimBus::Usb::TransferMatch match;
  };
  SimBus::Usb::TransferMatch version;
  version.kind = SimBus::Usb::TransferKind::control;
  version.request = 0;
  SimBus::Usb::TransferMatch maxLength = version;
  maxLength.request = 1;
  SimBus::Usb::TransferMatch read;
  read.kind = SimBus::Usb::TransferKind::bulk;
  read.endpoint = kIn;
  const std::vector<Step> steps = {{"version", version}, {"max length", maxLength}, {"first read", read}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    SimBus::Usb::Fault fault;
    fault.match = step.match;
    fault.action = SimBus::Usb::Fault::Action::unplug;
    SimBus::Usb::addFault(sim_, fault);
    const TLSTATUS opened = Open();
    if (opened == TLSTATUS_SUCCESS) {
      // The read goes out after the open; the command finds the device gone.
      EXPECT_NE(Execute(1, 1000), TLSTATUS_SUCCESS);
    }
    channel_->CloseBulkInterface();
    EXPECT_EQ(SimBus::Usb::pendingTransfers(sim_), 0);
    SimBus::Usb::clearFaults(sim_);
    SimBus::Usb::replug(sim_);
    ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
    EXPECT_EQ(Execute(2, 1000), TLSTATUS_SUCCESS);
    channel_->CloseBulkInterface();
    EXPECT_EQ(SimBus::Usb::openHandles(sim_), 0);
  }
}

// Commands from several threads are serialised: each gets its own echo.
TEST_F(BulkHostileTest, ConcurrentCommandsEachGetTheirOwnReply) {
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  constexpr int kThreads = 4;
  constexpr int kCommands = 25;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (int index = 0; index < kCommands; ++index) {
        const uint8_t value = uint8_t(thread * kCommands + index);
        Bytes reply;
        if (Execute(value, 5000, &reply) != TLSTATUS_SUCCESS || reply != Bytes{value}) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(device_->commands().size(), size_t(kThreads * kCommands));
}

// Closing from another thread while a command waits: the command ends and
// the close leaves nothing behind.
TEST_F(BulkHostileTest, ClosingFromAnotherThreadWhileACommandWaits) {
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  BulkCommandDevice::ReplyFrame late;
  late.delayMs = 50;
  device_->answerNext({late});
  std::future<TLSTATUS> waiting = std::async(std::launch::async, [&] { return Execute(1, 5000); });
  std::thread closer([&] { channel_->CloseBulkInterface(); });
  closer.join();
  waiting.get();
  EXPECT_EQ(SimBus::Usb::pendingTransfers(sim_), 0);
  EXPECT_FALSE(SimBus::Usb::claimed(sim_, 0));
  EXPECT_EQ(Execute(2, 1000), TLSTATUS_NOT_OPENED);
}

// A reply longer than the IN buffers (the device's advertised maximum) ends
// up split over two reads: the first part fails its command as a damaged
// frame, the rest can spoil at most the command after it, and the channel
// then answers again.
TEST_F(BulkHostileTest, AReplyLongerThanTheAdvertisedMaximumDoesNotBreakTheChannel) {
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  BulkCommandDevice::ReplyFrame huge;
  huge.payload = Bytes(700, 0x5A);
  device_->answerNext({huge});
  EXPECT_EQ(Execute(1, 1000), TLSTATUS_INVALID_LENGTH);
  Bytes reply;
  if (Execute(2, 1000, &reply) != TLSTATUS_SUCCESS) {
    ASSERT_EQ(Execute(3, 1000, &reply), TLSTATUS_SUCCESS);
    EXPECT_EQ(reply, Bytes{3});
  } else {
    EXPECT_EQ(reply, Bytes{2});
  }
}

}  // namespace
}  // namespace korsdk
