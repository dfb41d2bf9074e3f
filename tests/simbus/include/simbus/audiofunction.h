// The USB Audio Class 2.0 function of the maker's audio interfaces on the
// simulated bus: its descriptors (an interface association, the
// audio-control interface with clock sources, an optional clock selector and
// terminals, and an audio-streaming interface for each direction with a zero
// bandwidth setting 0 and one setting a format) and its class requests to
// the audio-control interface (CUR and RANGE of the clocks' controls), and
// the interrupt data messages of USB Audio Class 2.0 on the audio-control
// interface's interrupt endpoint: a control's value changed on an entity,
// when a test says so or when a host's SET CUR changed it.
//
// The function is shared by the devices that carry it (the audio device and
// the DFU device's application) and by the test that programs it; every
// member is thread-safe.
#pragma once

#include <mutex>
#include <string>

#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"

namespace SimBus::Usb {

// bRequest of the class requests.
namespace AudioRequest {
constexpr uint8_t cur = 0x01;
constexpr uint8_t range = 0x02;
}  // namespace AudioRequest

// bAttribute of an interrupt data message: what changed about the control.
namespace AudioInterrupt {
constexpr uint8_t cur = 0x01;
constexpr uint8_t range = 0x02;
constexpr uint8_t mem = 0x03;
}  // namespace AudioInterrupt

// Control selectors (the high byte of wValue).
namespace AudioControl {
constexpr uint8_t samplingFrequency = 0x01;  // clock source: 4 bytes
constexpr uint8_t clockValid = 0x02;         // clock source: 1 byte, read-only
constexpr uint8_t clockSelector = 0x01;      // clock selector: 1 byte, the input pin from 1
}  // namespace AudioControl

struct AudioClockSource {
  uint8_t id = 0x10;
  std::u16string name = u"Internal";  // iClockSource
  // An internal clock is programmable at the rates of the function; an
  // external one runs at the rate it receives (its first rate), which the
  // host only reads.
  bool internal = true;
  std::vector<uint32_t> rates{};  // empty: the function's sample rates
};

// One alternate setting of an audio-streaming interface (PCM, type I).
struct AudioFormat {
  uint8_t channels = 2;
  uint8_t subslotSize = 3;  // bytes a sample takes
  uint8_t bitResolution = 24;
};

struct AudioFunctionOptions {
  std::vector<uint32_t> sampleRates{44100, 48000, 88200, 96000};
  // Two or more sources sit behind a clock selector, which starts on the first.
  std::vector<AudioClockSource> clockSources{AudioClockSource{}};
  uint8_t clockSelectorId = 0x20;
  std::u16string clockSelectorName = u"Clock Selector";
  // Alternate settings 1..n of each streaming interface; empty: no such interface.
  std::vector<AudioFormat> playbackFormats{AudioFormat{}};
  std::vector<AudioFormat> captureFormats{AudioFormat{}};
  uint8_t playbackEndpoint = 0x01;  // isochronous OUT, adaptive
  uint8_t captureEndpoint = 0x82;   // isochronous IN, asynchronous
  // The audio-control interface's number; the streaming interfaces follow it.
  uint8_t firstInterface = 0;
  // The audio-control interface's interrupt IN endpoint (0: none), its
  // bInterval, and whether a host's SET CUR that changes a value is
  // announced on it as a change from the device's side is.
  uint8_t interruptEndpoint = 0x83;
  uint8_t interruptInterval = 4;
  bool interruptOnHostChange = true;
  // The names' string descriptors take indices from here on.
  uint8_t firstStringIndex = 4;
};

// Entity ids of the terminals (the clocks' are in the options).
namespace AudioEntity {
constexpr uint8_t playbackStreamingInput = 0x01;  // USB streaming into the function
constexpr uint8_t playbackOutput = 0x02;          // the line outputs
constexpr uint8_t captureInput = 0x03;            // the line inputs
constexpr uint8_t captureStreamingOutput = 0x04;  // USB streaming to the host
}  // namespace AudioEntity

struct AudioFunctionDescription {
  std::vector<InterfaceFields> interfaces;  // in order; the first carries the association ahead of it
  std::map<uint8_t, std::u16string> strings;
};

class AudioFunction {
 public:
  // What the function answered, or a SET_INTERFACE on one of its streaming
  // interfaces (recorded with the standard request's setup: 0x01, 0x0B,
  // wValue the setting, wIndex the interface).
  struct Request {
    Clock::time_point at;
    Setup setup;
    Bytes dataOut;
    Bytes reply;  // IN: what the function answered (before a truncation fault and the cut to wLength)
    bool stalled = false;
  };
  struct Fault {
    enum class Action { stall, truncate };
    uint8_t request = AudioRequest::cur;
    uint8_t control = AudioControl::samplingFrequency;
    uint8_t entity = 0x10;
    std::optional<bool> in{};  // nullopt: GET and SET
    Action action = Action::stall;
    size_t length = 0;  // truncate: the reply keeps this many bytes
    int times = -1;     // matching requests it takes; -1: every one
  };

