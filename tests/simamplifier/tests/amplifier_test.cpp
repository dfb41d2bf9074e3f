// The simulated amplifier driven through the plain hidapi calls, its frames
// checked byte for byte.
#include <hidapi/hidapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "simamplifier/amplifier.h"
#include "simamplifier/frames.h"
#include "simamplifier/messages/BootloaderMessage.pb.h"

namespace {

using SimAmp::Amplifier;
using SimAmp::Fault;
using SimAmp::Model;
using SimAmp::Request;
using SimAmp::Status;
using SimBus::Report;
using Bytes = std::vector<uint8_t>;

// The path the amplifier is plugged in under and opened by. It stays the same over a reboot, so
// openDevice() finds the amplifier again.
constexpr const char* kPath = "/dev/hidraw7";

// Answers arrive as full 64-byte reports, so an 8-byte frame is followed by 56 zeros.
Report padded(Report frame) {
  frame.resize(64, 0);
  return frame;
}

// The answer frames of UpdateStatus: 0x32 (field 6, length-delimited), then
// the status as field 1 when it is not 0.
Report statusFrame(Status status) {
  // A field at its default value is left off the wire, so the inner message is empty and the frame
  // length is 2 rather than 4. The other statuses used here are below 128 and fit in one varint
  // byte.
  if (status == Status::dummy)
    return padded({0x00, 0x35, 0x00, 0x02, 0x32, 0x00});
  return padded({0x00, 0x35, 0x00, 0x04, 0x32, 0x02, 0x08, static_cast<uint8_t>(status)});
}
const Report kSuccess = statusFrame(Status::success);

// Steps of 7 modulo 256: seed 3 gives 3, 10, 17 and so on. The values repeat only after 256 bytes,
// so neighbouring 32-byte packets differ and a swapped or repeated one would show.
Bytes pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// Rounds up to whole packets: 100 bytes become 131 / 32 * 32 = 128, while 128 stays 128 and an
// empty buffer stays empty.
Bytes paddedTo32(Bytes bytes) {
  bytes.resize((bytes.size() + 31) / 32 * 32, 0);
  return bytes;
}

// The form in which UpdateEnd carries a CRC, most significant byte first.
std::string bigEndian(uint32_t value) {
  return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// Serialises to 0A 02 08 01, the bytes that other tests write out by hand.
simamp::BootloaderMessage deviceDetect() {
  simamp::BootloaderMessage message;
  message.mutable_devicedetect()->set_detect(true);
  return message;
}

simamp::BootloaderMessage updateStart(simamp::UpdateStart::DeviceId target, uint32_t slot,
                                      SimAmp::Version version = {1, 0, 18}) {
  simamp::BootloaderMessage message;
  auto* start = message.mutable_updatestart();
  start->mutable_version()->set_major(version.major);
  start->mutable_version()->set_minor(version.minor);
  start->mutable_version()->set_patch(version.patch);
  start->set_deviceid(target);
  start->set_slotnum(slot);
  return message;
}

// payload must point at no fewer than size bytes. A size other than 32 is for provoking
// invalidPacketSize.
simamp::BootloaderMessage updateData(uint64_t number, const uint8_t* payload, size_t size = 32) {
  simamp::BootloaderMessage message;
  message.mutable_updatedata()->set_packetnumber(number);
  message.mutable_updatedata()->set_payload(std::string(payload, payload + size));
  return message;
}

// crc stays empty where none is due: for a slot that is not the last of its bank, and for models
// that take it from the last data packet.
simamp::BootloaderMessage updateEnd(bool lastPreset, bool lastFootswitch, std::string crc) {
  simamp::BootloaderMessage message;
  auto* end = message.mutable_updateend();
  end->set_end(true);
  end->set_lastpreset(lastPreset);
  end->set_lastftswimagepacket(lastFootswitch);
  end->set_crc(crc);
  return message;
}

// Gives each test a fresh bus on a virtual clock starting at 1000, so timeouts move the clock
// forward without real waiting. Teardown runs from the outside in: the host's device is closed
// first, then the amplifier goes, and the bus is reset last.
class AmplifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBus::reset();
    SimBus::useVirtualClock(1000);
    hid_init();
  }
  void TearDown() override {
    closeDevice();
    amplifier_.reset();
    hid_exit();
    SimBus::reset();
  }

