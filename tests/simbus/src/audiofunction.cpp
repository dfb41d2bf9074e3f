// The audio function's class requests: CUR and RANGE of the clock sources'
// sampling-frequency and validity controls and CUR of the clock selector,
// addressed as USB Audio Class 2.0 has it (wValue control selector and
// channel, wIndex entity and interface).
#include "simbus/audiofunction.h"

#include <algorithm>

namespace SimBus::Usb {

namespace {

// Class requests addressed to an interface; the two values differ in the top bit, which is set
// when data flows to the host.
constexpr uint8_t classOut = 0x21;
constexpr uint8_t classIn = 0xA1;

Bytes le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

}  // namespace

// Every clock starts out valid. restart() leaves validity alone, so this is set here once and
// changes later only through setClockValid().
AudioFunction::AudioFunction(AudioFunctionOptions options) : options_(std::move(options)) {
  for (const AudioClockSource& source : options_.clockSources)
    valid_[source.id] = true;
  restart();
}

std::optional<uint8_t> AudioFunction::playbackInterface() const {
  if (options_.playbackFormats.empty())
    return std::nullopt;
  return static_cast<uint8_t>(options_.firstInterface + 1);
}

std::optional<uint8_t> AudioFunction::captureInterface() const {
  if (options_.captureFormats.empty())
    return std::nullopt;
  // Playback, if present, takes the first number after the control interface and pushes capture up
  // by one. With firstInterface 2, capture is 4 beside playback and 3 alone. This must agree with
  // the numbering in describe().
  return static_cast<uint8_t>(options_.firstInterface + 1 + (options_.playbackFormats.empty() ? 0 : 1));
}

// Puts each clock back to its first listed rate, or 0 without any, and the selector to pin 1.
// Validity, queued faults and the recorded requests and interrupts survive.
void AudioFunction::restart() {
  std::lock_guard lock(mutex_);
  rates_.clear();
  for (const AudioClockSource& source : options_.clockSources) {
    const std::vector<uint32_t> rates = ratesOf(source);
    rates_[source.id] = rates.empty() ? 0 : rates.front();
  }
  selectorPin_ = 1;
}

// A source without rates of its own falls back to the function's common list. describe(),
// restart() and answer() all ask here, so they agree on what a clock supports.
std::vector<uint32_t> AudioFunction::ratesOf(const AudioClockSource& source) const {
  return source.rates.empty() ? options_.sampleRates : source.rates;
}

const AudioClockSource* AudioFunction::clock(uint8_t id) const {
  for (const AudioClockSource& source : options_.clockSources)
    if (source.id == id)
      return &source;
  return nullptr;
}

// Returns nullopt for a request that is not addressed to this function's control interface as a
// CUR or RANGE class request, which keeps it apart from a stall. Requests turned away like this
// are neither recorded nor counted against a fault.
std::optional<ControlReply> AudioFunction::control(const Setup& setup, const Bytes& dataOut, DeviceContext* device) {
  if (setup.requestType != classOut && setup.requestType != classIn)
    return std::nullopt;
  if (setup.request != AudioRequest::cur && setup.request != AudioRequest::range)
    return std::nullopt;
  // The low byte of wIndex is the interface and the high byte the entity, so 0x0A02 means entity
  // 0x0A on interface 2.
  if ((setup.index & 0xFF) != options_.firstInterface)
    return std::nullopt;
  std::lock_guard lock(mutex_);
  const uint8_t entity = static_cast<uint8_t>(setup.index >> 8);
  const uint8_t control = static_cast<uint8_t>(setup.value >> 8);
  std::optional<Fault> fault;
  // The first matching fault wins, in the order added. One with times 0 is used up and passed
  // over; a fault without a direction matches both GET and SET.
  for (Fault& candidate : faults_) {
    if (candidate.times == 0 || candidate.request != setup.request || candidate.control != control ||
        candidate.entity != entity || (candidate.in && *candidate.in != setup.in()))
      continue;
    // A positive count goes down with each use, while a negative one stays as it is and so applies
    // without end.
    if (candidate.times > 0)
      --candidate.times;
    fault = candidate;
    break;
  }
  Request record{Clock::now(), setup, dataOut, {}, false};
  // A stalled request never reaches the controls, so a SET changes nothing.
  std::optional<std::pair<uint8_t, uint8_t>> changed;
  Answer reply = fault && fault->action == Fault::Action::stall ? Answer{true, {}} : answer(setup, dataOut, changed);
  // Only a SET that really altered a value fills changed, so writing the current value again sends
  // no interrupt message.
  if (changed && device != nullptr && options_.interruptEndpoint != 0 && options_.interruptOnHostChange) {
    Bytes message = interruptMessageLocked(changed->first, changed->second, 0, AudioInterrupt::cur);
    interrupts_.push_back(message);
    device->send(options_.interruptEndpoint, message, 0, false);
  }
  // The record takes the full answer before a truncate fault shortens the data that goes to the
  // host.
  record.reply = reply.data;
  if (fault && fault->action == Fault::Action::truncate && reply.data.size() > fault->length)
    reply.data.resize(fault->length);
  record.stalled = reply.stall;
  requests_.push_back(std::move(record));
  return reply.stall ? ControlReply::stall() : ControlReply::ok(std::move(reply.data));
}

// Requests the function has no such control for, a channel other than the
// master (0), a SET with the wrong data length or a value out of range stall.
AudioFunction::Answer AudioFunction::answer(const Setup& setup, const Bytes& dataOut,
                                            std::optional<std::pair<uint8_t, uint8_t>>& changed) {
  const uint8_t entity = static_cast<uint8_t>(setup.index >> 8);
  const uint8_t control = static_cast<uint8_t>(setup.value >> 8);
  const bool get = setup.in();
  if ((setup.value & 0xFF) != 0)
    return {};
  if (hasSelector() && entity == options_.clockSelectorId) {
    if (control != AudioControl::clockSelector || setup.request != AudioRequest::cur)
      return {};
    if (get)
      return {false, {selectorPin_}};
    // Pins count from 1 up to the number of sources; 0 is no pin. selectedClock() relies on this
    // range when it subtracts 1 to get an index.
    if (dataOut.size() != 1 || dataOut[0] < 1 || dataOut[0] > options_.clockSources.size())
      return {};
    if (selectorPin_ != dataOut[0])
      changed = std::make_pair(entity, control);
    selectorPin_ = dataOut[0];
    return {false, {}};
  }
  const AudioClockSource* source = clock(entity);
  if (!source)
    return {};
  if (control == AudioControl::samplingFrequency) {
    const std::vector<uint32_t> rates = ratesOf(*source);
    if (setup.request == AudioRequest::range) {
      if (!get)
        return {};
      // wNumSubRanges, then dMIN, dMAX, dRES of each: one discrete rate each.
      Bytes range{static_cast<uint8_t>(rates.size() & 0xFF), static_cast<uint8_t>(rates.size() >> 8)};
      for (uint32_t rate : rates)
        for (const Bytes& field : {le32(rate), le32(rate), le32(0)})
          range.insert(range.end(), field.begin(), field.end());
      return {false, range};
    }
    if (get)
      return {false, le32(rates_[source->id])};
    // The rate of an external clock is read-only, as its descriptor says, and a rate is exactly
    // four bytes.
    if (!source->internal || dataOut.size() != 4)
      return {};
    // Little-endian: 80 BB 00 00 gives 0x0000BB80, which is 48000. The top byte is widened to
    // unsigned before its shift, since shifting it by 24 as an int could reach the sign bit.
    const uint32_t rate = static_cast<uint32_t>(dataOut[0] | (dataOut[1] << 8) | (dataOut[2] << 16)) |
                          (static_cast<uint32_t>(dataOut[3]) << 24);
    if (std::find(rates.begin(), rates.end(), rate) == rates.end())
      return {};
    if (rates_[source->id] != rate)
      changed = std::make_pair(entity, control);
    rates_[source->id] = rate;
    return {false, {}};
  }
  if (control == AudioControl::clockValid && setup.request == AudioRequest::cur && get)
    return {false, {static_cast<uint8_t>(valid_[source->id] ? 1 : 0)}};
  return {};
}

// Records a choice of streaming setting among the class requests, so that requests() shows both in
// the order they came. An absent interface is nullopt, which equals no number, so it cannot match
// by accident.
void AudioFunction::alternateSettingSelected(uint8_t interfaceNumber, uint8_t alternateSetting) {
  if (interfaceNumber != playbackInterface() && interfaceNumber != captureInterface())
    return;
  std::lock_guard lock(mutex_);
  // Rebuilt as the standard SET_INTERFACE request, with the setting in wValue and the interface in
  // wIndex.
  requests_.push_back(Request{Clock::now(), Setup{0x01, 0x0B, alternateSetting, interfaceNumber, 0}, {}, {}, false});
}

// Gives 0 for an unknown clock, the same value as for a clock without any rates.
uint32_t AudioFunction::sampleRate(uint8_t clockId) const {
  std::lock_guard lock(mutex_);
  auto found = rates_.find(clockId);
  return found == rates_.end() ? 0 : found->second;
}

uint8_t AudioFunction::selectedClock() const {
  std::lock_guard lock(mutex_);
  if (options_.clockSources.empty())
    return 0;
  // Without a selector the first source is the clock; with one, pin 2 leads to index 1.
  return options_.clockSources.at(hasSelector() ? selectorPin_ - 1 : 0).id;
}

// Changes what a later validity GET answers and sends no message; a test that wants the host told
// calls notifyControlChanged() as well.
void AudioFunction::setClockValid(uint8_t clockId, bool valid) {
  std::lock_guard lock(mutex_);
  valid_[clockId] = valid;
}

void AudioFunction::addFault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void AudioFunction::clearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

Bytes AudioFunction::interruptMessage(uint8_t entity, uint8_t control, uint8_t channel, uint8_t attribute) const {
  return interruptMessageLocked(entity, control, channel, attribute);
}

// bInfo 0: a class-specific message from an interface (not an endpoint).
Bytes AudioFunction::interruptMessageLocked(uint8_t entity, uint8_t control, uint8_t channel,
                                            uint8_t attribute) const {
  // Six bytes, matching the endpoint's packet size in describe(). Channel and control form wValue
  // and interface and entity form wIndex, each low byte first, just as in a control request.
  return {0x00, attribute, channel, control, options_.firstInterface, entity};
}

// Returns false and records nothing when the function has no interrupt endpoint. The message is
// logged before it is sent, and the lock is released in between.
bool AudioFunction::notifyControlChanged(UsbDevice device, uint8_t entity, uint8_t control, uint8_t channel,
                                         uint8_t attribute, int delayMs) {
  if (options_.interruptEndpoint == 0)
    return false;
  const Bytes message = interruptMessage(entity, control, channel, attribute);
  {
    std::lock_guard lock(mutex_);
    interrupts_.push_back(message);
  }
  // One packet of wMaxPacketSize, as on the wire: no zero-length packet follows.
  sendIn(device, options_.interruptEndpoint, message, delayMs, false);
  return true;
}

// Plays a change made on the device itself: the rate is stored without a check against the clock's
// list, and then the host is notified. Without an interrupt endpoint it is refused up front, so
// the rate stays as it was.
bool AudioFunction::changeSampleRate(UsbDevice device, uint8_t clockId, uint32_t rate) {
  const AudioClockSource* source = clock(clockId);
  if (source == nullptr || options_.interruptEndpoint == 0)
    return false;
  {
    // The lock ends with this block because notifyControlChanged() takes mutex_ itself.
    std::lock_guard lock(mutex_);
    rates_[clockId] = rate;
  }
  return notifyControlChanged(device, clockId, AudioControl::samplingFrequency);
}

// Holds messages from both sources, changes made by the host and notifications raised by the test.
// clearRequests() does not empty it.
std::vector<Bytes> AudioFunction::interruptsSent() const {
  std::lock_guard lock(mutex_);
  return interrupts_;
}

std::vector<AudioFunction::Request> AudioFunction::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void AudioFunction::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace SimBus::Usb
