// The reader of the audio class's descriptors and range replies, on bytes
// laid out as the audio class's tables give them.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <usbaudio/driverrecords.h>

#include "audioclassdescriptors.h"
#include "simbus/usbdescriptors.h"

namespace {

namespace Usb = SimBus::Usb;
using usbaudio::AudioFunction;
using usbaudio::StreamFormat;
using Bytes = std::vector<uint8_t>;

// The left operand is taken by value, so a chain of + grows one vector while named operands stay
// unchanged.
Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Eight bytes, as the leading length says. 0x24 marks a class-specific interface descriptor and
// 0x0A a clock source. The controls hold two bits each, frequency lowest: 0x07 is a frequency read
// and written (3) and a validity only read (1), while 0x05 makes both read-only.
Bytes clockSource(uint8_t id, uint8_t attributes, uint8_t controls, uint8_t name) {
  return {0x08, 0x24, 0x0A, id, attributes, controls, 0x00, name};
}

// The length grows with the pins: two inputs give 7 + 2 = 9, made of five leading bytes, the two
// pins, the controls and the name index. The pin count at offset 4 has to agree with that length,
// which the damage test breaks on purpose.
Bytes clockSelector(uint8_t id, const Bytes& inputs) {
  Bytes selector = {static_cast<uint8_t>(7 + inputs.size()), 0x24, 0x0B, id, static_cast<uint8_t>(inputs.size())};
  selector.insert(selector.end(), inputs.begin(), inputs.end());
  selector.push_back(0x03);  // selector control read and written
  selector.push_back(0x00);
  return selector;
}

// Seventeen bytes with the type low byte first, so 0x0201 is written as 0x01, 0x02. The clock sits
// at offset 7.
Bytes inputTerminal(uint8_t id, uint16_t type, uint8_t clock) {
  return {0x11, 0x24, 0x02, id, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), 0x00, clock,
          0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// Twelve bytes. Unlike the input terminal, offset 7 holds the entity that feeds the terminal, and
// the clock follows at offset 8.
Bytes outputTerminal(uint8_t id, uint16_t type, uint8_t source, uint8_t clock) {
  return {0x0C, 0x24, 0x03, id, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), 0x00, source, clock,
          0x00, 0x00, 0x00};
}

// Sixteen bytes. The terminal link at offset 3 ties the stream to a terminal of the control
// interface, and the channel count is at offset 10.
Bytes streamGeneral(uint8_t terminalLink, uint8_t channels) {
  return {0x10, 0x24, 0x01, terminalLink, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, channels, 0x03, 0x00, 0x00, 0x00, 0x00};
}

// The subslot is counted in bytes and the resolution in bits, so 24-bit samples packed in three
// bytes are 3 and 24.
Bytes formatTypeI(uint8_t subslotSize, uint8_t bitResolution) {
  return {0x06, 0x24, 0x02, 0x01, subslotSize, bitResolution};
}

// The interface protocol byte of audio class version 2, used for the interfaces and the
// association alike. A test passes 0x00 in its place to get a version 1 interface.
constexpr uint8_t kProtocolVersion2 = 0x20;

// The class header goes ahead of the clocks and terminals in extra. It gives version 2.00 (0x00,
// 0x02) whatever the protocol argument is, so a test can change the protocol byte alone.
Usb::InterfaceFields controlInterface(uint8_t number, Bytes extra, uint8_t protocol = kProtocolVersion2) {
  const Bytes header = {0x09, 0x24, 0x01, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00};
  return {.number = number, .interfaceClass = 1, .interfaceSubClass = 1, .interfaceProtocol = protocol,
          .extra = header + extra};
}

// The setting that carries no stream: with no class descriptors and no endpoints it adds nothing
// to the list of formats.
Usb::InterfaceFields idleSetting(uint8_t number) {
  return {.number = number, .interfaceClass = 1, .interfaceSubClass = 2, .interfaceProtocol = kProtocolVersion2};
}

// The general descriptor comes before the format, and both describe this one setting. The
// endpoints may be empty, which leaves the terminal link as the only sign of the direction.
Usb::InterfaceFields streamingSetting(uint8_t number, uint8_t alternate, uint8_t terminalLink, uint8_t channels,
                                      uint8_t subslot, uint8_t bits, std::vector<Usb::EndpointFields> endpoints) {
  return {.number = number, .alternateSetting = alternate, .interfaceClass = 1, .interfaceSubClass = 2,
          .interfaceProtocol = kProtocolVersion2, .extra = streamGeneral(terminalLink, channels) + formatTypeI(subslot, bits),
          .endpoints = std::move(endpoints)};
}

// Bit 7 of the address is clear, so data runs from the host to the device. In the attributes, 0x05
// is isochronous (1) plus asynchronous (1 in bits 2 and 3).
const Usb::EndpointFields kPlaybackEndpoint{0x01, 0x05, 288, 1};   // isochronous, asynchronous
// Bit 7 is set, so this endpoint sends to the host although it belongs to playback. A reader that
// took the direction from it would list playback as recording; the 1 in bits 4 and 5 of 0x11 tells
// it from a data endpoint.
const Usb::EndpointFields kFeedbackEndpoint{0x81, 0x11, 4, 4};     // isochronous feedback
const Usb::EndpointFields kRecordingEndpoint{0x82, 0x05, 288, 1};

// An interface with two clocks behind a selector, playback in 24 and 16 bit
// on interface 1 and recording on interface 2, bound by an association; its
// audio-control interface reports changes on an interrupt endpoint when asked.
Bytes audioInterface(std::vector<Usb::EndpointFields> controlEndpoints = {}) {
  // Terminal 1 takes the host's stream and feeds terminal 2; terminal 3 feeds terminal 4, which
  // sends to the host. All four name selector 0x20 as their clock, and the selector chooses
  // between sources 0x10 and 0x11.
  const Bytes controls = clockSource(0x10, 0x03, 0x07, 4) + clockSource(0x11, 0x00, 0x05, 5) +
                         clockSelector(0x20, {0x10, 0x11}) + inputTerminal(0x01, 0x0101, 0x20) +
                         outputTerminal(0x02, 0x0301, 0x01, 0x20) + inputTerminal(0x03, 0x0201, 0x20) +
                         outputTerminal(0x04, 0x0101, 0x03, 0x20);
  // Binds three interfaces starting at number 0, so 0, 1 and 2 belong to this function and a later
  // interface 5 does not.
  const Bytes association = {0x08, 0x0B, 0x00, 0x03, 0x01, 0x00, kProtocolVersion2, 0x00};
  Usb::InterfaceFields control = controlInterface(0, controls);
  control.endpoints = std::move(controlEndpoints);
  // The order matters to the tests: formats are expected back in the order of their settings, 24
  // bit before 16 bit.
  const Bytes body = Usb::configurationDescriptor({
      control,
      idleSetting(1),
      streamingSetting(1, 1, 0x01, 2, 3, 24, {kPlaybackEndpoint, kFeedbackEndpoint}),
      streamingSetting(1, 2, 0x01, 2, 2, 16, {kPlaybackEndpoint, kFeedbackEndpoint}),
      idleSetting(2),
      streamingSetting(2, 1, 0x04, 2, 3, 24, {kRecordingEndpoint}),
  });
  // The association goes between the configuration descriptor and the
  // interfaces it binds.
  Bytes block(body.begin(), body.begin() + 9);
  block = block + association + Bytes(body.begin() + 9, body.end());
  // The total was counted before the association's 8 bytes went in, so bytes 2 and 3 are written
  // again, low byte first. With the old total the block would seem to end 8 bytes early.
  const uint16_t total = static_cast<uint16_t>(block.size());
  block[2] = static_cast<uint8_t>(total);
  block[3] = static_cast<uint8_t>(total >> 8);
  return block;
}

// The control argument is the number of the audio-control interface whose function is wanted, not
// a position in the block.
TUsbAudioStatus parse(const Bytes& block, AudioFunction* function, uint8_t control = 0) {
  return usbaudio::parseAudioFunction(block.data(), block.size(), control, function);
}

// Neither the subslot size nor the direction is compared; tests that care check those on their
// own.
bool sameFormat(const StreamFormat& format, uint8_t interfaceNumber, uint8_t alternate, uint8_t channels,
                uint8_t bits) {
  return format.interfaceNumber == interfaceNumber && format.alternateSetting == alternate &&
         format.channels == channels && format.bitResolution == bits;
}

TEST(AudioClassDescriptors, ReadsClocksTerminalsAndTheFormatsOfEachDirection) {
  AudioFunction function;
  ASSERT_EQ(parse(audioInterface(), &function), TUSBAUDIO_STATUS_SUCCESS);

  // The counts are asserted, not just expected, because the lines after them index the lists.
  ASSERT_EQ(function.clockSources.size(), 2u);
  EXPECT_EQ(function.clockSources[0].id, 0x10);
  EXPECT_EQ(function.clockSources[0].nameIndex, 4);
  EXPECT_EQ(function.clockSources[1].id, 0x11);
  EXPECT_EQ(function.clockSources[1].controls, 0x05);
  ASSERT_EQ(function.clockSelectors.size(), 1u);
  EXPECT_EQ(function.clockSelectors[0].inputs, (std::vector<uint8_t>{0x10, 0x11}));
  // The root is the selector the terminals name, not either of the sources behind it.
  EXPECT_EQ(function.rootClock(), 0x20);

  const std::vector<StreamFormat> playback = function.formatsOf(false);
  ASSERT_EQ(playback.size(), 2u);
  EXPECT_TRUE(sameFormat(playback[0], 1, 1, 2, 24));
  EXPECT_EQ(playback[0].subslotSize, 3);
  EXPECT_TRUE(sameFormat(playback[1], 1, 2, 2, 16));
  const std::vector<StreamFormat> recording = function.formatsOf(true);
  ASSERT_EQ(recording.size(), 1u);
  EXPECT_TRUE(sameFormat(recording[0], 2, 1, 2, 24));
}

// Interrupt data messages: which notices each stands for on the function
// above (clocks 0x10 and 0x11, selector 0x20, audio-control interface 0).
TEST(AudioClassDescriptors, InterruptMessagesAndTheNoticesTheyStandFor) {
  AudioFunction function;
  // The endpoint is 0x83, an interrupt endpoint (0x03) with packets of 6 bytes, the size of one
  // message.
  ASSERT_EQ(parse(audioInterface({{0x83, 0x03, 6, 4}}), &function), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(function.interruptEndpoint, 0x83);
  EXPECT_EQ(function.interruptPacketSize, 6);
  AudioFunction without;
  ASSERT_EQ(parse(audioInterface(), &without), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(without.interruptEndpoint, 0) << "no interrupt endpoint: nothing to read";

  using Kinds = std::vector<uint32_t>;
  // The same attribute and control mean different things by entity: control 1 is the rate on a
  // clock but the choice on the selector, which changes both the parameters and the rate. Entity
  // 0x05 is not declared in the function and still counts as a state change.
  const struct {
    const char* what;
    // The number and selector of the control are the low and high bytes of one value, hence CN
    // before CS. In bInfo, bit 0 marks a vendor's message and bit 1 one about an endpoint, where
    // the fifth byte is an endpoint address instead of an interface.
    Bytes message;  // bInfo, bAttribute, CN, CS, interface, entity
    Kinds kinds;
  } cases[] = {
      {"a clock's rate", {0x00, 0x01, 0x00, 0x01, 0x00, 0x10}, {kDriverNotifySampleRate}},
      {"the other clock's rate", {0x00, 0x01, 0x00, 0x01, 0x00, 0x11}, {kDriverNotifySampleRate}},
      {"a clock's offered rates", {0x00, 0x02, 0x00, 0x01, 0x00, 0x10}, {kDriverNotifyParameters}},
      {"a clock's validity", {0x00, 0x01, 0x00, 0x02, 0x00, 0x10}, {kDriverNotifyState}},
      {"the selector's choice", {0x00, 0x01, 0x00, 0x01, 0x00, 0x20}, {kDriverNotifyParameters, kDriverNotifySampleRate}},
      {"a feature unit's volume", {0x00, 0x01, 0x01, 0x02, 0x00, 0x05}, {kDriverNotifyState}},
      {"an endpoint's control", {0x02, 0x01, 0x00, 0x01, 0x81, 0x00}, {kDriverNotifyState}},
      {"vendor-specific", {0x01, 0x01, 0x00, 0x01, 0x00, 0x10}, {}},
      {"a memory change", {0x00, 0x03, 0x00, 0x01, 0x00, 0x10}, {}},
      {"another interface", {0x00, 0x01, 0x00, 0x01, 0x01, 0x10}, {}},
  };
  for (const auto& row : cases) {
    const std::vector<usbaudio::InterruptMessage> messages =
        usbaudio::parseInterruptMessages(row.message.data(), row.message.size());
    ASSERT_EQ(messages.size(), 1u) << row.what;
    EXPECT_EQ(usbaudio::noticeKindsOf(function, messages[0]), row.kinds) << row.what;
    // Writing the message out again has to give the six bytes it was read from, since notices
    // carry these bytes to clients.
    const auto bytes = messages[0].bytes();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), row.message) << row.what;
  }

  // Two messages in one transfer, then a damaged tail.
  const Bytes two = {0x00, 0x01, 0x00, 0x01, 0x00, 0x10, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x00, 0x01, 0x00};
  // Fifteen bytes hold two whole messages of six; the remaining three are dropped without spoiling
  // the first two.
  const auto messages = usbaudio::parseInterruptMessages(two.data(), two.size());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].entity, 0x20);
  EXPECT_TRUE(usbaudio::parseInterruptMessages(two.data(), 5).empty());
  EXPECT_TRUE(usbaudio::parseInterruptMessages(nullptr, 6).empty());
}

