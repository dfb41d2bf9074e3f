/*
 * Turns the bytes a USB Audio Class 2 device sends into records the driver can query.
 * parseAudioFunction walks a configuration once: clock and terminal entities go straight into the
 * caller's AudioFunction, while stream settings wait in a local list until the walk ends, because
 * their direction and membership may depend on other descriptors. The lookups of AudioFunction
 * then search the filled lists, and noticeKindsOf uses them to classify the messages that
 * parseInterruptMessages has cut out of a packet. Sample-rate blocks are parsed independently of
 * all this. Results live only in the caller's objects.
 */
#include "audioclassdescriptors.h"

#include <usbaudio/driverrecords.h>

#include <algorithm>
#include <span>

#include <usbkit/descriptors.h>

namespace usbaudio {

namespace {

namespace usb = usbkit::descriptor;

constexpr uint8_t kClassInterface = 0x24;  // CS_INTERFACE

constexpr uint8_t kAudioClass = 0x01;
constexpr uint8_t kAudioControl = 0x01;
constexpr uint8_t kAudioStreaming = 0x02;
constexpr uint8_t kClassVersion2 = 0x20;  // bInterfaceProtocol IP_VERSION_02_00

// Audio-control interface descriptor subtypes.
constexpr uint8_t kInputTerminal = 0x02;
constexpr uint8_t kOutputTerminal = 0x03;
constexpr uint8_t kClockSource = 0x0A;
constexpr uint8_t kClockSelector = 0x0B;
constexpr uint8_t kClockMultiplier = 0x0C;
// Audio-streaming interface descriptor subtypes.
constexpr uint8_t kStreamGeneral = 0x01;
constexpr uint8_t kFormatType = 0x02;
constexpr uint8_t kFormatTypeI = 0x01;

// The terminal type of a USB stream, as opposed to a microphone or speaker. rootClock looks for it
// because that terminal's clock drives the streams.
constexpr uint16_t kUsbStreamingTerminal = 0x0101;

// A range with more steps than this is continuous in all but name; the
// rates a host would ever ask of it are the usual ones.
constexpr uint64_t kMostSteppedRates = 64;
constexpr uint32_t kUsualRates[] = {8000,  11025, 16000,  22050,  32000,  44100,  48000,  64000,
                                    88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};

// Reads little-endian and byte by byte, so the address need not be aligned. The caller must have
// checked that two bytes are there.
uint16_t word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t doubleWord(const uint8_t* bytes) {
  // Each byte is widened before the shift; as a signed int, a top byte of 0x80 or more would not
  // fit when shifted by 24.
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// One alternate setting of a streaming interface while its descriptors are read.
struct PendingSetting {
  StreamFormat format;
  bool general = false;
  bool typeI = false;
  uint8_t terminalLink = 0;
  // Empty means that no data endpoint was seen, which is different from false, an endpoint that
  // carries data from the host.
  std::optional<bool> endpointIn;
};

struct Walk {
  uint8_t controlInterface = 0;
  bool controlFound = false;
  // Only the association that contains the control interface is kept. Without one, streaming
  // interfaces of any number count as part of the function.
  std::optional<std::pair<uint8_t, uint8_t>> association;  // first interface, count
  std::vector<PendingSetting> settings;
};

bool inFunction(const Walk& walk, uint8_t interfaceNumber) {
  if (!walk.association) {
    return true;
  }
  // The sum is made in unsigned int, so it does not wrap at 256. First 2 and count 3 accept
  // interfaces 2, 3 and 4.
  const unsigned first = walk.association->first;
  return interfaceNumber >= first && interfaceNumber < first + walk.association->second;
}

}  // namespace

// The pointer leads into the vector and is good only until that vector changes. An unknown id
// gives null; of duplicate ids the first wins. The two lookups below work alike.
const ClockSourceEntity* AudioFunction::clockSource(uint8_t id) const {
  for (const ClockSourceEntity& entity : clockSources) {
    if (entity.id == id) {
      return &entity;
    }
  }
  return nullptr;
}

const ClockSelectorEntity* AudioFunction::clockSelector(uint8_t id) const {
  for (const ClockSelectorEntity& entity : clockSelectors) {
    if (entity.id == id) {
      return &entity;
    }
  }
  return nullptr;
}

const ClockMultiplierEntity* AudioFunction::clockMultiplier(uint8_t id) const {
  for (const ClockMultiplierEntity& entity : clockMultipliers) {
    if (entity.id == id) {
      return &entity;
    }
  }
  return nullptr;
}

// Prefers the clock of a USB streaming terminal, then the first selector, then the first source; 0
// means no clock at all. The id may name a source, a selector or a multiplier, so the caller has
// to look it up in each list.
uint8_t AudioFunction::rootClock() const {
  for (const TerminalEntity& terminal : terminals) {
    if (terminal.type == kUsbStreamingTerminal && terminal.clock != 0) {
      return terminal.clock;
    }
  }
  if (!clockSelectors.empty()) {
    return clockSelectors.front().id;
  }
  return clockSources.empty() ? 0 : clockSources.front().id;
}

std::vector<StreamFormat> AudioFunction::formatsOf(bool isInput) const {
  std::vector<StreamFormat> chosen;
  for (const StreamFormat& format : formats) {
    if (format.isInput == isInput) {
      chosen.push_back(format);
    }
  }
  return chosen;
}

// The result is reset first and filled during the walk, so after a failure it may hold part of a
// function. Use it only on success.
TUsbAudioStatus parseAudioFunction(const uint8_t* data, size_t size, uint8_t controlInterface,
                                   AudioFunction* function) {
  if (function == nullptr || (data == nullptr && size > 0)) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  *function = AudioFunction{};
  function->controlInterface = controlInterface;
  // The size is tested first, so the bytes are read only if they exist; this is also where null
  // data of size zero ends.
  if (size < usb::kConfigurationSize || data[0] < usb::kConfigurationSize || data[1] != usb::kTypeConfiguration) {
    return TUSBAUDIO_STATUS_FAILED;
  }
  // A block shorter than the configuration says it is was cut off.
  const size_t total = word(data + usb::kTotalLength);
  // The second test keeps total - data[0] below from wrapping around. Bytes beyond the total are
  // ignored.
  if (total > size || total < data[0]) {
    return TUSBAUDIO_STATUS_FAILED;
  }

  Walk walk;
  walk.controlInterface = controlInterface;
  // Where the descriptors now being read belong.
  enum class Place { kOther, kControl, kStreaming } place = Place::kOther;
  // Non-null exactly while place is kStreaming, which the streaming branches below rely on.
  PendingSetting* setting = nullptr;

  // The descriptors after the configuration's own.
  usb::Walker walker(std::span<const uint8_t>(data + data[0], total - data[0]));
  while (std::optional<usb::Descriptor> descriptor = walker.next()) {
    const uint8_t* d = descriptor->bytes.data();
    // bLength: a byte, as the device sent it.
    const uint8_t length = static_cast<uint8_t>(descriptor->bytes.size());
    const uint8_t type = descriptor->type;

    if (type == usb::kTypeInterfaceAssociation) {
      if (length < usb::kInterfaceAssociationSize) {
        return TUSBAUDIO_STATUS_FAILED;
      }
      const uint8_t first = d[usb::kFirstInterface];
      const uint8_t count = d[usb::kInterfaceCount];
      if (d[usb::kFunctionClass] == kAudioClass && controlInterface >= first &&
          controlInterface < unsigned{first} + count) {
        walk.association = std::make_pair(first, count);
      }
      continue;
    }
    if (type == usb::kTypeInterface) {
      if (length < usb::kInterfaceSize) {
        return TUSBAUDIO_STATUS_FAILED;
      }
      // Any interface descriptor ends the one before it, so descriptors under a foreign interface
      // are not credited to the last audio one.
      place = Place::kOther;
      setting = nullptr;
      const uint8_t number = d[usb::kInterfaceNumber];
      const uint8_t alternate = d[usb::kAlternateSetting];
      if (d[usb::kInterfaceClass] != kAudioClass) {
        continue;
      }
      const uint8_t subclass = d[usb::kInterfaceSubClass];
      const uint8_t protocol = d[usb::kInterfaceProtocol];
      if (subclass == kAudioControl && number == controlInterface) {
        if (protocol != kClassVersion2) {
          return TUSBAUDIO_STATUS_NOT_SUPPORTED;
        }
        walk.controlFound = true;
        place = Place::kControl;
      } else if (subclass == kAudioStreaming && alternate != 0 && protocol == kClassVersion2) {
        // Alternate setting 0 of a streaming interface carries no stream.
        place = Place::kStreaming;
        walk.settings.emplace_back();
        // Taken anew after each append, because growing the vector may move its elements.
        setting = &walk.settings.back();
        setting->format.interfaceNumber = number;
        setting->format.alternateSetting = alternate;
      }
      continue;
    }

    // Three bytes are needed to read the subtype in d[2]; a shorter class descriptor is skipped,
    // not treated as an error.
    if (place == Place::kControl && type == kClassInterface && length >= 3) {
      switch (d[2]) {
        case kInputTerminal:
          if (length < 17) return TUSBAUDIO_STATUS_FAILED;
          function->terminals.push_back({d[3], true, word(d + 4), d[7]});
          break;
        case kOutputTerminal:
          if (length < 12) return TUSBAUDIO_STATUS_FAILED;
          // The clock id is at byte 8 here and at byte 7 in an input terminal, because an output
          // terminal has the id of its source in between.
          function->terminals.push_back({d[3], false, word(d + 4), d[8]});
          break;
        case kClockSource:
          if (length < 8) return TUSBAUDIO_STATUS_FAILED;
          function->clockSources.push_back({d[3], d[4], d[5], d[7]});
          break;
        case kClockSelector: {
          // The first test makes d[4], the number of inputs, readable; the second covers the list
          // itself. With two inputs the length must be at least 9: inputs at 5 and 6, controls at
          // 7.
          if (length < 7 || length < 7 + d[4]) return TUSBAUDIO_STATUS_FAILED;
          ClockSelectorEntity selector;
          selector.id = d[3];
          selector.inputs.assign(d + 5, d + 5 + d[4]);
          selector.controls = d[5 + d[4]];
          function->clockSelectors.push_back(std::move(selector));
          break;
        }
        case kClockMultiplier:
          if (length < 7) return TUSBAUDIO_STATUS_FAILED;
          function->clockMultipliers.push_back({d[3], d[4]});
          break;
        default:
          break;
      }
    } else if (place == Place::kStreaming && type == kClassInterface && length >= 3) {
      if (d[2] == kStreamGeneral) {
        if (length < 16) return TUSBAUDIO_STATUS_FAILED;
        setting->general = true;
        setting->terminalLink = d[3];
        setting->format.channels = d[10];
      } else if (d[2] == kFormatType) {
        if (length < 4) return TUSBAUDIO_STATUS_FAILED;
        if (d[3] == kFormatTypeI) {
          if (length < 6) return TUSBAUDIO_STATUS_FAILED;
          setting->typeI = true;
          setting->format.subslotSize = d[4];
          setting->format.bitResolution = d[5];
        }
      }
    } else if (place == Place::kControl && type == usb::kTypeEndpoint) {
      if (length < usb::kEndpointSize) return TUSBAUDIO_STATUS_FAILED;
      const uint8_t address = d[usb::kEndpointAddress];
      const bool interruptIn = (d[usb::kAttributes] & usb::kTransferTypeMask) == usb::kTransferTypeInterrupt &&
                               (address & usb::kEndpointDirectionIn) != 0;
      // The first interrupt endpoint towards the host wins. Zero can stand for none, since such an
      // address has its direction bit set.
      if (interruptIn && function->interruptEndpoint == 0) {
        function->interruptEndpoint = address;
        function->interruptPacketSize = word(d + usb::kMaxPacketSize);
      }
    } else if (place == Place::kStreaming && type == usb::kTypeEndpoint) {
      if (length < usb::kEndpointSize) return TUSBAUDIO_STATUS_FAILED;
      const uint8_t attributes = d[usb::kAttributes];
      const bool isochronous = (attributes & usb::kTransferTypeMask) == usb::kTransferTypeIsochronous;
      const bool feedback = ((attributes >> 4) & 0x03) == 0x01;
      // A feedback endpoint runs against its stream and would give the wrong direction. Attributes
      // 0x05 are asynchronous data and count; 0x11 is feedback and does not.
      if (isochronous && !feedback && !setting->endpointIn) {
        setting->endpointIn = (d[usb::kEndpointAddress] & usb::kEndpointDirectionIn) != 0;
      }
    }
  }
  // The loop ends the same way at the end of the data and at a broken descriptor; only this test
  // tells them apart.
  if (walker.damage() != usb::Walker::Damage::kNone) {
    return TUSBAUDIO_STATUS_FAILED;
  }

  if (!walk.controlFound) {
    return TUSBAUDIO_STATUS_NOT_SUPPORTED;
  }
  for (const PendingSetting& pending : walk.settings) {
    if (!pending.general || !pending.typeI || !inFunction(walk, pending.format.interfaceNumber)) {
      continue;
    }
    StreamFormat format = pending.format;
    if (pending.endpointIn) {
      format.isInput = *pending.endpointIn;
    } else {
      // Without a data endpoint the linked terminal tells the direction: a
      // stream into the function's input terminal comes from the host.
      const TerminalEntity* linked = nullptr;
      for (const TerminalEntity& terminal : function->terminals) {
        if (terminal.id == pending.terminalLink) {
          linked = &terminal;
          break;
        }
      }
      if (linked == nullptr) {
        continue;
      }
      format.isInput = !linked->isInputTerminal;
    }
    function->formats.push_back(format);
  }
  return TUSBAUDIO_STATUS_SUCCESS;
}

TUsbAudioStatus parseSampleRateRanges(const uint8_t* data, size_t size, std::vector<uint32_t>* rates) {
  if (rates == nullptr || (data == nullptr && size > 0)) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  rates->clear();
  if (size < 2) {
    return TUSBAUDIO_STATUS_FAILED;
  }
  const size_t ranges = word(data);
  // Each range has 12 bytes behind the two-byte count, so two ranges need 26 bytes. The check
  // above keeps size - 2 from wrapping.
  if (size - 2 < ranges * 12) {
    return TUSBAUDIO_STATUS_FAILED;
  }
  for (size_t range = 0; range < ranges; ++range) {
    const uint8_t* r = data + 2 + range * 12;
    // Held in 64 bits so that adding the step near the top of the 32-bit range cannot wrap and
    // loop forever.
    const uint64_t lowest = doubleWord(r);
    const uint64_t highest = doubleWord(r + 4);
    const uint64_t step = doubleWord(r + 8);
    if (lowest > highest) {
      continue;
    }
    // A zero step must not reach the division below; such a range yields its lowest rate only.
    if (step == 0 || lowest == highest) {
      rates->push_back(static_cast<uint32_t>(lowest));
      continue;
    }
    // 44100 to 48000 in steps of 3900 has two rates and is listed in full. 8000 to 192000 in steps
    // of 1 has 184001, so only the usual rates inside it that fall on a step are taken, here
    // twelve.
    if ((highest - lowest) / step + 1 > kMostSteppedRates) {
      for (uint32_t usual : kUsualRates) {
        if (usual >= lowest && usual <= highest && (usual - lowest) % step == 0) {
          rates->push_back(usual);
        }
      }
      continue;
    }
    for (uint64_t rate = lowest; rate <= highest; rate += step) {
      rates->push_back(static_cast<uint32_t>(rate));
    }
  }
  // Ranges may overlap or come unordered, and unique removes only equal neighbours, so the sort
  // has to come first.
  std::sort(rates->begin(), rates->end());
  rates->erase(std::unique(rates->begin(), rates->end()), rates->end());
  return TUSBAUDIO_STATUS_SUCCESS;
}

std::vector<InterruptMessage> parseInterruptMessages(const uint8_t* data, size_t size) {
  std::vector<InterruptMessage> messages;
  if (data == nullptr) {
    return messages;
  }
  // The offset never passes size, so the unsigned difference cannot wrap. A tail shorter than one
  // message is dropped.
  for (size_t offset = 0; size - offset >= InterruptMessage::kSize; offset += InterruptMessage::kSize) {
    const uint8_t* m = data + offset;
    messages.push_back({m[0], m[1], m[2], m[3], m[4], m[5]});
  }
  return messages;
}

namespace {
constexpr uint8_t kSamplingFrequencyControlSelector = 0x01;  // of a clock source
constexpr uint8_t kClockSelectorControlSelector = 0x01;      // of a clock selector
}  // namespace

std::vector<uint32_t> noticeKindsOf(const AudioFunction& function, const InterruptMessage& message) {
  if ((message.info & InterruptMessage::kVendorSpecific) != 0 ||
      (message.attribute != InterruptMessage::kCur && message.attribute != InterruptMessage::kRange)) {
    return {};
  }
  if ((message.info & InterruptMessage::kFromEndpoint) == 0) {
    if (message.interfaceOrEndpoint != function.controlInterface) {
      return {};
    }
    if (function.clockSource(message.entity) != nullptr && message.control == kSamplingFrequencyControlSelector) {
      // A new current value means the rate itself changed; a changed range only alters what can be
      // chosen.
      return {message.attribute == InterruptMessage::kCur ? kDriverNotifySampleRate : kDriverNotifyParameters};
    }
    if (function.clockSelector(message.entity) != nullptr && message.control == kClockSelectorControlSelector) {
      // Another selector input can bring a different clock with a different rate, so both kinds
      // are reported.
      return {kDriverNotifyParameters, kDriverNotifySampleRate};
    }
  }
  // Reached by endpoint messages and by entities or controls not singled out above, which report a
  // general change of state.
  return {kDriverNotifyState};
}

}  // namespace usbaudio