  Amplifier& plug(Model model, SimAmp::Version installed = {1, 0, 0}) {
    amplifier_ = std::make_unique<Amplifier>(model, L"SN-0001", kPath, installed);
    amplifier_->plug();
    openDevice();
    return *amplifier_;
  }
  // Returns nothing because the ASSERT macros can be used only in void functions.
  void openDevice() {
    device_ = hid_open_path(kPath);
    ASSERT_NE(device_, nullptr);
  }
  void closeDevice() {
    if (device_)
      hid_close(device_);
    // Cleared so that closing twice is harmless: tests that close the device themselves still go
    // through TearDown().
    device_ = nullptr;
  }

  // One report from the amplifier as read; empty on silence, {0xEE} on an error.
  Report read(int timeoutMs = 1000) {
    // Larger than the 64-byte answers, so the count returned shows the report's real length.
    Report report(360);
    const int count = hid_read_timeout(device_, report.data(), report.size(), timeoutMs);
    if (count < 0)
      return Report{0xEE};
    report.resize(size_t(count));
    return report;
  }

  // Returns the number of bytes taken, or -1 when the bus refuses or fails the write.
  int write(const Report& frame) { return hid_write(device_, frame.data(), frame.size()); }

  // Sends a message as the host frames it (4 + n bytes, chunks of at most 360).
  void send(const simamp::BootloaderMessage& message) {
    const std::string bytes = message.SerializeAsString();
    for (const Report& frame : SimAmp::frameMessage(Bytes(bytes.begin(), bytes.end()), 360))
      ASSERT_EQ(write(frame), static_cast<int>(frame.size()));
  }
  // Waits up to 1000 ms of virtual time, so an unanswered request moves the clock by that much.
  Report exchange(const simamp::BootloaderMessage& message) {
    send(message);
    return read();
  }

  // The data packets of a buffer (a multiple of 32 bytes), each answered with Success.
  void sendPackets(const Bytes& buffer) {
    // Numbers start at 0 for each buffer, which fits a session just opened by UpdateStart. Every
    // answer is read before the next packet goes out.
    for (size_t i = 0; i < buffer.size() / 32; ++i)
      ASSERT_EQ(exchange(updateData(i, buffer.data() + 32 * i)), kSuccess) << "packet " << i;
  }

  std::unique_ptr<Amplifier> amplifier_;
  hid_device* device_ = nullptr;
};

TEST_F(AmplifierTest, AnswersDeviceDetectWithAnAliveResponse) {
  plug(Model::halbrinLtx);
  // A single last chunk of length 4 holding field 1 of the message, itself 2 bytes long, with its
  // own field 1 set to 1.
  const Report request{0x00, 0x35, 0x00, 0x04, 0x0A, 0x02, 0x08, 0x01};
  ASSERT_EQ(write(request), 8);
  EXPECT_EQ(read(), padded({0x00, 0x35, 0x00, 0x04, 0x12, 0x02, 0x08, 0x01}));
  // A timeout of 0 polls without moving the clock; a second answer would already be waiting.
  EXPECT_EQ(read(0), Report{}) << "one answer per request";

  const auto transcript = amplifier_->transcript();
  ASSERT_EQ(transcript.size(), 3u);
  EXPECT_EQ(transcript[0].text, "plugged");
  EXPECT_EQ(transcript[1].text, "deviceDetect detect=true");
  EXPECT_EQ(transcript[1].bytes, request);
  EXPECT_EQ(transcript[2].text, "deviceDetectResponse alive=true");
}

TEST_F(AmplifierTest, JoinsChunkedRequestsAndIgnoresBrokenFrames) {
  plug(Model::halbrinMicroPlus);
  const Report answer = padded({0x00, 0x35, 0x00, 0x04, 0x12, 0x02, 0x08, 0x01});
  // The message 0A 02 08 01 cut into pieces of 1, 2 and 1 bytes. The cuts fall inside the inner
  // field, so no piece would parse by itself.
  EXPECT_EQ(write({0x00, 0x33, 0x00, 0x01, 0x0A}), 5);
  EXPECT_EQ(write({0x00, 0x34, 0x00, 0x02, 0x02, 0x08}), 6);
  EXPECT_EQ(write({0x00, 0x35, 0x00, 0x01, 0x01}), 5);
  EXPECT_EQ(read(), answer) << "three chunks, one message";

  const Report broken[] = {
      {0x00, 0x35, 0x00},                          // shorter than the header
      {0x00, 0x35, 0x00, 0x05, 0x0A, 0x02, 0x08},  // length past the bytes
      {0x00, 0x34, 0x00, 0x01, 0x0A},              // middle chunk with nothing begun
      {0x00, 0x36, 0x00, 0x04, 0x0A, 0x02, 0x08, 0x01},  // unknown tag
      {0x00, 0x35, 0x00, 0x02, 0x0F, 0xFF},        // does not parse
  };
  for (const Report& frame : broken)
    write(frame);
  // One read after all five is enough, as an answer to any of them would be queued by now.
  EXPECT_EQ(read(), Report{}) << "nothing broken is answered";
  const auto transcript = amplifier_->transcript();
  // The fifth frame is well formed and gets as far as the parser; the fourth, with the unknown
  // tag, is stopped by the assembler. Hence the two different texts.
  EXPECT_EQ(transcript.back().text, "unparsable message");
  EXPECT_EQ(transcript[transcript.size() - 2].text, "frame ignored");
}

