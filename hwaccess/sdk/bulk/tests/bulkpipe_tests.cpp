/*
 * Runs BulkPipe against a simulated USB bus, in both directions. The fixture plugs a device,
 * claims its interface and hands out pipes; a test opens a pipe, moves data or injects a fault,
 * then compares the pipe's status with what the bus recorded. OUT pipes are used both directly,
 * where a failed write is repaired by the next one, and through their writer thread, which
 * recovers by itself. Tests about time use a manual clock, and work done on another thread is
 * awaited by polling before it is checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "sdk/base/tests/manualclock.h"
#include "sdk/base/tests/tracecapture.h"
#include "sdk/bulk/bulkpipe.h"
#include "sdk/bulk/tests/bulktestbus.h"

namespace korsdk {
namespace {

using SimBus::Usb::Bytes;
using testing::eventually;

constexpr uint8_t kOut = 0x01;
constexpr uint8_t kIn = 0x81;

// A claimed vendor interface of a simulated device, opened through the kit.
class BulkPipeTest : public ::testing::Test {
 protected:
  // Goes from the inside out: the pipes use the interface and the interface came from the device,
  // so the pipes are destroyed first and the bus is reset last. The pointers keep their old
  // values, so a test that calls this in a loop has to null them before it plugs again, or an
  // early failure in Plug would have them released twice.
  void TearDown() override {
    pipes_.clear();
    if (interface_ != nullptr) {
      interface_->release();
    }
    if (device_ != nullptr) {
      device_->release();
    }
    SimBus::Usb::reset();
  }

  // The endpoint infos are filled in by hand from the same maxPacket the device is built with, so
  // the two agree without reading descriptors.
  void Plug(uint16_t maxPacket) {
    SimBus::Usb::reset();
    simDevice_ = SimBus::Usb::plug(testing::bulkDeviceSpec(maxPacket));
    usbkit::UsbKitInterface& kit = *UsbKitGet();
    usbkit::DeviceFilter filter;
    ASSERT_EQ(kit.parseFilter(testing::kBulkFilter, std::char_traits<char>::length(testing::kBulkFilter), &filter),
              usbkit::kOk);
    usbkit::UsbDeviceListInterface* list = nullptr;
    ASSERT_EQ(kit.enumerate(filter, &list), usbkit::kOk);
    ASSERT_EQ(list->count(), 1u);
    usbkit::UsbInstanceId identity;
    ASSERT_EQ(list->instanceId(0, &identity), usbkit::kOk);
    list->release();
    ASSERT_EQ(kit.openDevice(identity.devicePath, &device_), usbkit::kOk);
    ASSERT_EQ(device_->openInterface(0, &interface_), usbkit::kOk);
    ASSERT_EQ(interface_->claim(), usbkit::kOk);
    outEndpoint_ = {kOut, maxPacket, usbkit::UsbSpeed::kHigh};
    inEndpoint_ = {kIn, maxPacket, usbkit::UsbSpeed::kHigh};
  }

  // The vector holds pointers so that a returned reference stays valid when a later call makes it
  // grow. The pipe lives until TearDown.
  BulkPipe& NewPipe(bool in) {
    pipes_.push_back(std::make_unique<BulkPipe>(in));
    return *pipes_.back();
  }

  // A running total for the endpoint. Tests note its value after opening and compare differences,
  // so clears made while opening do not matter.
  int ClearHalts(uint8_t endpoint) { return SimBus::Usb::endpointCounts(simDevice_, endpoint).clearHalts; }

  SimBus::Usb::UsbDevice simDevice_ = 0;
  usbkit::UsbDeviceInterface* device_ = nullptr;
  usbkit::UsbInterfaceInterface* interface_ = nullptr;
  BulkEndpointInfo outEndpoint_;
  BulkEndpointInfo inEndpoint_;
  std::vector<std::unique_ptr<BulkPipe>> pipes_;
};

// A transfer of whole packets that is shorter than the largest the device
// takes needs a zero-length packet to end; one of the largest size does not.
TEST_F(BulkPipeTest, WritesAZeroLengthPacketAfterWholePacketsBelowTheMaximum) {
  struct Case {
    uint16_t maxPacket;
    uint32_t maxTransfer;
    uint32_t length;
    bool zeroLengthPacket;
  };
  // With packets of 64 and a maximum of 512, 128 bytes are two whole packets and need the extra
  // one; 65 end with a 1-byte packet and 512 is the maximum, so neither does. In the last row the
  // maximum of 0 falls back to the packet size, which makes 64 the largest write.
  const std::vector<Case> cases = {
      {64, 512, 64, true},   {64, 512, 128, true},  {64, 512, 512, false}, {64, 512, 65, false},
      {64, 512, 8, false},   {512, 4096, 512, true}, {512, 4096, 4096, false},
      {64, 0, 64, false},  // maximum = packet size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.maxPacket << "/" << c.maxTransfer << "/" << c.length);
    TearDown();
    device_ = nullptr;
    interface_ = nullptr;
    Plug(c.maxPacket);
    BulkPipe& pipe = NewPipe(false);
    pipe.SetMaxTransferSize(c.maxTransfer);
    ASSERT_EQ(pipe.OpenPipeImpl(interface_, outEndpoint_), TLSTATUS_SUCCESS);
    const Bytes data(c.length, 0x5A);
    ASSERT_EQ(pipe.WriteBulkDataSync(data), TLSTATUS_SUCCESS);
    const auto writes = testing::bulkTransfers(simDevice_, kOut);
    ASSERT_EQ(writes.size(), c.zeroLengthPacket ? 2u : 1u);
    EXPECT_EQ(writes[0].data, data);
    if (c.zeroLengthPacket) {
      EXPECT_TRUE(writes[1].data.empty());
    }
  }
}

// The length check comes before any transfer: 513 is one over the maximum, so nothing reaches the
// device, no halt is cleared, and the pipe is not marked as failed, which would cost the next
// write a needless reset.
TEST_F(BulkPipeTest, AnOversizeWriteIsRefusedWithoutTouchingThePipe) {
  Plug(64);
  BulkPipe& pipe = NewPipe(false);
  pipe.SetMaxTransferSize(512);
  ASSERT_EQ(pipe.OpenPipeImpl(interface_, outEndpoint_), TLSTATUS_SUCCESS);
  const int clearHalts = ClearHalts(kOut);
  testing::TraceCapture capture;
  EXPECT_EQ(pipe.WriteBulkDataSync(Bytes(513, 1)), TLSTATUS_INVALID_LENGTH);
  EXPECT_TRUE(capture.contains("korsdk::BulkPipe::WriteBulkDataSync: dataLength=513 is invalid"));
  EXPECT_TRUE(testing::bulkTransfers(simDevice_, kOut).empty());
  EXPECT_EQ(ClearHalts(kOut), clearHalts);
  EXPECT_FALSE(pipe.IsErrorSeen());
}

TEST_F(BulkPipeTest, AFailedWriteMakesTheNextOneResetThePipeFirst) {
  Plug(64);
  BulkPipe& pipe = NewPipe(false);
  pipe.SetMaxTransferSize(512);
  ASSERT_EQ(pipe.OpenPipeImpl(interface_, outEndpoint_), TLSTATUS_SUCCESS);
  // The fault keeps its default repeat count and must hit one transfer only, as the second write
  // has to succeed.
  SimBus::Usb::Fault stall;
  stall.match.kind = SimBus::Usb::TransferKind::bulk;
  stall.match.endpoint = kOut;
  stall.action = SimBus::Usb::Fault::Action::stall;
  SimBus::Usb::addFault(simDevice_, stall);

  const int clearHalts = ClearHalts(kOut);
  EXPECT_NE(pipe.WriteBulkDataSync(Bytes(10, 1)), TLSTATUS_SUCCESS);
  EXPECT_TRUE(pipe.IsErrorSeen());
  // The failing write only sets the error mark; the halt is cleared by the write that follows, so
  // the count moves there.
  EXPECT_EQ(ClearHalts(kOut), clearHalts);

  EXPECT_EQ(pipe.WriteBulkDataSync(Bytes(10, 2)), TLSTATUS_SUCCESS);
  EXPECT_EQ(ClearHalts(kOut), clearHalts + 1);
  EXPECT_FALSE(pipe.IsErrorSeen());
  // A sound pipe is not reset before each write.
  EXPECT_EQ(pipe.WriteBulkDataSync(Bytes(10, 3)), TLSTATUS_SUCCESS);
  EXPECT_EQ(ClearHalts(kOut), clearHalts + 1);
  const auto writes = testing::bulkTransfers(simDevice_, kOut);
  ASSERT_FALSE(writes.empty());
  // The transcript can also list transfers that stalled, so the last entry is checked and not the
  // number of entries.
  EXPECT_EQ(writes.back().data, Bytes(10, 3));
}

// The two ways to open report a repeat differently: OpenAndStartPipe with ALREADY_DONE,
// OpenPipeImpl with ALREADY_OPEN. The refused start leaves the reader running. A write gets
// NOT_OPENED both before the first open and after the close.
TEST_F(BulkPipeTest, OpeningTwiceIsRefusedAndAClosedPipeDoesNotWrite) {
  Plug(64);
  BulkPipe& in = NewPipe(true);
  ASSERT_EQ(in.OpenAndStartPipe(interface_, inEndpoint_), TLSTATUS_SUCCESS);
  EXPECT_EQ(in.OpenAndStartPipe(interface_, inEndpoint_), TLSTATUS_ALREADY_DONE);
  EXPECT_TRUE(in.IsStarted());

  BulkPipe& out = NewPipe(false);
  EXPECT_EQ(out.WriteBulkDataSync(Bytes(4, 0)), TLSTATUS_NOT_OPENED);
  ASSERT_EQ(out.OpenPipeImpl(interface_, outEndpoint_), TLSTATUS_SUCCESS);
  EXPECT_EQ(out.OpenPipeImpl(interface_, outEndpoint_), TLSTATUS_ALREADY_OPEN);
  out.ClosePipe();
  EXPECT_EQ(out.WriteBulkDataSync(Bytes(4, 0)), TLSTATUS_NOT_OPENED);
}

// Reads stay pending on every free buffer; what arrives is read in order,
// each into a buffer of the endpoint's packet size when no larger maximum is set.
TEST_F(BulkPipeTest, QueuesWhatArrivesInOrderInBuffersOfThePacketSize) {
  Plug(64);
  BulkPipe& pipe = NewPipe(true);
  pipe.SetBufferCount(3);
  ASSERT_EQ(pipe.OpenAndStartPipe(interface_, inEndpoint_), TLSTATUS_SUCCESS);
  ASSERT_TRUE(eventually([&] { return SimBus::Usb::pendingTransfers(simDevice_) == 3; }));
  SimBus::Usb::sendIn(simDevice_, kIn, Bytes{1, 2, 3});
  SimBus::Usb::sendIn(simDevice_, kIn, Bytes{4, 5});
  for (const Bytes& expected : {Bytes{1, 2, 3}, Bytes{4, 5}}) {
    ReceivedTransfer transfer;
    ASSERT_EQ(pipe.TakeReceived(kSdkWaitForever, transfer), TLSTATUS_SUCCESS);
    EXPECT_EQ(Bytes(transfer.bytes().begin(), transfer.bytes().end()), expected);
  }
  // No SetMaxTransferSize call was made, so the requested size comes from the endpoint's 64.
  for (const auto& read : testing::bulkTransfers(simDevice_, kIn)) {
    EXPECT_EQ(read.requested, 64);
  }
}

// A reader that still holds a received transfer when the pipe is closed
// (and even opened again) keeps its bytes until it lets go, and letting go
// then never hands the old buffer to the new reads.
TEST_F(BulkPipeTest, AHeldTransferOutlivesClosingAndReopeningThePipe) {
  Plug(64);
  BulkPipe& pipe = NewPipe(true);
  pipe.SetBufferCount(2);
  ASSERT_EQ(pipe.OpenAndStartPipe(interface_, inEndpoint_), TLSTATUS_SUCCESS);
  SimBus::Usb::sendIn(simDevice_, kIn, Bytes{7, 8, 9});
  ReceivedTransfer held;
  ASSERT_EQ(pipe.TakeReceived(kSdkWaitForever, held), TLSTATUS_SUCCESS);
  pipe.ClosePipe();
  EXPECT_EQ(Bytes(held.bytes().begin(), held.bytes().end()), (Bytes{7, 8, 9}));
  ASSERT_EQ(pipe.OpenAndStartPipe(interface_, inEndpoint_), TLSTATUS_SUCCESS);
  // Released only now, after the reopen, although the buffer belongs to the first opening. The two
  // pending reads below must come from the new opening's own buffers.
  held.Release();
  ASSERT_TRUE(eventually([&] { return SimBus::Usb::pendingTransfers(simDevice_) == 2; }));
  // Four arrivals over two buffers make the pipe use its buffers again. Value n comes as n bytes
  // of n, so stale content or a wrong length would show.
  for (uint8_t value = 1; value <= 4; ++value) {
    SimBus::Usb::sendIn(simDevice_, kIn, Bytes(value, value));
    ReceivedTransfer transfer;
    ASSERT_EQ(pipe.TakeReceived(kSdkWaitForever, transfer), TLSTATUS_SUCCESS);
    EXPECT_EQ(Bytes(transfer.bytes().begin(), transfer.bytes().end()), Bytes(value, value));
  }
}

// A reader blocked on the queue wakes when the pipe stops, finds no buffer
// and is told so; it never reads a buffer that is not there.
TEST_F(BulkPipeTest, StopThreadWakesAWaitingReader) {
  testing::ManualClock clock;
  Plug(64);
  BulkPipe& pipe = NewPipe(true);
  ASSERT_EQ(pipe.OpenAndStartPipe(interface_, inEndpoint_), TLSTATUS_SUCCESS);
  std::future<std::pair<TLSTATUS, size_t>> reader = std::async(std::launch::async, [&] {
    ReceivedTransfer transfer;
    // The deadline lies on the manual clock, which is not advanced here, so the stop is what has
    // to end the wait.
    const TLSTATUS status = pipe.TakeReceived(clock.NowMs() + 30000, transfer);
    return std::make_pair(status, transfer.bytes().size());
  });
  // Makes sure the reader is really blocked before the stop; otherwise the test could pass without
  // waking anyone.
  ASSERT_TRUE(eventually([&] { return clock.Waiters() == 1; }));
  pipe.StopThread();
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto [status, size] = reader.get();
  EXPECT_EQ(status, TLSTATUS_NOT_ENABLED);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(pipe.IsStarted());
  EXPECT_EQ(pipe.ThreadState(), BulkPipe::kThreadEnded);
  EXPECT_EQ(SimBus::Usb::pendingTransfers(simDevice_), 0);
}

TEST_F(BulkPipeTest, AFailedReadIsRecoveredByAbortAndResetAndReadingGoesOn) {
  Plug(64);
  BulkPipe& pipe = NewPipe(true);
  pipe.SetBufferCount(2);
  ASSERT_EQ(pipe.OpenAndStartPipe(interface_, inEndpoint_), TLSTATUS_SUCCESS);
  const int clearHalts = ClearHalts(kIn);
  testing::TraceCapture capture;
  SimBus::Usb::stallEndpoint(simDevice_, kIn);
  // The data is sent only after the halt is cleared, so that it is the recovered pipe that reads
  // it.
  ASSERT_TRUE(eventually([&] { return ClearHalts(kIn) == clearHalts + 1; }));
  SimBus::Usb::sendIn(simDevice_, kIn, Bytes{1, 2});
  ReceivedTransfer transfer;
  ASSERT_EQ(pipe.TakeReceived(kSdkWaitForever, transfer), TLSTATUS_SUCCESS);
  EXPECT_EQ(Bytes(transfer.bytes().begin(), transfer.bytes().end()), (Bytes{1, 2}));
  EXPECT_EQ(pipe.ReaderFailure(), TLSTATUS_SUCCESS);
  EXPECT_TRUE(capture.contains("korsdk::BulkPipe::RecoverFromPipeErrorIn: abort and reset pipe"));
}

// A device whose every read fails is given a few recoveries, each after a
// longer pause, and then the reader gives up with the failure instead of
// aborting and resetting for ever; a waiting reader hears it at once.
TEST_F(BulkPipeTest, ReadsThatKeepFailingEndTheReaderAfterGrowingPauses) {
  // The clock has to exist before the pipe starts, so that the first pause is already counted on
  // it.
  testing::ManualClock clock;
  Plug(64);
  SimBus::Usb::Fault stall;
  stall.match.kind = SimBus::Usb::TransferKind::bulk;
  stall.match.endpoint = kIn;
  stall.action = SimBus::Usb::Fault::Action::stall;
  stall.times = -1;
  SimBus::Usb::addFault(simDevice_, stall);

  BulkPipe& pipe = NewPipe(true);
  pipe.SetBufferCount(2);
  ASSERT_EQ(pipe.OpenAndStartPipe(interface_, inEndpoint_), TLSTATUS_SUCCESS);
  // Read after the start, yet sure to precede the first recovery: its pause cannot end until the
  // clock is advanced.
  const int clearHalts = ClearHalts(kIn);
  int64_t pause = BulkPipe::kFirstRecoveryPauseMs;
  // Pauses double: P, 2P, 4P and so on from kFirstRecoveryPauseMs. One millisecond before a pause
  // ends the count must still be that of the previous recovery, so recovery 1 goes from clearHalts
  // + 0 to clearHalts + 1 on the last millisecond.
  for (uint32_t recovery = 1; recovery <= BulkPipe::kMaxRecoveries; ++recovery, pause *= 2) {
    SCOPED_TRACE(recovery);
    ASSERT_TRUE(eventually([&] { return clock.Waiters() == 1; }));
    clock.Advance(pause - 1);
    // Real time, to give the reader thread a chance to reset too early if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ClearHalts(kIn), clearHalts + int(recovery) - 1);
    clock.Advance(1);
    ASSERT_TRUE(eventually([&] { return ClearHalts(kIn) == clearHalts + int(recovery); }));
  }
  ASSERT_TRUE(eventually([&] { return pipe.ReaderFailure() != TLSTATUS_SUCCESS; }));
  ASSERT_TRUE(eventually([&] { return pipe.ThreadState() == BulkPipe::kThreadEnded; }));
  EXPECT_EQ(ClearHalts(kIn), clearHalts + int(BulkPipe::kMaxRecoveries));
  ReceivedTransfer transfer;
  EXPECT_EQ(pipe.TakeReceived(clock.NowMs() + 30000, transfer), pipe.ReaderFailure());
}

TEST_F(BulkPipeTest, AResetThatFailsEndsTheReader) {
  Plug(64);
  BulkPipe& pipe = NewPipe(true);
  ASSERT_EQ(pipe.OpenAndStartPipe(interface_, inEndpoint_), TLSTATUS_SUCCESS);
  testing::TraceCapture capture;
  // With the device gone, the reads fail and so does the reset meant to repair them. TakeReceived
  // is then allowed to wait for ever and must still return, with the reader's failure.
  SimBus::Usb::unplug(simDevice_);
  ASSERT_TRUE(eventually([&] { return pipe.ReaderFailure() != TLSTATUS_SUCCESS; }));
  ReceivedTransfer transfer;
  EXPECT_EQ(pipe.TakeReceived(kSdkWaitForever, transfer), pipe.ReaderFailure());
  pipe.StopThread();
  EXPECT_FALSE(pipe.IsStarted());
}

// What reached the device on the OUT endpoint, one entry per transfer that
// completed (a stalled or cancelled one did not get there).
std::vector<Bytes> Written(SimBus::Usb::UsbDevice device) {
  std::vector<Bytes> written;
  for (const SimBus::Usb::TranscriptEntry& entry : testing::bulkTransfers(device, kOut)) {
    if (entry.status == SimBus::Usb::Status::completed) {
      written.push_back(entry.data);
    }
  }
  return written;
}

// skip lets that many matching transfers through first, times is how many are then hit, and -1
// means no end. With skip 1 and times -1 the first write succeeds and the rest are caught.
SimBus::Usb::Fault OutFault(SimBus::Usb::Fault::Action action, int skip, int times) {
  SimBus::Usb::Fault fault;
  fault.match.kind = SimBus::Usb::TransferKind::bulk;
  fault.match.endpoint = kOut;
  fault.action = action;
  fault.skip = skip;
  fault.times = times;
  return fault;
}

// A started OUT pipe writes what is queued in order, each write with the
// zero-length packet a synchronous one would get.
TEST_F(BulkPipeTest, AStartedOutPipeWritesWhatIsQueuedInOrder) {
  Plug(64);
  BulkPipe& pipe = NewPipe(false);
  pipe.SetMaxTransferSize(512);
  pipe.SetBufferCount(4);
  ASSERT_EQ(pipe.OpenAndStartPipe(interface_, outEndpoint_), TLSTATUS_SUCCESS);
  EXPECT_EQ(pipe.OpenAndStartPipe(interface_, outEndpoint_), TLSTATUS_ALREADY_DONE);
  const Bytes small(10, 1), whole(64, 2), largest(512, 3);
  // Nine writes meet four buffers, so buffers have to be used again while the order is kept.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(pipe.WriteBulkDataAsync(small), TLSTATUS_SUCCESS);
    ASSERT_EQ(pipe.WriteBulkDataAsync(whole), TLSTATUS_SUCCESS);
    ASSERT_EQ(pipe.WriteBulkDataAsync(largest), TLSTATUS_SUCCESS);
  }
  // Refused before it is queued, so it does not show up in the expected transfers.
  EXPECT_EQ(pipe.WriteBulkDataAsync(Bytes(513, 4)), TLSTATUS_INVALID_LENGTH);
  ASSERT_EQ(pipe.WaitForPendingWrites(kSdkWaitForever), TLSTATUS_SUCCESS);
  std::vector<Bytes> expected;
  for (int round = 0; round < 3; ++round) {
    // The 64-byte write adds an empty packet; 10 ends short and 512 is the maximum. That makes 4
    // transfers a round and 12 in all.
    expected.insert(expected.end(), {small, whole, Bytes{}, largest});
  }
  EXPECT_EQ(Written(simDevice_), expected);
  pipe.StopThread();
  EXPECT_EQ(pipe.WriteBulkDataAsync(small), TLSTATUS_NOT_ENABLED);
  EXPECT_EQ(SimBus::Usb::pendingTransfers(simDevice_), 0);
}

// A stalled write is recovered by abort and reset: it and the writes queued
// behind it reach the device once each, in their order.
TEST_F(BulkPipeTest, AStalledWriteIsResubmittedWithTheWritesBehindIt) {
  Plug(64);
  SimBus::Usb::Fault hold = OutFault(SimBus::Usb::Fault::Action::delay, 0, 1);
  hold.delayMs = 50;  // the first write is slow, so the others queue behind it
  SimBus::Usb::addFault(simDevice_, hold);
  SimBus::Usb::addFault(simDevice_, OutFault(SimBus::Usb::Fault::Action::stall, 0, 1));
  BulkPipe& pipe = NewPipe(false);
  pipe.SetMaxTransferSize(512);
  ASSERT_EQ(pipe.OpenAndStartPipe(interface_, outEndpoint_), TLSTATUS_SUCCESS);
  const int clearHalts = ClearHalts(kOut);
  testing::TraceCapture capture;
  std::vector<Bytes> queued;
  // Write n is n bytes of n, so a write lost, sent twice or moved would change the result.
  for (uint8_t index = 1; index <= 5; ++index) {
    queued.push_back(Bytes(index, index));
    ASSERT_EQ(pipe.WriteBulkDataAsync(queued.back()), TLSTATUS_SUCCESS);
  }
  ASSERT_EQ(pipe.WaitForPendingWrites(kSdkWaitForever), TLSTATUS_SUCCESS);
  EXPECT_EQ(Written(simDevice_), queued);
  EXPECT_EQ(ClearHalts(kOut), clearHalts + 1);
  EXPECT_EQ(pipe.WriterFailure(), TLSTATUS_SUCCESS);
  EXPECT_TRUE(capture.contains("korsdk::BulkPipe::ThreadRoutineOut: Transfer failed with st="));
  EXPECT_TRUE(capture.contains("korsdk::BulkPipe::RecoverFromPipeErrorOut: abort and reset pipe"));
}

// Unplugged while writes wait, or stopped while they do: the writer hears
// that they were not written, the transfers end, nothing hangs.
TEST_F(BulkPipeTest, WritesLeftByAnUnplugOrAStopAreReportedNotWritten) {
  for (const bool unplug : {true, false}) {
    SCOPED_TRACE(unplug ? "unplugged" : "stopped");
    TearDown();
    device_ = nullptr;
    interface_ = nullptr;
    Plug(64);
    // Write 1 is answered; writes 2 and 3 get no answer, so something is left when the unplug or
    // the stop comes.
    SimBus::Usb::addFault(simDevice_, OutFault(SimBus::Usb::Fault::Action::noAnswer, 1, -1));
    BulkPipe& pipe = NewPipe(false);
    ASSERT_EQ(pipe.OpenAndStartPipe(interface_, outEndpoint_), TLSTATUS_SUCCESS);
    for (uint8_t index = 1; index <= 3; ++index) {
      ASSERT_EQ(pipe.WriteBulkDataAsync(Bytes(index, index)), TLSTATUS_SUCCESS);
    }
    // Waits for write 1 to complete, since otherwise the end could come before it and the final
    // check would fail.
    ASSERT_TRUE(eventually([&] { return Written(simDevice_).size() == 1; }));
    auto waiter = std::async(std::launch::async, [&] { return pipe.WaitForPendingWrites(kSdkWaitForever); });
    if (unplug) {
      SimBus::Usb::unplug(simDevice_);
      const TLSTATUS failure = waiter.get();
      EXPECT_NE(failure, TLSTATUS_SUCCESS);
      // The caller can tell a lost device from a stop, which reports NOT_ENABLED. The failure
      // sticks: a later write gets the same status.
      EXPECT_NE(failure, TLSTATUS_NOT_ENABLED);
      EXPECT_EQ(pipe.WriterFailure(), failure);
      EXPECT_EQ(pipe.WriteBulkDataAsync(Bytes{9}), failure);
      pipe.StopThread();
    } else {
      pipe.StopThread();
      EXPECT_EQ(waiter.get(), TLSTATUS_NOT_ENABLED);
      EXPECT_EQ(SimBus::Usb::pendingTransfers(simDevice_), 0);
      EXPECT_GE(SimBus::Usb::endpointCounts(simDevice_, kOut).cancels, 2);
    }
    EXPECT_FALSE(pipe.IsStarted());
    EXPECT_EQ(pipe.ThreadState(), BulkPipe::kThreadEnded);
    EXPECT_EQ(Written(simDevice_), std::vector<Bytes>{Bytes{1}});
  }
}

}  // namespace
}  // namespace korsdk