  explicit AudioFunction(AudioFunctionOptions options);
  AudioFunction() : AudioFunction(AudioFunctionOptions{}) {}

  const AudioFunctionOptions& options() const { return options_; }
  AudioFunctionDescription describe() const;
  uint8_t controlInterface() const { return options_.firstInterface; }
  std::optional<uint8_t> playbackInterface() const;
  std::optional<uint8_t> captureInterface() const;

  // A class request to the audio-control interface (CUR or RANGE), answered
  // as the function does; nullopt: not one of those. A SET CUR that changes
  // a value is announced on the interrupt endpoint through `device` (the
  // carrier's context, under the bus lock), when given.
  std::optional<ControlReply> control(const Setup& setup, const Bytes& dataOut, DeviceContext* device = nullptr);
  void alternateSettingSelected(uint8_t interfaceNumber, uint8_t alternateSetting);
  // Power-on values: every clock at its first rate, the selector on its
  // first input. Faults and the record stay.
  void restart();

  // State and faults, programmable at any time.
  uint32_t sampleRate(uint8_t clockId) const;  // 0: no such clock
  uint8_t selectedClock() const;               // the clock source id the selector (or the only source) gives
  void setClockValid(uint8_t clockId, bool valid);
  void addFault(Fault fault);
  void clearFaults();

  // Interrupt data messages (6 bytes: bInfo 0, bAttribute, wValue = control
  // selector and channel, wIndex = entity and the audio-control interface).
  Bytes interruptMessage(uint8_t entity, uint8_t control, uint8_t channel = 0,
                         uint8_t attribute = AudioInterrupt::cur) const;
  // Queues that message on the interrupt endpoint of `device`, the plugged
  // device carrying this function, as one packet of wMaxPacketSize (6) with
  // no zero-length packet after it (so a host reads 6 bytes a transfer); false, and nothing sent, without an
  // interrupt endpoint. The entity need not be one the descriptors name.
  // Never called from inside a device behaviour (it takes the bus lock).
  bool notifyControlChanged(UsbDevice device, uint8_t entity, uint8_t control, uint8_t channel = 0,
                            uint8_t attribute = AudioInterrupt::cur, int delayMs = 0);
  // The clock's rate changes on the device's side (an external clock that
  // now runs at another rate): its CUR answers `rate` from now on and the
  // change is announced. False for an unknown clock or no endpoint.
  bool changeSampleRate(UsbDevice device, uint8_t clockId, uint32_t rate);
  // Every message sent, in order, whoever caused it.
  std::vector<Bytes> interruptsSent() const;

  std::vector<Request> requests() const;
  void clearRequests();

 private:
  struct Answer {
    bool stall = true;
    Bytes data;
  };
  // changed: the entity and control whose value a SET CUR changed.
  Answer answer(const Setup& setup, const Bytes& dataOut, std::optional<std::pair<uint8_t, uint8_t>>& changed);
  Bytes interruptMessageLocked(uint8_t entity, uint8_t control, uint8_t channel, uint8_t attribute) const;
  const AudioClockSource* clock(uint8_t id) const;
  std::vector<uint32_t> ratesOf(const AudioClockSource& source) const;
  bool hasSelector() const { return options_.clockSources.size() > 1; }

  const AudioFunctionOptions options_;
  mutable std::mutex mutex_;
  std::map<uint8_t, uint32_t> rates_;
  std::map<uint8_t, bool> valid_;
  uint8_t selectorPin_ = 1;
  std::vector<Fault> faults_;
  std::vector<Request> requests_;
  std::vector<Bytes> interrupts_;
};

}  // namespace SimBus::Usb