// crcInLastPacket tells the test where to put the CRC, and has to agree with what the simulator
// does for that model.
struct ApplicationCase {
  Model model;
  bool crcInLastPacket;
};

class ApplicationUpdate : public AmplifierTest, public ::testing::WithParamInterface<ApplicationCase> {};

// A 100-byte image, padded to 128 and sent as packets 0 to 3, with its CRC
// where the model's bootloader looks for it.
TEST_P(ApplicationUpdate, StoresTheImageWhenItsCrcHoldsAndRefusesItOtherwise) {
  const ApplicationCase param = GetParam();
  plug(param.model);
  const Bytes image = paddedTo32(pattern(100, 3));
  ASSERT_EQ(image.size(), 128u);

  // The bad round comes first, while slot 0 is still empty, so has_value() shows whether that very
  // round stored anything.
  for (bool good : {false, true}) {
    SCOPED_TRACE(good ? "good CRC" : "bad CRC");
    ASSERT_EQ(exchange(updateStart(simamp::UpdateStart::APPLICATION, 0)), kSuccess);
    sendPackets(image);
    uint32_t crc = SimAmp::imageCrc(image.data(), image.size());
    if (!good)
      crc ^= 1;
    Report answer;
    if (param.crcInLastPacket) {
      Bytes last(32, 0);
      // Continued over the 28 filler bytes, which the CRC also covers. That works because the
      // image's 128 bytes are a multiple of 4.
      crc = SimAmp::imageCrc(last.data(), 28, SimAmp::imageCrc(image.data(), image.size()));
      if (!good)
        crc ^= 1;
      for (int i = 0; i < 4; ++i)
        last[28 + i] = static_cast<uint8_t>(crc >> (8 * i));
      // Packet 4 follows the image's 0 to 3. It is accepted even with a bad CRC, since nothing is
      // checked before UpdateEnd.
      ASSERT_EQ(exchange(updateData(4, last.data())), kSuccess);
      answer = exchange(updateEnd(false, false, ""));
    } else {
      answer = exchange(updateEnd(false, false, bigEndian(crc)));
    }
    EXPECT_EQ(answer, statusFrame(good ? Status::success : Status::invalidCrc));
    EXPECT_EQ(amplifier_->slot(0).has_value(), good);
  }
  EXPECT_EQ(amplifier_->slot(0), image) << "the CRC packet is not part of the image";
}

INSTANTIATE_TEST_SUITE_P(Models, ApplicationUpdate,
                         ::testing::Values(ApplicationCase{Model::halbrinLtx, false},
                                           ApplicationCase{Model::halbrinMicroPlus, true},
                                           ApplicationCase{Model::brisavelII, true}));

