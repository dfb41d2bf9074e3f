/*
 * Exercises BulkSubdeviceCmd end to end against a simulated device that records commands and sends
 * scripted replies. Plug sets up the device and its container id, Open includes the exchange that
 * checks the protocol version and maximum lengths, and Execute sends a framed command and collects
 * what came back. Scripted replies, version or length answers have to be set after Plug and before
 * the Open or Execute they are meant for. Tests cover framing, matching replies to commands,
 * argument checks, time-outs, recovery after pipe errors and closing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "sdk/base/tests/manualclock.h"
#include "sdk/base/tests/tracecapture.h"
#include "sdk/bulk/bulkpipe.h"
#include "sdk/bulk/bulksubdevicecmd.h"
#include "sdk/bulk/tests/bulktestbus.h"
#include "simbus/usbdevices.h"

namespace korsdk {
namespace {

using SimBus::Usb::BulkCommandDevice;
using SimBus::Usb::Bytes;
using testing::eventually;

constexpr uint8_t kIn = 0x81;
constexpr uint8_t kOut = 0x01;

class FixedContainerId : public ContainerIdSource {
 public:
  TLSTATUS GetContainerIdUtf8(std::string& containerId) override {
    containerId = text;
    return status;
  }
  std::string text;
  TLSTATUS status = TLSTATUS_SUCCESS;
};

// Starts with values a successful call would replace, so an output left untouched can be
// recognised.
struct Reply {
  TLSTATUS status = TLSTATUS_FAILED;
  Bytes payload;
  uint32_t bytesReturned = 0xDEAD;
};

// The bulk command device of an audio interface on the simulated bus, and
// the channel that talks to it.
class BulkCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { SimBus::Usb::reset(); }
  void TearDown() override {
    channel_.reset();
    SimBus::Usb::reset();
  }

  // Keeps the device object so tests can inspect its commands, and derives the container id from
  // the same port path, which is how Open finds this device.
  SimBus::Usb::UsbDevice Plug(BulkCommandDevice::Options options = {}, uint16_t maxPacket = 64,
                              std::vector<uint8_t> portPath = {1},
                              std::vector<SimBus::Usb::InterfaceFields> interfaces = {}) {
    device_ = std::make_shared<BulkCommandDevice>(options);
    sim_ = SimBus::Usb::plug(testing::bulkDeviceSpec(maxPacket, portPath, interfaces), {device_});
    containerId_.text = testing::containerIdAt(portPath);
    return sim_;
  }

  TLSTATUS Open() { return channel_->OpenBulkCmdDevice(containerId_, testing::kBulkFilter); }

  Reply Execute(const Bytes& command, uint32_t responseLength = 512, uint32_t timeoutMs = 1000) {
    Reply reply;
    // The fill byte shows how far the reply was written. After a failure the payload keeps its
    // full length, so a test can check that all of it is untouched.
    reply.payload.assign(responseLength, 0xEE);
    reply.status = channel_->ExecuteCommand(command.data(), uint32_t(command.size()), reply.payload.data(),
                                            responseLength, &reply.bytesReturned, timeoutMs);
    if (reply.status == TLSTATUS_SUCCESS) {
      reply.payload.resize(reply.bytesReturned);
    }
    return reply;
  }

  // An 8-byte header, then the payload. The first two bytes are the total length, header included,
  // low byte first; the id is at offset 4. Frame(1, {0xF1}) begins 9, 0 and is 9 bytes long.
  static Bytes Frame(uint8_t id, const Bytes& payload) {
    Bytes frame = {uint8_t(payload.size() + 8), uint8_t((payload.size() + 8) >> 8), 1, 1, id, 0, 0, 0};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
  }

  std::shared_ptr<BulkCommandDevice> device_;
  SimBus::Usb::UsbDevice sim_ = 0;
  FixedContainerId containerId_;
  std::unique_ptr<BulkSubdeviceCmd> channel_ = std::make_unique<BulkSubdeviceCmd>();
};

TEST_F(BulkCommandTest, ACommandGoesOutWithItsHeaderAndItsReplyComesBack) {
  BulkCommandDevice::Options options;
  options.maxCommandLength = 64;
  options.maxResponseLength = 128;
  Plug(options);
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  uint32_t length = 0;
  EXPECT_EQ(channel_->GetMaxCommandLength(&length), TLSTATUS_SUCCESS);
  // The lengths reported are what is left after the 8-byte header: 64 - 8 = 56 and 128 - 8 = 120.
  EXPECT_EQ(length, 56u);
  EXPECT_EQ(channel_->GetMaxResponseLength(&length), TLSTATUS_SUCCESS);
  EXPECT_EQ(length, 120u);

  const Reply reply = Execute({0xA1, 0xB2, 0xC3, 0xD4});
  ASSERT_EQ(reply.status, TLSTATUS_SUCCESS);
  EXPECT_EQ(reply.payload, (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(reply.bytesReturned, 4u);
  ASSERT_EQ(device_->commands().size(), 1u);
  // 4 payload bytes and 8 of header give 12, or 0x0C. The id is 1, as this is the channel's first
  // command.
  EXPECT_EQ(device_->commands()[0], (Bytes{0x0C, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4}));

  // The largest command fills the device's buffer, which ends it without a
  // zero-length packet; one byte more is refused before anything is sent.
  ASSERT_EQ(Execute(Bytes(56, 0x11)).status, TLSTATUS_SUCCESS);
  // Both frames, 12 and 56 + 8 = 64 bytes, went out as a single transfer each. The refused one
  // below would have been 65.
  EXPECT_EQ(testing::bulkTransfers(sim_, kOut).size(), 2u);
  EXPECT_EQ(Execute(Bytes(57, 0x33)).status, TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(device_->commands().size(), 2u);
}

TEST_F(BulkCommandTest, AWholePacketFrameBelowTheMaximumIsEndedByAZeroLengthPacket) {
  Plug();  // packets of 64, commands up to 512
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  // 56 + 8 = 64 is one whole packet, well below 512, so without the empty packet the device could
  // not tell that the frame has ended.
  ASSERT_EQ(Execute(Bytes(56, 0x44)).status, TLSTATUS_SUCCESS);
  const auto writes = testing::bulkTransfers(sim_, kOut);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].data.size(), 64u);
  EXPECT_TRUE(writes[1].data.empty());
  ASSERT_EQ(device_->commands().size(), 1u);
  EXPECT_EQ(device_->commands()[0].size(), 64u);
}

// Ids run 1 to 255 and then start again at 1, never 0, and keep counting
// across a close and a new open.
TEST_F(BulkCommandTest, UniqueIdsWrapFrom255To1AndSurviveAReopen) {
  Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  // Uses ids 1 to 254. After the reopen the next two commands get 255 and 1; a counter reset by
  // closing would give 1 and 2.
  for (int index = 0; index < 254; ++index) {
    ASSERT_EQ(Execute({uint8_t(index)}).status, TLSTATUS_SUCCESS);
  }
  channel_->CloseBulkInterface();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  ASSERT_EQ(Execute({0xF0}).status, TLSTATUS_SUCCESS);
  ASSERT_EQ(Execute({0xF1}).status, TLSTATUS_SUCCESS);
  const std::vector<Bytes> commands = device_->commands();
  ASSERT_EQ(commands.size(), 256u);
  for (size_t index = 0; index < 255; ++index) {
    ASSERT_EQ(commands[index][4], index + 1);
  }
  EXPECT_EQ(commands[255], Frame(1, {0xF1}));
}

// Frames that belong to no command of ours are dropped and the wait goes on
// to the reply that does.
TEST_F(BulkCommandTest, ForeignFramesAreIgnoredAndTheMatchingReplyReturned) {
  struct Case {
    std::string name;
    BulkCommandDevice::ReplyFrame ignored;
  };
  // Three frames that each miss the command in one way: an id one lower, the wrong message code,
  // the wrong protocol. The stale one has a payload of its own, so that taking it by mistake would
  // show.
  BulkCommandDevice::ReplyFrame stale;
  stale.idOffset = -1;
  stale.payload = Bytes{0x0D};
  BulkCommandDevice::ReplyFrame notAResponse;
  notAResponse.messageCode = 0x01;
  BulkCommandDevice::ReplyFrame otherProtocol;
  otherProtocol.protocolId = 2;
  const std::vector<Case> cases = {{"stale id", stale}, {"command code", notAResponse}, {"protocol 2", otherProtocol}};
  Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BulkCommandDevice::ReplyFrame real;
    real.payload = Bytes{0x60, 0x61};
    // The real reply is delayed so that the foreign frame arrives first.
    real.delayMs = 2;
    device_->answerNext({c.ignored, real});
    testing::TraceCapture capture;
    const Reply reply = Execute({0x01, 0x02, 0x03});
    ASSERT_EQ(reply.status, TLSTATUS_SUCCESS);
    EXPECT_EQ(reply.payload, (Bytes{0x60, 0x61}));
    EXPECT_TRUE(capture.contains("ignoring response"));
  }
}

TEST_F(BulkCommandTest, DamagedOrFailedRepliesFailTheCommandAndLeaveTheOutputs) {
  struct Case {
    std::string name;
    BulkCommandDevice::ReplyFrame frame;
    uint32_t responseLength;
    TLSTATUS status;
  };
  // 7 bytes are one short of the header. The normal reply would be 4 + 8 = 12 bytes, so a total of
  // 13 disagrees with what arrives. 9 payload bytes are one more than the caller's 8.
  BulkCommandDevice::ReplyFrame seven;
  seven.cutTo = 7;
  BulkCommandDevice::ReplyFrame wrongTotal;
  wrongTotal.totalLength = 13;
  BulkCommandDevice::ReplyFrame failed;
  failed.status = 3;
  BulkCommandDevice::ReplyFrame large;
  large.payload = Bytes(9, 0x77);
  const std::vector<Case> cases = {
      {"7-byte reply", seven, 64, TLSTATUS_INVALID_LENGTH},
      {"totalLength beside the bytes", wrongTotal, 64, TLSTATUS_INVALID_LENGTH},
      {"messageStatus 3", failed, 64, TLSTATUS_UNEXPECTED_DEVICE_RESPONSE},
      {"payload beyond the buffer", large, 8, TLSTATUS_BUFFER_TOO_SMALL},
  };
  Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  // The cases share one open channel, so a bad reply must not stop the commands after it from
  // working.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->answerNext({c.frame});
    const Reply reply = Execute({1, 2, 3, 4}, c.responseLength);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.bytesReturned, 0xDEADu);
    EXPECT_EQ(reply.payload, Bytes(c.responseLength, 0xEE));
  }
  // With no room asked for, a sound reply succeeds and nothing is copied.
  uint32_t bytesReturned = 0xDEAD;
  const uint8_t command = 5;
  EXPECT_EQ(channel_->ExecuteCommand(&command, 1, nullptr, 0, &bytesReturned, 1000), TLSTATUS_SUCCESS);
  EXPECT_EQ(bytesReturned, 0u);
}

// Only the major version counts: 1.7 opens while 2.0 and 0.9 do not. A refused open must not keep
// the interface claimed.
TEST_F(BulkCommandTest, ProtocolMajorVersionOneOpensAndAnyOtherDoesNot) {
  struct Case {
    Bytes reply;
    TLSTATUS status;
  };
  const std::vector<Case> cases = {
      {{1, 0}, TLSTATUS_SUCCESS},
      {{1, 7}, TLSTATUS_SUCCESS},
      {{2, 0}, TLSTATUS_VERSION_MISMATCH},
      {{0, 9}, TLSTATUS_VERSION_MISMATCH},
      {{1}, TLSTATUS_VERSION_MISMATCH},  // a short reply counts as 0.0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reply));
    SimBus::Usb::reset();
    // A fresh channel, since the one from an accepted case is still open.
    channel_ = std::make_unique<BulkSubdeviceCmd>();
    Plug();
    device_->setVersionReply(c.reply);
    testing::TraceCapture capture;
    EXPECT_EQ(Open(), c.status);
    EXPECT_EQ(SimBus::Usb::claimed(sim_, 0), c.status == TLSTATUS_SUCCESS);
    EXPECT_EQ(channel_->IsOpened(), c.status == TLSTATUS_SUCCESS);
    if (c.reply == Bytes{2, 0}) {
      EXPECT_TRUE(capture.contains("protocol version 2.0 not compatible with 1.0"));
    }
  }
}

TEST_F(BulkCommandTest, MaximumLengthsOutside8To65535FailTheOpen) {
  auto le32 = [](uint32_t value) {
    return Bytes{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  };
  struct Case {
    uint16_t direction;
    Bytes reply;
    TLSTATUS status;
  };
  // The lower bound is the bare 8-byte header, the upper one the largest total length the header's
  // two bytes can hold. The rows sit on both sides of the limits: 7 and 8, 65535 and 65536.
  const std::vector<Case> cases = {
      {0, le32(7), TLSTATUS_INVALID_LENGTH},     {0, le32(65536), TLSTATUS_INVALID_LENGTH},
      {1, le32(7), TLSTATUS_INVALID_LENGTH},     {1, le32(65536), TLSTATUS_INVALID_LENGTH},
      {1, Bytes{0, 2, 0}, TLSTATUS_INVALID_LENGTH},  // not 4 bytes
      {0, le32(8), TLSTATUS_SUCCESS},            {1, le32(65535), TLSTATUS_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.direction << " " << ::testing::PrintToString(c.reply));
    SimBus::Usb::reset();
    channel_ = std::make_unique<BulkSubdeviceCmd>();
    Plug();
    device_->setMaxLengthReply(c.direction, c.reply);
    EXPECT_EQ(Open(), c.status);
    EXPECT_EQ(SimBus::Usb::claimed(sim_, 0), c.status == TLSTATUS_SUCCESS);
    uint32_t length = 0;
    // After a failed open the maximum is not available, whichever of the two lengths was at fault.
    EXPECT_EQ(channel_->GetMaxCommandLength(&length),
              c.status == TLSTATUS_SUCCESS ? TLSTATUS_SUCCESS : TLSTATUS_NOT_OPENED);
  }
}

TEST_F(BulkCommandTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
  Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  const uint8_t command[4] = {1, 2, 3, 4};
  uint8_t response[16] = {};
  uint32_t returned = 0;
  // 30000 is the longest time-out allowed, as the last call shows; 0 is refused and does not mean
  // waiting for ever.
  for (const uint32_t timeout : {0u, 30001u}) {
    SCOPED_TRACE(timeout);
    EXPECT_EQ(channel_->ExecuteCommand(command, 4, response, 16, &returned, timeout), TLSTATUS_INVALID_PARAMETER);
  }
  EXPECT_EQ(channel_->ExecuteCommand(nullptr, 4, response, 16, &returned, 1000), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(channel_->ExecuteCommand(command, 0, response, 16, &returned, 1000), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(channel_->ExecuteCommand(command, 4, nullptr, 16, &returned, 1000), TLSTATUS_INVALID_PARAMETER);
  EXPECT_TRUE(device_->commands().empty());
  EXPECT_EQ(channel_->ExecuteCommand(command, 4, response, 16, &returned, 30000), TLSTATUS_SUCCESS);
}

TEST_F(BulkCommandTest, ACommandNobodyAnswersTimesOutOnTheClock) {
  testing::ManualClock clock;
  Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  // An empty list of frames: the device takes the command and stays silent.
  device_->answerNext({});
  std::future<Reply> reply = std::async(std::launch::async, [&] { return Execute({1}, 64, 30000); });
  // The clock may move only after the command has started waiting, or its deadline would be
  // counted from a later time.
  ASSERT_TRUE(eventually([&] { return clock.Waiters() == 1; }));
  clock.Advance(29999);
  // At 29999 of 30000 ms the command must still be waiting; the 20 ms are real time.
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  clock.Advance(1);
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(reply.get().status, TLSTATUS_TIMEOUT);
  // A late reply to it never answers the next command.
  device_->answerNext({BulkCommandDevice::ReplyFrame{}});
  const Reply next = Execute({2});
  EXPECT_EQ(next.status, TLSTATUS_SUCCESS);
  EXPECT_EQ(next.payload, Bytes{2});
}

// When the reader has given up on a device whose reads keep failing, the
// next command says so at once instead of waiting out its time-out, and
// sends nothing.
TEST_F(BulkCommandTest, AfterTheReaderGaveUpTheNextCommandFailsAtOnce) {
  testing::ManualClock clock;
  Plug();
  SimBus::Usb::Fault stall;
  stall.match.kind = SimBus::Usb::TransferKind::bulk;
  stall.match.endpoint = kIn;
  stall.action = SimBus::Usb::Fault::Action::stall;
  stall.times = -1;
  SimBus::Usb::addFault(sim_, stall);
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  const int clearHalts = SimBus::Usb::endpointCounts(sim_, kIn).clearHalts;
  // Advances the clock only while someone waits on it, in steps until the last allowed recovery
  // has been made. The next failed read then ends the reader.
  ASSERT_TRUE(eventually([&] {
    if (clock.Waiters() > 0) clock.Advance(1000);
    return SimBus::Usb::endpointCounts(sim_, kIn).clearHalts == clearHalts + int(BulkPipe::kMaxRecoveries);
  }));
  // The clock stands still from here: nothing may wait for it.
  const Reply first = Execute({1}, 64, 30000);
  EXPECT_NE(first.status, TLSTATUS_SUCCESS);
  EXPECT_NE(first.status, TLSTATUS_TIMEOUT);
  // Taken after the first command, which may have been sent if the reader had not quite given up
  // yet. The second must not add to it.
  const size_t sent = device_->commands().size();
  const Reply second = Execute({2}, 64, 30000);
  EXPECT_EQ(second.status, first.status);
  EXPECT_EQ(device_->commands().size(), sent);
  // Closing and opening again starts a new reader.
  channel_->CloseBulkInterface();
  // Cleared before the open, or the new reader would fail like the old one.
  SimBus::Usb::clearFaults(sim_);
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  EXPECT_EQ(Execute({3}).status, TLSTATUS_SUCCESS);
}

TEST_F(BulkCommandTest, AFailedWriteFailsTheCommandAndTheNextOneResetsThePipe) {
  Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  SimBus::Usb::Fault stall;
  stall.match.kind = SimBus::Usb::TransferKind::bulk;
  stall.match.endpoint = kOut;
  stall.action = SimBus::Usb::Fault::Action::stall;
  SimBus::Usb::addFault(sim_, stall);
  const int clearHalts = SimBus::Usb::endpointCounts(sim_, kOut).clearHalts;
  EXPECT_NE(Execute({1}).status, TLSTATUS_SUCCESS);
  const Reply reply = Execute({2});
  EXPECT_EQ(reply.status, TLSTATUS_SUCCESS);
  EXPECT_EQ(reply.payload, Bytes{2});
  // One reset over both commands: a stalled write is repaired by the command after it.
  EXPECT_EQ(SimBus::Usb::endpointCounts(sim_, kOut).clearHalts, clearHalts + 1);
}

TEST_F(BulkCommandTest, ClosingReleasesTheInterfaceAndEndsReading) {
  Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  // The refused second open must not cost the first its claim.
  EXPECT_EQ(Open(), TLSTATUS_ALREADY_DONE);
  EXPECT_TRUE(SimBus::Usb::claimed(sim_, 0));
  channel_->CloseBulkInterface();
  EXPECT_FALSE(SimBus::Usb::claimed(sim_, 0));
  // No read may stay at the device once its interface is released.
  EXPECT_EQ(SimBus::Usb::pendingTransfers(sim_), 0);
  EXPECT_EQ(SimBus::Usb::openHandles(sim_), 0);
  uint32_t length = 0;
  EXPECT_EQ(channel_->GetMaxCommandLength(&length), TLSTATUS_NOT_OPENED);
  EXPECT_EQ(Execute({1}).status, TLSTATUS_NOT_OPENED);
  channel_->CloseBulkInterface();  // twice is harmless
}

}  // namespace
}  // namespace korsdk
