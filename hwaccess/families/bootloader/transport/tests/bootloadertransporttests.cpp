#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "families/bootloader/transport/bootloadertransport.h"
#include "families/bootloader/transport/tests/scriptedchannel.h"
#include "hostinterfaces/resultcodes.h"

namespace {

using bootloader::BootloaderTransport;
using bootloader::TransportState;

class RecordingListener final : public bootloader::BootloaderMessageListener {
public:
  void onBootloaderMessage(const BootloaderMessage& message) override {
    std::lock_guard guard(mutex_);
    messages_.push_back(message);
    threads_.push_back(std::this_thread::get_id());
  }
  std::vector<BootloaderMessage> messages() {
    std::lock_guard guard(mutex_);
    return messages_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard guard(mutex_);
    return threads_;
  }

private:
  std::mutex mutex_;
  std::vector<BootloaderMessage> messages_;
  std::vector<std::thread::id> threads_;
};

Version version(uint32_t major, uint32_t minor, uint32_t patch) {
  Version v;
  v.set_major(major);
  v.set_minor(minor);
  v.set_patch(patch);
  return v;
}

// A transport on a scripted channel, its clock in the test's hand.
class TransportTest : public testing::Test {
protected:
  TransportTest() : clock_(1000) {
    transport_.setSameKind(&bootloader::sameMessageKind);
    transport_.setListener(&listener_);
    transport_.SetAdapter(&channel_);
  }
  ~TransportTest() override { transport_.setListener(nullptr); }