TEST_F(AmplifierTest, ThePresetBankIsOneCrcOverItsHundredSlotsAndOnlyAWholeGoodBankIsKept) {
  plug(Model::halbrinLtx);
  uint32_t crc = 0xFFFFFFFF;
  std::vector<Bytes> files;
  for (uint32_t i = 0; i < 100; ++i) {
    // Lengths run from 40 to 139 bytes, padded to between 64 and 160, so the slots differ in size
    // as well as content.
    files.push_back(paddedTo32(pattern(40 + i, uint8_t(i))));
    crc = SimAmp::imageCrc(files.back().data(), files.back().size(), crc);
  }
  // The refused round drops all staged slots, and the second one has to send the whole bank again.
  // As nothing was kept, the slots are still empty during the second round.
  for (bool good : {false, true}) {
    SCOPED_TRACE(good ? "good CRC" : "bad CRC");
    for (uint32_t i = 0; i < 100; ++i) {
      ASSERT_EQ(exchange(updateStart(simamp::UpdateStart::PRESETS, 100 + i)), kSuccess);
      sendPackets(files[i]);
      const bool last = i == 99;
      // The last file alone carries the lastPreset flag and the CRC; the 99 before it are answered
      // with Success although nothing has been checked yet.
      const Report answer = exchange(last ? updateEnd(true, false, bigEndian(good ? crc : ~crc)) : updateEnd(false, false, ""));
      ASSERT_EQ(answer, statusFrame(last && !good ? Status::invalidCrc : Status::success)) << "file " << i;
      if (!last) {
        EXPECT_FALSE(amplifier_->slot(100 + i).has_value()) << "kept only once the bank is checked";
      }
    }
  }
  for (uint32_t i = 0; i < 100; ++i)
    EXPECT_EQ(amplifier_->slot(100 + i), files[i]) << "slot " << 100 + i;
}

TEST_F(AmplifierTest, TheFootswitchImageGoesInBlocksOfSlotsWithOneCrc) {
  plug(Model::halbrinLtx, {1, 0, 0});
  // 4196 bytes padded to 4224, which makes one block of 4096 (128 packets) and one of 128 (4
  // packets).
  const Bytes image = paddedTo32(pattern(4096 + 100, 9));
  const Bytes blocks[] = {Bytes(image.begin(), image.begin() + 4096), Bytes(image.begin() + 4096, image.end())};
  // Taken over the whole image, while the amplifier carries it from slot to slot. The two agree
  // because the first block's 4096 bytes are a multiple of 4.
  const uint32_t crc = SimAmp::imageCrc(image.data(), image.size());
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(exchange(updateStart(simamp::UpdateStart::FOOTSWITCH, 200 + i, {1, 0, 1})), kSuccess);
    sendPackets(blocks[i]);
    ASSERT_EQ(exchange(i == 1 ? updateEnd(false, true, bigEndian(crc)) : updateEnd(false, false, "")), kSuccess);
  }
  EXPECT_EQ(amplifier_->slot(200), blocks[0]);
  EXPECT_EQ(amplifier_->slot(201), blocks[1]);
}

struct SlotCase {
  Model model;
  simamp::UpdateStart::DeviceId target;
  uint32_t slot;
  Status expected;
};

class SlotBounds : public AmplifierTest, public ::testing::WithParamInterface<SlotCase> {};

// A success here only opens a session; no data follows, so the answer depends on the target, the
// slot and the model alone.
TEST_P(SlotBounds, UpdateStartChecksTheSlotForTheModel) {
  const SlotCase param = GetParam();
  plug(param.model);
  EXPECT_EQ(exchange(updateStart(param.target, param.slot)), statusFrame(param.expected));
}

// The cases sit on the edges of the ranges: 99 and 200 lie just outside the presets' 100 to 199. A
// model without presets or footswitch refuses even a slot within range, and PULL_PRESETS is no
// target for an update, so it gives genericError whatever its slot.
INSTANTIATE_TEST_SUITE_P(
    Slots, SlotBounds,
    ::testing::Values(SlotCase{Model::halbrinLtx, simamp::UpdateStart::APPLICATION, 0, Status::success},
                      SlotCase{Model::halbrinLtx, simamp::UpdateStart::APPLICATION, 1, Status::slotOutOfBounds},
                      SlotCase{Model::halbrinLtx, simamp::UpdateStart::PRESETS, 199, Status::success},
                      SlotCase{Model::halbrinLtx, simamp::UpdateStart::PRESETS, 99, Status::slotOutOfBounds},
                      SlotCase{Model::halbrinLtx, simamp::UpdateStart::PRESETS, 200, Status::slotOutOfBounds},
                      SlotCase{Model::halbrinLtx, simamp::UpdateStart::FOOTSWITCH, 217, Status::success},
                      SlotCase{Model::halbrinMicroPlus, simamp::UpdateStart::PRESETS, 100, Status::success},
                      SlotCase{Model::halbrinMicroPlus, simamp::UpdateStart::FOOTSWITCH, 200, Status::slotOutOfBounds},
                      SlotCase{Model::brisavelII, simamp::UpdateStart::PRESETS, 100, Status::slotOutOfBounds},
                      SlotCase{Model::brisavelII, simamp::UpdateStart::PULL_PRESETS, 100, Status::genericError}));