TEST(AudioClassDescriptors, WithoutADataEndpointTheLinkedTerminalGivesTheDirection) {
  // Terminal 1 brings data into the function and terminal 4 takes it out. No selector is declared,
  // so the terminals name source 0x10 directly.
  const Bytes controls = clockSource(0x10, 0x01, 0x07, 0) + inputTerminal(0x01, 0x0101, 0x10) +
                         outputTerminal(0x04, 0x0101, 0x03, 0x10);
  const Bytes block = Usb::configurationDescriptor({
      controlInterface(0, controls),
      streamingSetting(1, 1, 0x01, 8, 4, 32, {}),  // into the function: playback
      streamingSetting(2, 1, 0x04, 6, 3, 24, {}),  // out of the function: recording
      streamingSetting(3, 1, 0x09, 2, 2, 16, {}),  // linked to nothing: left out
  });
  AudioFunction function;
  ASSERT_EQ(parse(block, &function), TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(function.formats.size(), 2u);
  EXPECT_FALSE(function.formats[0].isInput);
  EXPECT_EQ(function.formats[0].channels, 8);
  EXPECT_TRUE(function.formats[1].isInput);
  // Without a selector the root clock is the source itself.
  EXPECT_EQ(function.rootClock(), 0x10);
}

TEST(AudioClassDescriptors, StreamsOfAnotherAudioFunctionAreNotItsOwn) {
  Bytes block = audioInterface();
  // A second function's streaming interface after the association's three.
  const Bytes other = Usb::configurationDescriptor({streamingSetting(5, 1, 0x01, 4, 3, 24, {kPlaybackEndpoint})});
  // The second block's own 9-byte configuration descriptor is skipped, so only its interface is
  // appended.
  block = block + Bytes(other.begin() + 9, other.end());
  block[2] = static_cast<uint8_t>(block.size());
  block[3] = static_cast<uint8_t>(block.size() >> 8);
  AudioFunction function;
  ASSERT_EQ(parse(block, &function), TUSBAUDIO_STATUS_SUCCESS);
  // Interface 5 links to terminal 0x01, an id this function also has, so the link alone would let
  // it in as a third playback format. The association's range of 0 to 2 keeps it out.
  EXPECT_EQ(function.formatsOf(false).size(), 2u);
}

TEST(AudioClassDescriptors, OnlyAnAudioControlInterfaceOfClassVersionTwoIsServed) {
  AudioFunction function;
  // The class header still says 2.00 here; the interface protocol of 0x00 is what gets this one
  // turned down.
  const Bytes versionOne = Usb::configurationDescriptor({controlInterface(0, clockSource(0x10, 1, 7, 0), 0x00)});
  EXPECT_EQ(parse(versionOne, &function), TUSBAUDIO_STATUS_NOT_SUPPORTED);
  // Interface 1 exists and is of the audio class, but it is a streaming interface. Interface 7 on
  // the next line does not exist at all, and both give the same status.
  EXPECT_EQ(parse(audioInterface(), &function, /*control=*/1), TUSBAUDIO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(parse(audioInterface(), &function, /*control=*/7), TUSBAUDIO_STATUS_NOT_SUPPORTED);
}

// Offset of the first class-specific descriptor of the given subtype.
size_t offsetOf(const Bytes& block, uint8_t subtype) {
  // Three bytes must remain for the reads below, and a length under 2 stops the walk, as a length
  // of zero would never move it on.
  for (size_t at = 0; at + 2 < block.size() && block[at] >= 2; at += block[at]) {
    if (block[at + 1] == 0x24 && block[at + 2] == subtype) return at;
  }
  // The failure is recorded and the caller goes on with offset 0, since a function that returns a
  // value cannot use a fatal assertion.
  ADD_FAILURE() << "no descriptor of subtype " << int(subtype);
  return 0;
}

TEST(AudioClassDescriptors, ADamagedBlockFailsWithoutReadingPastIt) {
  const Bytes good = audioInterface();
  AudioFunction function;
  // Cut anywhere, with the configuration still claiming its whole length.
  for (size_t size = 0; size < good.size(); ++size) {
    // Size 0 is included, so the empty block has to fail too.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(parse(cut, &function), TUSBAUDIO_STATUS_FAILED) << "cut at " << size;
  }

  // Cut anywhere with the total made to match: a cut inside a descriptor fails.
  std::vector<size_t> boundaries;
  // The start of each descriptor. The last one ends exactly at the end of the block, which stops
  // the walk.
  for (size_t at = 0; at < good.size(); at += good[at]) boundaries.push_back(at);
  // Starts at 9 because the configuration descriptor must be whole before its total can be
  // rewritten.
  for (size_t size = 9; size < good.size(); ++size) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    cut[2] = static_cast<uint8_t>(size);
    cut[3] = static_cast<uint8_t>(size >> 8);
    const bool onBoundary = std::find(boundaries.begin(), boundaries.end(), size) != boundaries.end();
    // A cut between descriptors leaves only whole ones, so no outcome is asserted for it.
    if (!onBoundary) {
      EXPECT_EQ(parse(cut, &function), TUSBAUDIO_STATUS_FAILED) << "cut inside a descriptor at " << size;
    }
  }

  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const size_t selector = offsetOf(good, 0x0B);
  // Each row changes one byte. The pin count at offset 4 becomes 32, which would need 7 + 32 = 39
  // bytes where the length still says 9. The last row sets the configuration's total to 4, less
  // than its own 9 bytes.
  const Damage damages[] = {
      {"a descriptor of length zero", selector, 0x00},
      {"a descriptor of length one", selector, 0x01},
      {"a descriptor longer than the block", selector, 0xFF},
      {"a selector with more pins than bytes", selector + 4, 0x20},
      {"a configuration whose total is below its own length", 2, 0x04},
  };
  for (const Damage& damage : damages) {
    Bytes damaged = good;
    damaged[damage.at] = damage.value;
    EXPECT_EQ(parse(damaged, &function), TUSBAUDIO_STATUS_FAILED) << damage.what;
  }
}

TEST(AudioClassDescriptors, ShortClassDescriptorsAreDamage) {
  struct Case {
    const char* what;
    Bytes descriptor;
  };
  // Each length byte agrees with the bytes given, so the walk itself is sound and only the
  // smallest size for the type can catch these. The clock source has 7 bytes where 8 are needed,
  // the output terminal 8 where 12 are.
  const Case cases[] = {
      {"clock source", {0x07, 0x24, 0x0A, 0x10, 0x01, 0x07, 0x00}},
      {"clock multiplier", {0x06, 0x24, 0x0C, 0x30, 0x10, 0x00}},
      {"input terminal", {0x0C, 0x24, 0x02, 0x01, 0x01, 0x01, 0x00, 0x10, 0x02, 0x00, 0x00, 0x00}},
      {"output terminal", {0x08, 0x24, 0x03, 0x02, 0x01, 0x03, 0x00, 0x01}},
  };
  for (const Case& entry : cases) {
    const Bytes block = Usb::configurationDescriptor({controlInterface(0, entry.descriptor)});
    AudioFunction function;
    EXPECT_EQ(parse(block, &function), TUSBAUDIO_STATUS_FAILED) << entry.what;
  }
  Usb::InterfaceFields shortGeneral = streamingSetting(1, 1, 0x01, 2, 3, 24, {kPlaybackEndpoint});
  // Eleven bytes end right after the channel count at offset 10. The fields the format needs are
  // there, but the descriptor is still refused for being short of 16.
  shortGeneral.extra = Bytes{0x0B, 0x24, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02} + formatTypeI(3, 24);
  AudioFunction function;
  EXPECT_EQ(parse(Usb::configurationDescriptor({controlInterface(0, {}), shortGeneral}), &function),
            TUSBAUDIO_STATUS_FAILED);
}

// Builds a range reply: a 2-byte count, then 12 bytes per range for its minimum, maximum and step.
// The count is given apart from the list so that a test can claim more ranges than it sends.
Bytes ranges(const std::vector<std::array<uint32_t, 3>>& list, size_t claimed) {
  Bytes reply = {static_cast<uint8_t>(claimed), static_cast<uint8_t>(claimed >> 8)};
  for (const auto& range : list) {
    for (uint32_t value : range) {
      // Low byte first: 44100 is 0xAC44 and becomes 0x44, 0xAC, 0x00, 0x00.
      for (int shift = 0; shift < 32; shift += 8) reply.push_back(static_cast<uint8_t>(value >> shift));
    }
  }
  return reply;
}

TEST(AudioClassDescriptors, SampleRateRangesBecomeASortedListOfRates) {
  struct Case {
    const char* what;
    std::vector<std::array<uint32_t, 3>> ranges;
    std::vector<uint32_t> rates;
  };
  // A step of zero stands for a single rate, and 44100 + 3900 = 48000 makes a repeat that must be
  // merged. A step of 1 gives just the usual audio rates inside the range, not 184001 values. In
  // the last row 0xFFFFFF80 + 0x80 passes 32 bits, so the stepping must stop there and not wrap
  // round to zero.
  const Case cases[] = {
      {"discrete rates", {{44100, 44100, 0}, {48000, 48000, 0}, {96000, 96000, 0}}, {44100, 48000, 96000}},
      {"a stepped range", {{48000, 192000, 48000}}, {48000, 96000, 144000, 192000}},
      {"unsorted with repeats", {{96000, 96000, 0}, {44100, 48000, 3900}, {48000, 48000, 0}}, {44100, 48000, 96000}},
      {"a range given upside down", {{96000, 48000, 0}, {44100, 44100, 0}}, {44100}},
      {"a continuous range", {{8000, 192000, 1}},
       {8000, 11025, 16000, 22050, 32000, 44100, 48000, 64000, 88200, 96000, 176400, 192000}},
      {"steps up to the largest rate", {{0xFFFFFF00u, 0xFFFFFFFFu, 0x80}}, {0xFFFFFF00u, 0xFFFFFF80u}},
  };
  for (const Case& entry : cases) {
    const Bytes reply = ranges(entry.ranges, entry.ranges.size());
    std::vector<uint32_t> rates;
    ASSERT_EQ(usbaudio::parseSampleRateRanges(reply.data(), reply.size(), &rates), TUSBAUDIO_STATUS_SUCCESS)
        << entry.what;
    EXPECT_EQ(rates, entry.rates) << entry.what;
  }
}

TEST(AudioClassDescriptors, ARangeReplyShorterThanItsCountFails) {
  std::vector<uint32_t> rates;
  // Two ranges need 2 + 24 = 26 bytes and the reply has 14, so even its one whole range is not
  // accepted.
  const Bytes oneOfTwo = ranges({{48000, 48000, 0}}, 2);
  EXPECT_EQ(usbaudio::parseSampleRateRanges(oneOfTwo.data(), oneOfTwo.size(), &rates), TUSBAUDIO_STATUS_FAILED);
  const Bytes cutRange(oneOfTwo.begin(), oneOfTwo.end() - 1);
  EXPECT_EQ(usbaudio::parseSampleRateRanges(cutRange.data(), cutRange.size(), &rates), TUSBAUDIO_STATUS_FAILED);
  // One byte cannot hold the 2-byte count.
  const uint8_t oneByte = 1;
  EXPECT_EQ(usbaudio::parseSampleRateRanges(&oneByte, 1, &rates), TUSBAUDIO_STATUS_FAILED);
}

}  // namespace
