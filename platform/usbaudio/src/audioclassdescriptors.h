// What an audio interface of USB Audio Class 2 tells about itself in its
// configuration descriptor: the clock entities of its audio-control interface
// and the formats of its audio-streaming interfaces. The bytes come from the
// device, so every length is checked: a damaged block is a failed status,
// never a read outside it.
#pragma once

#include <usbaudio/tusbaudioapi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace usbaudio {

struct ClockSourceEntity {
  uint8_t id = 0;
  uint8_t attributes = 0;
  uint8_t controls = 0;
  uint8_t nameIndex = 0;  // iClockSource
};

struct ClockSelectorEntity {
  uint8_t id = 0;
  std::vector<uint8_t> inputs;  // pin 1 first
  uint8_t controls = 0;
};

struct ClockMultiplierEntity {
  uint8_t id = 0;
  uint8_t source = 0;
};

struct TerminalEntity {
  uint8_t id = 0;
  bool isInputTerminal = false;
  uint16_t type = 0;
  uint8_t clock = 0;
};

// One alternate setting of an audio-streaming interface that carries PCM of
// format type I.
struct StreamFormat {
  uint8_t interfaceNumber = 0;
  uint8_t alternateSetting = 0;
  bool isInput = false;  // device to host
  uint8_t channels = 0;
  uint8_t subslotSize = 0;
  uint8_t bitResolution = 0;
};

struct AudioFunction {
  uint8_t controlInterface = 0;
  // The audio-control interface's interrupt IN endpoint, where the function
  // reports its own changes (0: it has none).
  uint8_t interruptEndpoint = 0;
  uint16_t interruptPacketSize = 0;
  std::vector<ClockSourceEntity> clockSources;
  std::vector<ClockSelectorEntity> clockSelectors;
  std::vector<ClockMultiplierEntity> clockMultipliers;
  std::vector<TerminalEntity> terminals;
  std::vector<StreamFormat> formats;  // in descriptor order

  const ClockSourceEntity* clockSource(uint8_t id) const;
  const ClockSelectorEntity* clockSelector(uint8_t id) const;
  const ClockMultiplierEntity* clockMultiplier(uint8_t id) const;
  // The clock entity the streaming terminals run on: the clock of the first
  // USB streaming terminal, else the first selector, else the first source;
  // 0 when the function has no clock entity.
  uint8_t rootClock() const;
  std::vector<StreamFormat> formatsOf(bool isInput) const;
};

// The audio function whose audio-control interface is controlInterface in a
// whole configuration descriptor. FAILED for a damaged or truncated block,
// NOT_SUPPORTED when that interface is no audio-control interface of class
// version 2.
TUsbAudioStatus parseAudioFunction(const uint8_t* data, size_t size, uint8_t controlInterface, AudioFunction* function);

// The sampling-frequency ranges of a RANGE reply (wNumSubRanges, then
// dMIN, dMAX, dRES per range) as a sorted list of rates without repeats. A
// range finer than any real clock steps is given by the usual rates within
// it. FAILED for a reply shorter than its count.
TUsbAudioStatus parseSampleRateRanges(const uint8_t* data, size_t size, std::vector<uint32_t>* rates);

// The audio class's interrupt data message: bInfo, bAttribute, wValue
// (channel, control selector), wIndex (interface or endpoint, entity).
struct InterruptMessage {
  static constexpr size_t kSize = 6;
  static constexpr uint8_t kVendorSpecific = 0x01;  // bInfo bit 0
  static constexpr uint8_t kFromEndpoint = 0x02;    // bInfo bit 1
  static constexpr uint8_t kCur = 0x01;
  static constexpr uint8_t kRange = 0x02;

  uint8_t info = 0;
  uint8_t attribute = kCur;
  uint8_t channel = 0;
  uint8_t control = 0;
  uint8_t interfaceOrEndpoint = 0;
  uint8_t entity = 0;

  std::array<uint8_t, kSize> bytes() const {
    return {info, attribute, channel, control, interfaceOrEndpoint, entity};
  }
};

// The notice kinds a message stands for on this function (none for one
// that carries nothing a client follows): a clock's rate (CUR) is a rate
// change; its offered rates (RANGE) or a clock selector's choice change the
// lists of settings (a selector's choice the rate too); anything else, a
// clock's validity or a unit's control, changes the device's state.
std::vector<uint32_t> noticeKindsOf(const AudioFunction& function, const InterruptMessage& message);

// The whole messages of an interrupt transfer, in order; a shorter tail is
// damaged and dropped.
std::vector<InterruptMessage> parseInterruptMessages(const uint8_t* data, size_t size);


}  // namespace usbaudio