TEST_F(AmplifierTest, DataOutOfSequenceOrOfTheWrongSizeEndsTheUpdate) {
  plug(Model::halbrinLtx);
  // One byte longer than a packet, so the same buffer serves for the correct size of 32 and for
  // the wrong one of 33.
  const Bytes payload(33, 0x11);
  EXPECT_EQ(exchange(updateData(0, payload.data())), statusFrame(Status::invalidPacketSequence)) << "no UpdateStart";
  ASSERT_EQ(exchange(updateStart(simamp::UpdateStart::APPLICATION, 0)), kSuccess);
  EXPECT_EQ(exchange(updateData(0, payload.data())), kSuccess);
  // Packet 1 was due. The refusal ends the session, so sending packet 1 afterwards, which would
  // have been right before, is refused as well.
  EXPECT_EQ(exchange(updateData(2, payload.data())), statusFrame(Status::invalidPacketSequence));
  EXPECT_EQ(exchange(updateData(1, payload.data())), statusFrame(Status::invalidPacketSequence)) << "the update ended";

  ASSERT_EQ(exchange(updateStart(simamp::UpdateStart::APPLICATION, 0)), kSuccess);
  EXPECT_EQ(exchange(updateData(0, payload.data(), 33)), statusFrame(Status::invalidPacketSize));
  // A sequence error and not invalidCrc: the wrong size had already ended the session, so the CRC
  // is never looked at.
  EXPECT_EQ(exchange(updateEnd(false, false, bigEndian(0))), statusFrame(Status::invalidPacketSequence));
  EXPECT_FALSE(amplifier_->slot(0).has_value());
}

class ArmedStatus : public AmplifierTest, public ::testing::WithParamInterface<int> {};

// Every status the bootloader knows can be answered on demand, DUMMY (an
// UpdateStatus with no field at all) included, and refusing ends the update.
TEST_P(ArmedStatus, TheArmedStatusAnswersTheNthRequestOfItsKind) {
  const auto status = static_cast<Status>(GetParam());
  plug(Model::halbrinLtx);
  // The 2 counts from this call, so packet 0 is handled normally and packet 1 gets the armed
  // status.
  amplifier_->arm(Request::updateData, 2, Fault{Fault::Kind::status, status, 0});
  const Bytes payload(32, 0x22);
  ASSERT_EQ(exchange(updateStart(simamp::UpdateStart::APPLICATION, 0)), kSuccess);
  EXPECT_EQ(exchange(updateData(0, payload.data())), kSuccess);
  EXPECT_EQ(exchange(updateData(1, payload.data())), statusFrame(status));
  if (status != Status::success) {
    EXPECT_EQ(exchange(updateData(2, payload.data())), statusFrame(Status::invalidPacketSequence));
  }
}

// The end of the range is exclusive, so this runs statuses 0 to 11.
INSTANTIATE_TEST_SUITE_P(AllStatuses, ArmedStatus, ::testing::Range(0, 12));

TEST_F(AmplifierTest, SilenceAndLateAnswersTakeVirtualTime) {
  plug(Model::halbrinLtx);
  const int64_t start = SimBus::clockMs();
  amplifier_->arm(Request::deviceDetect, 1, Fault{Fault::Kind::silence, Status::dummy, 0});
  EXPECT_EQ(exchange(deviceDetect()), Report{});
  // The read waited out its whole timeout on the virtual clock.
  EXPECT_EQ(SimBus::clockMs() - start, 1000);

  amplifier_->arm(Request::deviceDetect, 1, Fault{Fault::Kind::late, Status::dummy, 1500});
  send(deviceDetect());
  // The answer is due 1500 ms after the request. This read gives up at 1000 and the next gets it
  // after 500 more, which with the silent second before makes 2500.
  EXPECT_EQ(read(1000), Report{}) << "later than the read waits";
  EXPECT_EQ(read(1000), padded({0x00, 0x35, 0x00, 0x04, 0x12, 0x02, 0x08, 0x01}));
  EXPECT_EQ(SimBus::clockMs() - start, 2500);
  EXPECT_EQ(amplifier_->transcript().back().atMs, start + 2500) << "stamped when it reaches the host";

  amplifier_->setSilent(true);
  EXPECT_EQ(exchange(deviceDetect()), Report{});
  amplifier_->setSilent(false);
  // With 1 ms of latency the answer is not there for a read that does not wait, and is there for
  // one that waits up to 5 ms.
  amplifier_->setReplyLatency(1);
  send(deviceDetect());
  EXPECT_EQ(read(0), Report{});
  EXPECT_NE(read(5), Report{});
}