  void stepAt(int64_t now) {
    TestClock::now = now;
    transport_.Step();
  }
  // Polls the main thread's way, a millisecond of the clock a poll, until
  // pred holds.
  template <class Pred>
  void stepUntil(Pred pred) {
    for (int i = 0; i < 100000 && !pred(); ++i) {
      ++TestClock::now;
      transport_.Step();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(pred());
  }
  void deliver(const std::vector<uint8_t>& report) { transport_.onFrame(report.data(), report.size()); }

  TestClock clock_;
  ScriptedChannel channel_;
  RecordingListener listener_;
  BootloaderTransport transport_;
};

TEST_F(TransportTest, DeviceDetectGoesOutInItsFrameAndConnects) {
  transport_.QueueDeviceDetect();
  transport_.setConnecting();
  stepAt(1000);
  EXPECT_EQ(channel_.writeCount(), 0u) << "sent only once its due time lies before now";
  stepAt(1001);
  ASSERT_EQ(channel_.written(), (std::vector<std::vector<uint8_t>>{{0x00, 0x35, 0x00, 0x04, 0x0A, 0x02, 0x08, 0x01}}));
  EXPECT_EQ(transport_.state(), TransportState::Connecting);

  BootloaderMessage alive;
  alive.mutable_devicedetectresponse()->set_alive(true);
  deliver(replyReport(alive));
  stepAt(1002);
  EXPECT_EQ(transport_.state(), TransportState::Connected);
  ASSERT_EQ(listener_.messages().size(), 1u);
  EXPECT_TRUE(listener_.messages()[0].devicedetectresponse().alive());
  stepAt(5000);
  EXPECT_EQ(channel_.writeCount(), 1u);
}

TEST_F(TransportTest, AnUnansweredRequestIsSentThreeTimesThenTheDeviceIsLost) {
  transport_.QueueDeviceDetect();
  transport_.setConnecting();
  struct Step {
    int64_t now;
    size_t writes;
  };
  // Queued at 1000: sent at 1001, again more than 500 ms after queueing, then
  // more than 500 ms after the last sending; the next expiry gives up.
  const Step steps[] = {{1001, 1}, {1500, 1}, {1501, 2}, {2001, 2}, {2002, 3}, {2502, 3}};
  for (const Step& s : steps) {
    stepAt(s.now);
    EXPECT_EQ(channel_.writeCount(), s.writes) << "at " << s.now;
    EXPECT_EQ(transport_.state(), TransportState::Connecting) << "at " << s.now;
  }
  stepAt(2503);
  EXPECT_EQ(transport_.state(), TransportState::Lost);
  stepAt(10000);
  EXPECT_EQ(channel_.writeCount(), 3u) << "a lost transport stays silent";
}

TEST_F(TransportTest, AnUpdateStartIsAnsweredByAnyUpdateStatusEvenDummy) {
  transport_.setConnecting();
  auto caller = std::async(std::launch::async, [this] {
    return transport_.SendUpdateStart(version(1, 0, 18), UpdateStart::PRESETS, 3);
  });
  stepUntil([this] { return channel_.writeCount() == 1; });
  BootloaderMessage sent;
  const std::vector<uint8_t> frame = channel_.written()[0];
  ASSERT_TRUE(bootloader::parse(frame.data() + 4, frame.size() - 4, &sent));
  EXPECT_EQ(sent.updatestart().version().patch(), 18u);
  EXPECT_EQ(sent.updatestart().deviceid(), UpdateStart::PRESETS);
  EXPECT_EQ(sent.updatestart().slotnum(), 3u);

  deliver(replyReport(statusMessage(UpdateStatus::DUMMY)));
  EXPECT_EQ(caller.get(), bootloader::kReplyReceived);
  ASSERT_EQ(listener_.messages().size(), 1u);
  EXPECT_EQ(listener_.messages()[0].type_case(), BootloaderMessage::kUpdateStatus);
  EXPECT_EQ(listener_.messages()[0].updatestatus().status(), UpdateStatus::DUMMY);
}

TEST_F(TransportTest, SilenceIsAFailureAndTheRequestIsNotSentAgain) {
  transport_.setConnecting();
  auto caller = std::async(std::launch::async, [this] { return transport_.SendUpdateEnd(false, false, {}); });
  stepUntil([this] { return channel_.writeCount() == 1; });
  // The caller's wait ends in the clock's time, not in real time.
  const int64_t sentAt = TestClock::now;
  TestClock::now = sentAt + 60000;
  EXPECT_EQ(caller.get(), Gearbay::Host::kResultDeviceIoFailed);
  stepAt(sentAt + 60001);
  stepAt(sentAt + 200000);
  EXPECT_EQ(channel_.writeCount(), 1u);
  EXPECT_NE(transport_.state(), TransportState::Lost) << "the transport itself is not given up";
}

TEST_F(TransportTest, ANewerRequestOfTheSameKindReleasesTheOlderCaller) {
  transport_.setConnecting();
  auto older = std::async(std::launch::async, [this] {
    return transport_.SendUpdateStart(version(1, 0, 0), UpdateStart::APPLICATION, 0);
  });
  stepUntil([this] { return channel_.writeCount() == 1; });
  auto newer = std::async(std::launch::async, [this] {
    return transport_.SendUpdateStart(version(1, 0, 0), UpdateStart::FOOTSWITCH, 0);
  });
  // The newer request releases the older caller itself, with no clock
  // moving; bounded in real time, and on a fault the clock runs both callers
  // out, so the test fails instead of waiting for ever.
  if (older.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the older caller was not released by the newer request";
    TestClock::now += 120001;
    older.wait();
    newer.wait();
    return;
  }
  EXPECT_EQ(older.get(), Gearbay::Host::kResultDeviceIoFailed);
  stepUntil([this] { return channel_.writeCount() == 2; });
  deliver(replyReport(statusMessage(UpdateStatus::Success)));
  EXPECT_EQ(newer.get(), bootloader::kReplyReceived);
}

TEST_F(TransportTest, AFailedWriteIsReportedToTheCaller) {
  transport_.setConnecting();
  channel_.failWrites(107);
  auto caller = std::async(std::launch::async, [this] {
    return transport_.SendUpdateStart(version(1, 0, 0), UpdateStart::APPLICATION, 0);
  });
  // Released at the failed write, long before its time-out.
  while (caller.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    ++TestClock::now;
    transport_.Step();
  }
  EXPECT_LT(TestClock::now, 1000 + 60000);
  EXPECT_EQ(caller.get(), Gearbay::Host::kResultDeviceIoFailed);

  const uint8_t payload[32] = {};
  EXPECT_EQ(transport_.SendUpdateData(0, payload), 107);
}

TEST_F(TransportTest, RemovingTheAdapterReleasesTheCallerAndTheChannel) {
  transport_.setConnecting();
  EXPECT_EQ(channel_.receiver(), &transport_);
  auto caller = std::async(std::launch::async, [this] {
    return transport_.SendUpdateStart(version(1, 0, 0), UpdateStart::APPLICATION, 0);
  });
  stepUntil([this] { return channel_.writeCount() == 1; });
  transport_.SetAdapter(nullptr);
  EXPECT_EQ(caller.get(), Gearbay::Host::kResultDeviceIoFailed);
  EXPECT_EQ(transport_.state(), TransportState::NoChannel);
  EXPECT_EQ(channel_.receiver(), nullptr);
  EXPECT_EQ(channel_.clears(), 1);
  const uint8_t payload[32] = {};
  EXPECT_EQ(transport_.SendUpdateData(0, payload), Gearbay::Host::kResultDeviceIoFailed);
}

TEST_F(TransportTest, UpdateDataIsWrittenAtOnceAndItsReplyHandedOnByTheCaller) {
  std::vector<uint8_t> payload(32);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i);
  channel_.replyWith(replyReport(statusMessage(UpdateStatus::InvalidCrc)));
  std::thread::id updateThread;
  int32_t result = -1;
  std::thread([&] {
    updateThread = std::this_thread::get_id();
    result = transport_.SendUpdateData(5, payload);
  }).join();
  EXPECT_EQ(result, 0);

