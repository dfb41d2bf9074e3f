// The descriptors of the audio function, from the tables of USB Audio
// Class 2.0: interface association, class-specific audio-control
// descriptors, and per streaming setting AS_GENERAL, FORMAT_TYPE_I and the
// isochronous endpoint with its class-specific part.
#include <algorithm>

#include "simbus/audiofunction.h"

namespace SimBus::Usb {

namespace {

constexpr uint8_t audioClass = 0x01;
constexpr uint8_t audioControlSubClass = 0x01;
constexpr uint8_t audioStreamingSubClass = 0x02;
constexpr uint8_t version2Protocol = 0x20;
constexpr uint8_t interfaceAssociation = 0x0B;
constexpr uint8_t csInterface = 0x24;
constexpr uint8_t csEndpoint = 0x25;

constexpr uint8_t headerSubtype = 0x01;
constexpr uint8_t inputTerminalSubtype = 0x02;
constexpr uint8_t outputTerminalSubtype = 0x03;
constexpr uint8_t clockSourceSubtype = 0x0A;
constexpr uint8_t clockSelectorSubtype = 0x0B;
constexpr uint8_t asGeneralSubtype = 0x01;
constexpr uint8_t formatTypeSubtype = 0x02;
constexpr uint8_t epGeneralSubtype = 0x01;

constexpr uint16_t usbStreamingTerminal = 0x0101;
constexpr uint16_t lineConnectorTerminal = 0x0603;
constexpr uint8_t ioBoxCategory = 0x08;
constexpr uint8_t formatTypeI = 0x01;

// Descriptor fields are little-endian, so the low byte goes first: 0x0603 is appended as 03 06.
void put16(Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Same byte order as put16, lowest byte first: 0x00000003 is appended as 03 00 00 00. The cast
// drops the bits above the byte that the shift has brought down.
void put32(Bytes& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// Front left and right for two channels; other counts leave the spatial
// positions unnamed.
uint32_t channelConfig(uint8_t channels) { return channels == 2 ? 0x3 : 0; }

// The leading 17 is the descriptor's length and must equal the bytes appended: 4 + 2 + 3 + 4 + 1 +
// 2 + 1. A field added here needs a new length too, because a host steps from one descriptor to
// the next by it.
Bytes inputTerminal(uint8_t id, uint16_t type, uint8_t clockId, uint8_t channels) {
  Bytes bytes{17, csInterface, inputTerminalSubtype, id};
  put16(bytes, type);
  bytes.insert(bytes.end(), {0, clockId, channels});  // bAssocTerminal, bCSourceID, bNrChannels
  put32(bytes, channelConfig(channels));
  bytes.push_back(0);  // iChannelNames
  put16(bytes, 0);     // bmControls
  bytes.push_back(0);  // iTerminal
  return bytes;
}

// The length 12 is made of 4 + 2 + 3 + 2 + 1 bytes. sourceId is the entity that feeds this
// terminal; describe() passes the input terminal of the same direction, which joins the two into
// one path.
Bytes outputTerminal(uint8_t id, uint16_t type, uint8_t sourceId, uint8_t clockId) {
  Bytes bytes{12, csInterface, outputTerminalSubtype, id};
  put16(bytes, type);
  bytes.insert(bytes.end(), {0, sourceId, clockId});  // bAssocTerminal, bSourceID, bCSourceID
  put16(bytes, 0);     // bmControls
  bytes.push_back(0);  // iTerminal
  return bytes;
}

// Samples a (micro)frame may carry at the highest rate, one more for the
// rates that do not divide evenly; high speed, one packet each microframe.
uint16_t packetSize(uint32_t maxRate, const AudioFormat& format) {
  // Rounds up to whole samples per microframe, 8000 a second, then adds one: 48000 gives 6 + 1 = 7
  // and 44100 (5.5 a microframe) also gives 7. With no rates at all maxRate is 0 and the result is
  // 1.
  const uint32_t samples = (maxRate + 7999) / 8000 + 1;
  // Seven samples of two channels in 4-byte subslots make 56 bytes. The cap of 1024 is the largest
  // isochronous packet at high speed and also keeps the value within 16 bits.
  return static_cast<uint16_t>(std::min<uint32_t>(samples * format.channels * format.subslotSize, 1024));
}

}  // namespace

// Collects the clock and terminal descriptors first, since the header in front of them carries
// their total length, then adds the control interface and after it the streaming interfaces. It
// reads only options_, so rates or pins changed at run time do not alter the result.
AudioFunctionDescription AudioFunction::describe() const {
  const AudioFunctionOptions& o = options_;
  AudioFunctionDescription description;
  uint8_t nextString = o.firstStringIndex;
  // Hands out string indexes in the order of the calls, starting at firstStringIndex. An empty
  // text gets 0, which in USB means no string, and uses up no index.
  auto name = [&](const std::u16string& text) -> uint8_t {
    if (text.empty())
      return 0;
    description.strings[nextString] = text;
    return nextString++;
  };

  // The highest rate over all clocks sizes every streaming endpoint, because packetSize() has to
  // leave room whichever clock and rate the host selects.
  uint32_t maxRate = 0;
  Bytes entities;
  for (const AudioClockSource& source : o.clockSources) {
    for (uint32_t rate : ratesOf(source))
      maxRate = std::max(maxRate, rate);
    // Internal: programmable, frequency read/write; external: frequency
    // read-only. Validity is read-only for both.
    const uint8_t attributes = source.internal ? 0x03 : 0x00;
    // Two bits per control, 01 for read-only and 11 for read/write, frequency in the low pair and
    // validity in the next. An internal clock gets 0x07, an external one 0x05. answer() keeps to
    // the same split by refusing to set the rate of an external clock.
    const uint8_t controls = static_cast<uint8_t>((source.internal ? 0x03 : 0x01) | 0x04);
    entities.insert(entities.end(), {8, csInterface, clockSourceSubtype, source.id, attributes, controls, 0,
                                     name(source.name)});
  }
  // Terminals name the clock entity they run from: the selector if there is one, otherwise the
  // first source, or 0 without any source.
  uint8_t terminalClock = o.clockSources.empty() ? 0 : o.clockSources.front().id;
  if (hasSelector()) {
    terminalClock = o.clockSelectorId;
    // The length is 7 fixed bytes plus one for each source, so two sources give 9. It must grow
    // with the pin list written below.
    entities.insert(entities.end(), {static_cast<uint8_t>(7 + o.clockSources.size()), csInterface,
                                     clockSelectorSubtype, o.clockSelectorId,
                                     static_cast<uint8_t>(o.clockSources.size())});
    // Pins are numbered from 1 in this order. selectedClock() turns a pin back into a source by
    // its place in clockSources, so both must follow the same order.
    for (const AudioClockSource& source : o.clockSources)
      entities.push_back(source.id);
    entities.push_back(0x03);  // selector control read/write
    entities.push_back(name(o.clockSelectorName));
  }
  // A terminal has one channel count for all settings of its direction, and the first format
  // supplies it. Each alternate setting still states its own count further down.
  const uint8_t playbackChannels = o.playbackFormats.empty() ? 0 : o.playbackFormats.front().channels;
  const uint8_t captureChannels = o.captureFormats.empty() ? 0 : o.captureFormats.front().channels;
  if (!o.playbackFormats.empty()) {
    Bytes it = inputTerminal(AudioEntity::playbackStreamingInput, usbStreamingTerminal, terminalClock, playbackChannels);
    Bytes ot = outputTerminal(AudioEntity::playbackOutput, lineConnectorTerminal, AudioEntity::playbackStreamingInput,
                              terminalClock);
    entities.insert(entities.end(), it.begin(), it.end());
    entities.insert(entities.end(), ot.begin(), ot.end());
  }
  if (!o.captureFormats.empty()) {
    Bytes it = inputTerminal(AudioEntity::captureInput, lineConnectorTerminal, terminalClock, captureChannels);
    Bytes ot = outputTerminal(AudioEntity::captureStreamingOutput, usbStreamingTerminal, AudioEntity::captureInput,
                              terminalClock);
    entities.insert(entities.end(), it.begin(), it.end());
    entities.insert(entities.end(), ot.begin(), ot.end());
  }
  Bytes control{9, csInterface, headerSubtype};
  put16(control, 0x0200);  // bcdADC
  control.push_back(ioBoxCategory);
  // The total covers the 9 header bytes and all entities behind them, so it can be written only
  // once the entities are complete.
  put16(control, static_cast<uint16_t>(9 + entities.size()));
  control.push_back(0);  // bmControls
  control.insert(control.end(), entities.begin(), entities.end());

  const uint8_t streams = static_cast<uint8_t>(!o.playbackFormats.empty()) + static_cast<uint8_t>(!o.captureFormats.empty());
  InterfaceFields controlInterface{.number = o.firstInterface,
                                   .interfaceClass = audioClass,
                                   .interfaceSubClass = audioControlSubClass,
                                   .interfaceProtocol = version2Protocol,
                                   .extra = control};
  // Interrupt data messages: one 6-byte packet each.
  if (o.interruptEndpoint != 0)
    controlInterface.endpoints = {EndpointFields{.address = o.interruptEndpoint,
                                                 .attributes = 0x03,
                                                 .maxPacketSize = 6,
                                                 .interval = o.interruptInterval}};
  // The association goes in front of the control interface and spans it and the streaming
  // interfaces present: 3 with playback and capture, 2 with one of them. Their numbers must be
  // contiguous from firstInterface.
  controlInterface.before = {8, interfaceAssociation, o.firstInterface, static_cast<uint8_t>(1 + streams), audioClass,
                             0x00, version2Protocol, 0};
  description.interfaces.push_back(std::move(controlInterface));

  uint8_t number = o.firstInterface;
  // Adds one streaming interface: setting 0 without endpoints, then one setting per format. The
  // number advances only when formats exist, so capture takes firstInterface + 1 when there is no
  // playback; playbackInterface() and captureInterface() compute the same numbers.
  auto stream = [&](const std::vector<AudioFormat>& formats, uint8_t terminal, uint8_t endpoint, uint8_t sync) {
    if (formats.empty())
      return;
    ++number;
    const InterfaceFields zeroBandwidth{.number = number,
                                        .interfaceClass = audioClass,
                                        .interfaceSubClass = audioStreamingSubClass,
                                        .interfaceProtocol = version2Protocol};
    description.interfaces.push_back(zeroBandwidth);
    for (size_t index = 0; index < formats.size(); ++index) {
      const AudioFormat& format = formats[index];
      // Starts from a copy of setting 0 so that number and class codes agree across all settings.
      // Format index 0 becomes alternate setting 1.
      InterfaceFields setting = zeroBandwidth;
      setting.alternateSetting = static_cast<uint8_t>(index + 1);
      Bytes general{16, csInterface, asGeneralSubtype, terminal, 0x00, formatTypeI};
      put32(general, 0x00000001);  // bmFormats: PCM
      general.push_back(format.channels);
      put32(general, channelConfig(format.channels));
      general.push_back(0);  // iChannelNames
      const Bytes type{6, csInterface, formatTypeSubtype, formatTypeI, format.subslotSize, format.bitResolution};
      setting.extra = general;
      setting.extra.insert(setting.extra.end(), type.begin(), type.end());
      const Bytes endpointGeneral{8, csEndpoint, epGeneralSubtype, 0x00, 0x00, 0x00, 0x00, 0x00};
      setting.endpoints = {EndpointFields{.address = endpoint,
                                          .attributes = static_cast<uint8_t>(0x01 | sync),
                                          .maxPacketSize = packetSize(maxRate, format),
                                          .interval = 1,
                                          .extra = endpointGeneral}};
      description.interfaces.push_back(std::move(setting));
    }
  };
  // Playback has to come before capture, because the shared counter gives out the interface
  // numbers in call order.
  stream(o.playbackFormats, AudioEntity::playbackStreamingInput, o.playbackEndpoint, 0x08);  // adaptive
  stream(o.captureFormats, AudioEntity::captureStreamingOutput, o.captureEndpoint, 0x04);    // asynchronous
  return description;
}

}  // namespace SimBus::Usb