// A refusal can come late too; the amplifier refused at once, so nothing is
// kept while its answer is on the way. An amplifier that falls silent answers
// the request that armed it and then nothing more.
TEST_F(AmplifierTest, ALateRefusalAndFallingSilentOnDemand) {
  plug(Model::brisavelII);
  const Bytes image = paddedTo32(pattern(40, 1));
  ASSERT_EQ(exchange(updateStart(simamp::UpdateStart::APPLICATION, 0)), kSuccess);
  sendPackets(image);
  // The armed status takes the place of the normal handling, so the missing CRC packet plays no
  // part in this refusal.
  amplifier_->arm(Request::updateEnd, 1, Fault{Fault::Kind::status, Status::invalidCrc, 3000});
  const int64_t sent = SimBus::clockMs();
  send(updateEnd(false, false, ""));
  EXPECT_FALSE(amplifier_->slot(0).has_value());
  // The two reads meet at the deadline: nothing within 2999 ms, and the answer in the one
  // millisecond after it.
  EXPECT_EQ(read(2999), Report{});
  EXPECT_EQ(read(1), statusFrame(Status::invalidCrc));
  EXPECT_EQ(SimBus::clockMs() - sent, 3000);
  EXPECT_FALSE(amplifier_->slot(0).has_value());

  amplifier_->arm(Request::updateStart, 1, Fault{Fault::Kind::fallsSilent, Status::dummy, 0});
  EXPECT_EQ(exchange(updateStart(simamp::UpdateStart::APPLICATION, 0)), kSuccess);
  EXPECT_EQ(exchange(updateData(0, image.data())), Report{});
  EXPECT_EQ(exchange(deviceDetect()), Report{});
  amplifier_->setSilent(false);
  // Packet 0 is still the expected one. Had the silent amplifier taken it in, this repeat would be
  // out of sequence.
  EXPECT_EQ(exchange(updateData(0, image.data())), kSuccess) << "the lost packet was never acted on";
}

// An amplifier with a fixed output report: the host's 4 + n bytes are
// refused before they reach it, the same frame padded to 65 goes through.
TEST_F(AmplifierTest, AFixedOutputReportRefusesAShortWriteAndTakesAPaddedOne) {
  plug(Model::halbrinLtx);
  amplifier_->requireFullOutputReports(true);
  const std::string bytes = deviceDetect().SerializeAsString();
  Report frame = SimAmp::frameMessage(Bytes(bytes.begin(), bytes.end()), 360).front();
  EXPECT_EQ(write(frame), -1);
  EXPECT_EQ(amplifier_->transcript().size(), 1u) << "only its plugging";
  // 65 bytes are the report id and a 64-byte report. The assembler goes by the length in the
  // header and takes the rest as padding.
  frame.resize(65, 0);
  ASSERT_EQ(write(frame), 65);
  EXPECT_EQ(read(), padded({0x00, 0x35, 0x00, 0x04, 0x12, 0x02, 0x08, 0x01}));

  // The reboot puts the amplifier on a new handle, so the host has to open it again and plug() has
  // to pass the setting on to the bus once more.
  amplifier_->reboot();
  closeDevice();
  openDevice();
  EXPECT_EQ(write(SimAmp::frameMessage(Bytes(bytes.begin(), bytes.end()), 360).front()), -1)
      << "still a fixed report after the reboot";
}