  ASSERT_EQ(channel_.writeCount(), 1u);
  const std::vector<uint8_t> frame = channel_.written()[0];
  ASSERT_EQ(frame.size(), 4u + 38u);
  EXPECT_EQ(frame[1], 0x35);
  EXPECT_EQ(frame[3], 38);
  BootloaderMessage sent;
  ASSERT_TRUE(bootloader::parse(frame.data() + 4, frame.size() - 4, &sent));
  EXPECT_EQ(sent.updatedata().packetnumber(), 5u);
  EXPECT_EQ(sent.updatedata().payload(), std::string(payload.begin(), payload.end()));

  ASSERT_EQ(listener_.messages().size(), 1u);
  EXPECT_EQ(listener_.messages()[0].updatestatus().status(), UpdateStatus::InvalidCrc);
  EXPECT_EQ(listener_.threads()[0], updateThread);

  const std::vector<uint8_t> tooLong(400);
  EXPECT_EQ(transport_.SendUpdateData(6, tooLong), bootloader::kRequestTooLong);
  EXPECT_EQ(channel_.writeCount(), 1u);
}

TEST_F(TransportTest, DamagedRepliesAreDroppedAndAnswerNothing) {
  transport_.QueueDeviceDetect();
  transport_.setConnecting();
  stepAt(1001);
  deliver({0x00, 0x35, 0x00, 0x02, 0x12, 0x05});  // a member longer than the bytes
  deliver({0x00, 0x35, 0x00});
  EXPECT_TRUE(listener_.messages().empty());
  stepAt(1002);
  EXPECT_EQ(transport_.state(), TransportState::Connecting);
}

// The listener is called without the transport's lock, so it may wait for
// another thread that uses the transport.
// A caller goes on as soon as it is released, and learns what the answer
// said from the listener: the listener must have heard it by then, or a
// refusal could pass for success.
TEST_F(TransportTest, TheListenerHearsAnAnswerBeforeItsCallerIsReleased) {
  class SlowListener final : public bootloader::BootloaderMessageListener {
  public:
    void onBootloaderMessage(const BootloaderMessage&) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      heard = true;
    }
    std::atomic<bool> heard{false};
  };
  SlowListener slow;
  transport_.setListener(&slow);
  transport_.setConnecting();
  auto caller = std::async(std::launch::async, [&] {
    const int32_t result = transport_.SendUpdateStart(version(1, 0, 0), UpdateStart::APPLICATION, 0);
    return std::make_pair(result, slow.heard.load());
  });
  stepUntil([this] { return channel_.writeCount() == 1; });
  deliver(replyReport(statusMessage(UpdateStatus::GenericError)));
  const auto [result, heard] = caller.get();
  EXPECT_EQ(result, bootloader::kReplyReceived);
  EXPECT_TRUE(heard);
  transport_.setListener(&listener_);
}

TEST_F(TransportTest, TheListenerMayWaitForAThreadThatUsesTheTransport) {
  class WaitingListener final : public bootloader::BootloaderMessageListener {
  public:
    explicit WaitingListener(BootloaderTransport& transport) : transport_(transport) {}
    void onBootloaderMessage(const BootloaderMessage&) override {
      auto other = std::async(std::launch::async, [this] { return transport_.state(); });
      // Bounded only so that a fault fails instead of hanging.
      ready = other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }
    bool ready = false;

  private:
    BootloaderTransport& transport_;
  };
  WaitingListener waiting(transport_);
  transport_.setListener(&waiting);
  deliver(replyReport(statusMessage(UpdateStatus::Success)));
  transport_.setListener(&listener_);
  EXPECT_TRUE(waiting.ready);
}

// A listener that hears a data packet's answer may end the job from its
// call: it waits for a thread that takes the adapter away (the device
// closing on the main thread) or removes itself. Neither the packet's
// answer nor what waited before it is heard while the exchange still holds
// the channel. (Bounded waits only so that a fault fails instead of hanging.)
TEST_F(TransportTest, AListenerHearingAPacketsAnswerMayTakeTheAdapterAway) {
  class EndingListener final : public bootloader::BootloaderMessageListener {
  public:
    explicit EndingListener(BootloaderTransport& transport) : transport_(transport) {}
    void onBootloaderMessage(const BootloaderMessage& message) override {
      if (!message.has_updatestatus() || message.updatestatus().status() == UpdateStatus::Success) return;
      ++refusals;
      // Kept past the call: a close left waiting must not be waited for here.
      closing = std::async(std::launch::async, [this] { transport_.SetAdapter(nullptr); });
      closed = closing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      transport_.removeListener(this);
    }
    int refusals = 0;
    bool closed = false;
    std::future<void> closing;

  private:
    BootloaderTransport& transport_;
  };
  const uint8_t payload[32] = {};
  for (bool waitedBefore : {true, false}) {
    SCOPED_TRACE(waitedBefore ? "a refusal waiting before the packet" : "the packet's answer a refusal");
    transport_.SetAdapter(&channel_);
    EndingListener ending(transport_);
    transport_.setListener(&ending);
    if (waitedBefore) {
      channel_.sendLater(replyReport(statusMessage(UpdateStatus::InvalidPacketSequence)));
      channel_.replyWith(replyReport(statusMessage(UpdateStatus::Success)));
    } else {
      channel_.replyWith(replyReport(statusMessage(UpdateStatus::InvalidCrc)));
    }
    EXPECT_EQ(transport_.SendUpdateData(0, payload), waitedBefore ? Gearbay::Host::kResultDeviceIoFailed : bootloader::kReplyReceived);
    EXPECT_EQ(ending.refusals, 1);
    EXPECT_TRUE(ending.closed) << "the listener's close waited for the exchange that called it";
    EXPECT_FALSE(transport_.hasListener(&ending));
    EXPECT_EQ(channel_.receiver(), nullptr);
    EXPECT_EQ(transport_.SendUpdateData(1, payload), Gearbay::Host::kResultDeviceIoFailed) << "no channel any more";
  }
  transport_.setListener(&listener_);
}