// Values worked out by hand from the CRC's definition, not by this code.
TEST_F(AmplifierTest, TheImageCrcAgreesWithGoldenValues) {
  const char* check = "123456789";
  // The customary check string, fed in plain byte order through crc32Mpeg2(), tests the CRC apart
  // from the reversal in groups of 4.
  EXPECT_EQ(SimAmp::crc32Mpeg2(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);
  Bytes zeros(32, 0);
  EXPECT_EQ(SimAmp::imageCrc(zeros.data(), zeros.size()), 0x4A55AF67u);
  // All-zero input gives the same CRC in any byte order; counting bytes also show that each group
  // of 4 is reversed.
  Bytes counting(32);
  for (size_t i = 0; i < counting.size(); ++i)
    counting[i] = uint8_t(i);
  EXPECT_EQ(SimAmp::imageCrc(counting.data(), counting.size()), 0x63699701u);
  // The split falls on a multiple of 4, so the groups stay the same as in a single run.
  EXPECT_EQ(SimAmp::imageCrc(counting.data() + 16, 16, SimAmp::imageCrc(counting.data(), 16)), 0x63699701u)
      << "continued over two halves";
}

TEST_F(AmplifierTest, StaleAndDamagedAnswersOnDemand) {
  plug(Model::halbrinLtx);
  const Report alive = padded({0x00, 0x35, 0x00, 0x04, 0x12, 0x02, 0x08, 0x01});
  ASSERT_EQ(exchange(deviceDetect()), alive);

  amplifier_->arm(Request::updateStart, 1, Fault{Fault::Kind::stale, Status::dummy, 0});
  send(updateStart(simamp::UpdateStart::APPLICATION, 0));
  // The amplifier sends two reports for this request, the old answer ahead of the real one; a host
  // that pairs answers by position would take the wrong one.
  EXPECT_EQ(read(), alive) << "the previous answer once more";
  EXPECT_EQ(read(), kSuccess);

  amplifier_->arm(Request::deviceDetect, 1, Fault{Fault::Kind::damagedLength, Status::dummy, 0});
  // Only the high length byte differs from a good answer: 0x0104 announces 260 bytes.
  EXPECT_EQ(exchange(deviceDetect()), padded({0x00, 0x35, 0x01, 0x04, 0x12, 0x02, 0x08, 0x01}));
  amplifier_->arm(Request::deviceDetect, 1, Fault{Fault::Kind::damagedMessage, Status::dummy, 0});
  const Report damaged = exchange(deviceDetect());
  simamp::BootloaderMessage parsed;
  // Parses as many bytes as the header announces, here 2. The frame itself is sound, so the fault
  // shows up in the message and not in the framing.
  EXPECT_FALSE(parsed.ParseFromArray(damaged.data() + 4, (damaged[2] << 8) | damaged[3]));
}

// Read and write errors are the bus's, on the amplifier's handle: a failed
// write never reaches it, a failed read leaves its answer for the next one.
TEST_F(AmplifierTest, BusErrorsOnItsHandleLoseTheRequestOrDelayTheAnswer) {
  plug(Model::halbrinLtx);
  const Report alive = padded({0x00, 0x35, 0x00, 0x04, 0x12, 0x02, 0x08, 0x01});
  SimBus::failWrite(amplifier_->handle());
  const std::string bytes = deviceDetect().SerializeAsString();
  const Report frame = SimAmp::frameMessage(Bytes(bytes.begin(), bytes.end()), 360).front();
  EXPECT_EQ(write(frame), -1);
  EXPECT_EQ(amplifier_->transcript().size(), 1u) << "only its plugging";

  SimBus::failRead(amplifier_->handle());
  // The first request to arrive. It is answered once, and that answer is still there after the
  // failed read.
  ASSERT_EQ(write(frame), 8);
  EXPECT_EQ(read(), Report{0xEE});
  EXPECT_EQ(read(), alive);
}

TEST_F(AmplifierTest, UnpluggedMidUpdateItKeepsItsOldImageAndComesBackWithIt) {
  plug(Model::halbrinLtx, {1, 0, 12});
  // The fault fires on packet 1, before it is acted on. The request is recorded, but the host gets
  // a read error in place of an answer.
  amplifier_->arm(Request::updateData, 2, Fault{Fault::Kind::unplug, Status::dummy, 0});
  const Bytes payload(32, 0x33);
  ASSERT_EQ(exchange(updateStart(simamp::UpdateStart::APPLICATION, 0)), kSuccess);
  ASSERT_EQ(exchange(updateData(0, payload.data())), kSuccess);
  send(updateData(1, payload.data()));
  EXPECT_EQ(read(), Report{0xEE});
  EXPECT_FALSE(amplifier_->plugged());
  EXPECT_EQ(hid_write(device_, payload.data(), 8), -1);

  closeDevice();
  // Already unplugged by the fault, so this does no more than plug it in again. No UpdateEnd
  // succeeded, so the version is unchanged.
  amplifier_->reboot();
  openDevice();
  EXPECT_EQ(amplifier_->installedVersion(), (SimAmp::Version{1, 0, 12}));
  EXPECT_FALSE(amplifier_->slot(0).has_value());
  EXPECT_EQ(exchange(updateData(2, payload.data())), statusFrame(Status::invalidPacketSequence))
      << "the update does not survive the unplug";
}

TEST_F(AmplifierTest, RebootsIntoTheVersionAnUpdateLeftBehind) {
  plug(Model::halbrinLtx, {1, 0, 12});
  const Bytes image(64, 0x44);
  ASSERT_EQ(exchange(updateStart(simamp::UpdateStart::APPLICATION, 0, {1, 2, 18})), kSuccess);
  sendPackets(image);
  ASSERT_EQ(exchange(updateEnd(false, false, bigEndian(SimAmp::imageCrc(image.data(), image.size())))), kSuccess);
  EXPECT_EQ(amplifier_->installedVersion(), (SimAmp::Version{1, 0, 12})) << "runs the old one until it reboots";

  closeDevice();
  const SimBus::DeviceHandle before = amplifier_->handle();
  amplifier_->reboot();
  // The amplifier keeps its path and serial number but gets a new handle, so a handle taken before
  // a reboot must be fetched again.
  EXPECT_NE(amplifier_->handle(), before);
  EXPECT_EQ(amplifier_->installedVersion(), (SimAmp::Version{1, 2, 18}));
  hid_device_info* info = hid_enumerate(SimAmp::kVendorId, 0x0048);
  ASSERT_NE(info, nullptr);
  // Version 1.2 as 0x0102, read by enumeration to show that the new version reaches the host and
  // not just the simulator's own getter.
  EXPECT_EQ(info->release_number, 0x0102);
  EXPECT_EQ(std::wstring(info->serial_number), L"SN-0001");
  hid_free_enumeration(info);
  openDevice();
  EXPECT_EQ(exchange(deviceDetect()), padded({0x00, 0x35, 0x00, 0x04, 0x12, 0x02, 0x08, 0x01}));

  std::vector<std::string> events;
  for (const auto& entry : amplifier_->transcript())
    if (entry.direction == SimAmp::TranscriptEntry::Direction::event)
      events.push_back(entry.text);
  EXPECT_EQ(events, (std::vector<std::string>{"plugged", "rebooting", "plugged"}));
}

TEST_F(AmplifierTest, TheTranscriptStampsEachFrameWithTheBusClock) {
  plug(Model::halbrinLtx);
  amplifier_->setReplyLatency(2);
  const int64_t start = SimBus::clockMs();
  ASSERT_NE(exchange(deviceDetect()), Report{});
  SimBus::advanceClock(10);
  ASSERT_NE(exchange(updateStart(simamp::UpdateStart::APPLICATION, 0)), Report{});
  const auto transcript = amplifier_->transcript();
  ASSERT_EQ(transcript.size(), 5u);
  // The first answer is stamped 2 ms ahead, and reading it moves the clock to start + 2. Ten more
  // make 12 for the second request, and its answer is due at 14.
  const int64_t times[] = {start, start, start + 2, start + 12, start + 14};
  const std::string texts[] = {"plugged", "deviceDetect detect=true", "deviceDetectResponse alive=true",
                               "updateStart APPLICATION slot 0 version 1.0.18", "updateStatus Success"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(transcript[i].atMs, times[i]) << i;
    EXPECT_EQ(transcript[i].text, texts[i]) << i;
  }
}

// The host writes on its own thread while the test looks on from another.
TEST_F(AmplifierTest, AnswersAWriterThreadWhileAnotherArmsFaultsAndReadsTheTranscript) {
  plug(Model::halbrinLtx);
  std::atomic<int> answered{0};
  std::thread host([&] {
    for (int i = 0; i < 200; ++i) {
      const std::string bytes = deviceDetect().SerializeAsString();
      const Report frame = SimAmp::frameMessage(Bytes(bytes.begin(), bytes.end()), 360).front();
      hid_write(device_, frame.data(), frame.size());
      // The host sends its next request only after this read returns, so it has one request at a
      // time under way.
      Report answer(64);
      if (hid_read_timeout(device_, answer.data(), answer.size(), 1000) > 0)
        ++answered;
    }
  });
  for (int i = 0; i < 50; ++i) {
    // A late fault delays an answer but never drops it, so all 200 must still arrive. Arming again
    // before the next request replaces the fault already waiting there, and one armed after the
    // host's last request never fires.
    amplifier_->arm(Request::deviceDetect, 1, Fault{Fault::Kind::late, Status::dummy, 1});
    (void)amplifier_->transcript();
  }
  // Joined before the count is read and before TearDown() closes the device the thread is using.
  host.join();
  EXPECT_EQ(answered.load(), 200);
}

}  // namespace