// A device that stays busy in another exchange on every step of the host:
// the step never waits and never sends, the caller of an UpdateEnd is let go
// at its wait unanswered, and nothing of its request goes out later.
TEST_F(TransportTest, ADeviceBusyOnEveryStepLetsTheCallerGoAtItsWait) {
  transport_.setConnecting();
  channel_.setBusy(true);
  auto end = std::async(std::launch::async, [this] { return transport_.SendUpdateEnd(false, false, {}); });
  for (int64_t now = 1000; end.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; now += 500) {
    ASSERT_LT(now, 1000 + 10 * 60000) << "the caller was never let go";
    stepAt(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(end.get(), Gearbay::Host::kResultDeviceIoFailed);
  EXPECT_GT(channel_.busyAnswers(), 0);
  EXPECT_EQ(channel_.writeCount(), 0u);
  channel_.setBusy(false);
  for (int i = 1; i <= 3; ++i) stepAt(TestClock::now + 1);
  EXPECT_EQ(channel_.writeCount(), 0u) << "a request nobody waits for went out";
}

// Reports the device sent before a request went out (repeated or late
// answers to earlier packets, however many) reach the listener but never
// answer it: an UpdateEnd that nothing answered afterwards goes unanswered,
// never accepted by a leftover Success.
TEST_F(TransportTest, NothingSentBeforeARequestAnswersIt) {
  transport_.setConnecting();
  stepAt(1001);
  for (int i = 0; i < 40; ++i) channel_.sendLater(replyReport(statusMessage(UpdateStatus::Success)));
  auto caller = std::async(std::launch::async, [this] { return transport_.SendUpdateEnd(false, false, {}); });
  stepUntil([this] { return channel_.writeCount() == 1; });
  // The host's poll reads whatever the send left unread.
  for (const std::vector<uint8_t>& report : channel_.takePending()) deliver(report);
  EXPECT_EQ(listener_.messages().size(), 40u);
  while (caller.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    TestClock::now += 1000;
    transport_.Step();
  }
  EXPECT_EQ(caller.get(), Gearbay::Host::kResultDeviceIoFailed);

  // An answer read after the request counts, and for that request only: its
  // repetition answers nothing queued after it.
  size_t sent = channel_.writeCount();
  caller = std::async(std::launch::async, [this] { return transport_.SendUpdateEnd(false, false, {}); });
  stepUntil([&] { return channel_.writeCount() > sent; });
  sent = channel_.writeCount();
  deliver(replyReport(statusMessage(UpdateStatus::InvalidCrc)));
  EXPECT_EQ(caller.get(), bootloader::kReplyReceived);
  channel_.sendLater(replyReport(statusMessage(UpdateStatus::InvalidCrc)));
  caller = std::async(std::launch::async, [this] { return transport_.SendUpdateEnd(false, false, {}); });
  stepUntil([&] { return channel_.writeCount() > sent; });
  for (const std::vector<uint8_t>& report : channel_.takePending()) deliver(report);
  while (caller.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    TestClock::now += 1000;
    transport_.Step();
  }
  EXPECT_EQ(caller.get(), Gearbay::Host::kResultDeviceIoFailed);
}

// A data packet is answered only by an UpdateStatus read after it went out:
// silence, a damaged reply or another message leave it unanswered, and what
// waited unread before it reaches the listener first and answers nothing.
TEST_F(TransportTest, APacketIsAnsweredOnlyByAStatusReadAfterIt) {
  BootloaderMessage detectResponse;
  detectResponse.mutable_devicedetectresponse()->set_alive(true);
  const struct {
    const char* name;
    std::vector<uint8_t> reply;
    std::vector<std::vector<uint8_t>> waiting;
    int32_t result;
    std::vector<UpdateStatus::Status> heard;
  } cases[] = {
      {"no reply within the wait", {}, {}, Gearbay::Host::kResultDeviceIoFailed, {}},
      {"a damaged reply", {0x00, 0x35, 0x00, 0x02, 0x12, 0x05}, {}, Gearbay::Host::kResultDeviceIoFailed, {}},
      {"another message", replyReport(detectResponse), {}, Gearbay::Host::kResultDeviceIoFailed, {}},
      {"a refusal", replyReport(statusMessage(UpdateStatus::InvalidPacketSequence)), {}, bootloader::kReplyReceived,
       {UpdateStatus::InvalidPacketSequence}},
      {"a late refusal waiting, then Success",
       replyReport(statusMessage(UpdateStatus::Success)),
       {replyReport(statusMessage(UpdateStatus::InvalidCrc))},
       bootloader::kReplyReceived,
       {UpdateStatus::InvalidCrc, UpdateStatus::Success}},
      {"only what waited, no reply", {}, {replyReport(statusMessage(UpdateStatus::Success))},
       Gearbay::Host::kResultDeviceIoFailed, {UpdateStatus::Success}},
  };
  const uint8_t payload[32] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener heard;
    transport_.setListener(&heard);
    channel_.replyWith(c.reply);
    for (const std::vector<uint8_t>& report : c.waiting) channel_.sendLater(report);
    EXPECT_EQ(transport_.SendUpdateData(0, payload), c.result);
    std::vector<UpdateStatus::Status> statuses;
    for (const BootloaderMessage& message : heard.messages())
      if (message.has_updatestatus()) statuses.push_back(message.updatestatus().status());
    EXPECT_EQ(statuses, c.heard);
    transport_.setListener(&listener_);
  }
}

// A data packet's exchange waits for the device without the transport's
// lock: the host's step, received frames and other callers go on meanwhile.
// (Bounded waits only so that a fault fails instead of hanging.)
TEST_F(TransportTest, TheHostsStepNeverWaitsForAnExchangeInItsRead) {
  transport_.setConnecting();
  channel_.replyWith(replyReport(statusMessage(UpdateStatus::Success)));
  channel_.holdExchanges(true);
  const uint8_t payload[32] = {};
  auto exchange = std::async(std::launch::async, [&] { return transport_.SendUpdateData(0, payload); });
  channel_.waitForExchanges(1);
  auto host = std::async(std::launch::async, [this] {
    transport_.QueueDeviceDetect();
    for (int i = 1; i <= 3; ++i) stepAt(1000 + i);
    deliver(replyReport(statusMessage(UpdateStatus::Success)));
    return transport_.state();
  });
  const bool hostWentOn = host.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(hostWentOn) << "the host's step waited for the exchange";
  EXPECT_EQ(exchange.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  channel_.holdExchanges(false);
  EXPECT_EQ(exchange.get(), bootloader::kReplyReceived);
  host.wait();
  EXPECT_EQ(channel_.writeCount(), 2u) << "the DeviceDetect went out while the packet waited";
}

TEST(BootloaderTransport, WithoutAChannelNothingIsSentAndTheCallerGivesUpInClockTime) {
  TestClock clock(0);
  BootloaderTransport transport;
  transport.setConnecting();
  auto caller = std::async(std::launch::async, [&transport] { return transport.SendUpdateEnd(true, false, {}); });
  while (caller.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    TestClock::now += 1000;
    transport.Step();
  }
  EXPECT_EQ(caller.get(), Gearbay::Host::kResultDeviceIoFailed);
  EXPECT_GE(TestClock::now, 60000);
}

}  // namespace
