// The audio settings of a device of USB Audio Class 2: sample rates through
// the sampling-frequency control of its clock source, clock choice through
// its clock selectors, stream formats as the alternate settings of its
// streaming interfaces. Each call reads the configuration descriptor afresh,
// so a device that changed (firmware update, mode switch) is never served
// from an old picture of it.
#include <usbaudio/driverrecords.h>
#include <usbaudio/tusbaudioapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audioclassdescriptors.h"
#include "audiodevices.h"

namespace {

using usbaudio::AudioDevices;
using usbaudio::AudioFunction;
using usbaudio::OpenDevice;
using usbaudio::StreamFormat;
using usbaudio::withOpenDevice;

// Class requests and control selectors of the audio class.
constexpr uint8_t kCur = 0x01;
constexpr uint8_t kRange = 0x02;
constexpr uint8_t kSamplingFrequencyControl = 0x01;  // of a clock source
constexpr uint8_t kClockValidControl = 0x02;         // of a clock source
constexpr uint8_t kClockSelectorControl = 0x01;      // of a clock selector

constexpr uint32_t kRequestTimeoutMs = 1000;
constexpr uint32_t kMostConfigurationBytes = 0xFFFF;
// Selectors and multipliers chained deeper than this are a loop.
constexpr int kDeepestClockChain = 16;

struct Session {
  std::shared_ptr<OpenDevice> open;
  AudioFunction function;
};

TUsbAudioStatus openSession(TUsbAudioHandle handle, Session* session) {
  session->open = AudioDevices::instance().find(handle);
  if (!session->open) {
    return TUSBAUDIO_STATUS_INVALID_HANDLE;
  }
  const int32_t controlInterface = session->open->identity.interfaceNumber;
  if (controlInterface < 0 || controlInterface > 0xFF) {
    return TUSBAUDIO_STATUS_NOT_SUPPORTED;
  }
  std::vector<uint8_t> block(kMostConfigurationBytes);
  uint32_t length = 0;
  usbkit::Status status = session->open->device->getConfigurationDescriptor(
      block.data(), static_cast<uint32_t>(block.size()), &length);
  if (status != usbkit::kOk) {
    return status;
  }
  return usbaudio::parseAudioFunction(block.data(), std::min<size_t>(length, block.size()),
                                      static_cast<uint8_t>(controlInterface), &session->function);
}

// The start of every entry point on the audio function: body runs on the
// device's function as its configuration descriptor tells it now, or the
// entry point fails as the session did.
template <class Body>
TUsbAudioStatus withSession(TUsbAudioHandle handle, Body&& body) {
  Session session;
  const TUsbAudioStatus status = openSession(handle, &session);
  if (status != TUSBAUDIO_STATUS_SUCCESS) {
    return status;
  }
  return body(session);
}

// A class request to an entity of the audio-control interface. A reply
// shorter than asked for fails unless `reply` takes what came.
TUsbAudioStatus entityRequest(const Session& session, bool in, uint8_t request, uint8_t controlSelector,
                              uint8_t entity, uint8_t* data, uint16_t length, uint32_t* reply = nullptr) {
  usbkit::UsbSetupPacket setup;
  setup.bmRequestType = in ? 0xA1 : 0x21;
  setup.bRequest = request;
  setup.wValue = static_cast<uint16_t>(controlSelector << 8);
  setup.wIndex = static_cast<uint16_t>(entity << 8 | session.function.controlInterface);
  setup.wLength = length;
  uint32_t transferred = 0;
  usbkit::Status status = session.open->device->controlTransfer(setup, data, kRequestTimeoutMs, &transferred);
  if (status != usbkit::kOk) {
    return status;
  }
  if (reply != nullptr) {
    *reply = transferred;
  } else if (transferred != length) {
    return TUSBAUDIO_STATUS_FAILED;
  }
  return TUSBAUDIO_STATUS_SUCCESS;
}

// Every client of the device hears of a change one of them made, as it would
// hear of one made on the device.
void changedThroughLibrary(const Session& session, uint8_t controlSelector, uint8_t entity) {
  usbaudio::InterruptMessage message;
  message.control = controlSelector;
  message.interfaceOrEndpoint = session.function.controlInterface;
  message.entity = entity;
  for (const std::shared_ptr<OpenDevice>& open : AudioDevices::instance().openOnSameDevice(*session.open)) {
    if (usbaudio::DeviceNotices* notices = open->existingNotices()) {
      notices->raise(session.function, message);
    }
  }
}

// The clock source the streams run on now, following the selectors' choices
// and the multipliers from the streaming terminals' clock.
TUsbAudioStatus currentClockSource(const Session& session, uint8_t* sourceId) {
  uint8_t entity = session.function.rootClock();
  for (int depth = 0; depth < kDeepestClockChain; ++depth) {
    if (session.function.clockSource(entity) != nullptr) {
      *sourceId = entity;
      return TUSBAUDIO_STATUS_SUCCESS;
    }
    if (const usbaudio::ClockMultiplierEntity* multiplier = session.function.clockMultiplier(entity)) {
      entity = multiplier->source;
      continue;
    }
    const usbaudio::ClockSelectorEntity* selector = session.function.clockSelector(entity);
    if (selector == nullptr) {
      return entity == 0 ? TUSBAUDIO_STATUS_NOT_SUPPORTED : TUSBAUDIO_STATUS_FAILED;
    }
    uint8_t pin = 0;
    TUsbAudioStatus status = entityRequest(session, true, kCur, kClockSelectorControl, selector->id, &pin, 1);
    if (status != TUSBAUDIO_STATUS_SUCCESS) {
      return status;
    }
    if (pin == 0 || pin > selector->inputs.size()) {
      return TUSBAUDIO_STATUS_FAILED;
    }
    entity = selector->inputs[pin - 1];
  }
  return TUSBAUDIO_STATUS_FAILED;
}

// The selector settings (selector, pin) that lead from `entity` to the clock
// source `target`; false when no path does.
bool routeTo(const AudioFunction& function, uint8_t entity, uint8_t target, int depth,
             std::vector<std::pair<uint8_t, uint8_t>>* steps) {
  if (depth >= kDeepestClockChain) {
    return false;
  }
  if (entity == target) {
    return function.clockSource(entity) != nullptr;
  }
  if (const usbaudio::ClockMultiplierEntity* multiplier = function.clockMultiplier(entity)) {
    return routeTo(function, multiplier->source, target, depth + 1, steps);
  }
  const usbaudio::ClockSelectorEntity* selector = function.clockSelector(entity);
  if (selector == nullptr) {
    return false;
  }
  for (size_t pin = 0; pin < selector->inputs.size(); ++pin) {
    if (routeTo(function, selector->inputs[pin], target, depth + 1, steps)) {
      steps->emplace_back(selector->id, static_cast<uint8_t>(pin + 1));
      return true;
    }
  }
  return false;
}

TUsbAudioStatus supportedRates(const Session& session, uint8_t sourceId, std::vector<uint32_t>* rates) {
  // The count first, then the whole list: a device need not send more than
  // was asked for.
  uint8_t head[2] = {};
  TUsbAudioStatus status = entityRequest(session, true, kRange, kSamplingFrequencyControl, sourceId, head, 2);
  if (status != TUSBAUDIO_STATUS_SUCCESS) {
    return status;
  }
  const size_t ranges = static_cast<size_t>(head[0] | head[1] << 8);
  if (ranges == 0 || 2 + ranges * 12 > kMostConfigurationBytes) {
    return TUSBAUDIO_STATUS_FAILED;
  }
  std::vector<uint8_t> reply(2 + ranges * 12);
  status = entityRequest(session, true, kRange, kSamplingFrequencyControl, sourceId, reply.data(),
                         static_cast<uint16_t>(reply.size()));
  if (status != TUSBAUDIO_STATUS_SUCCESS) {
    return status;
  }
  return usbaudio::parseSampleRateRanges(reply.data(), reply.size(), rates);
}

// The clock source the streams run on now and the rates it offers.
TUsbAudioStatus currentClockRates(const Session& session, uint8_t* sourceId, std::vector<uint32_t>* rates) {
  const TUsbAudioStatus status = currentClockSource(session, sourceId);
  if (status != TUSBAUDIO_STATUS_SUCCESS) {
    return status;
  }
  return supportedRates(session, *sourceId, rates);
}

// Copies a list of records for a caller that passes its capacity in records.
template <typename Record>
TUsbAudioStatus copyRecords(const std::vector<Record>& records, uint32_t capacity, void* buffer, uint32_t* count) {
  if (count == nullptr || (buffer == nullptr && capacity > 0)) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  *count = static_cast<uint32_t>(records.size());
  if (records.size() > capacity) {
    return TUSBAUDIO_STATUS_BUFFER_TOO_SMALL;
  }
  if (!records.empty()) {
    std::memcpy(buffer, records.data(), records.size() * sizeof(Record));
  }
  return TUSBAUDIO_STATUS_SUCCESS;
}

DriverStreamFormat formatRecord(const StreamFormat& format) {
  DriverStreamFormat record{};
  record.bitsPerSample = format.bitResolution;
  record.channelCount = format.channels;
  return record;
}

// The format a direction streams in: the one chosen through this handle, or
// else the first the device offers, the one a stream starts in by default.
TUsbAudioStatus currentFormat(const Session& session, bool isInput, StreamFormat* current) {
  const std::vector<StreamFormat> formats = session.function.formatsOf(isInput);
  if (formats.empty()) {
    return TUSBAUDIO_STATUS_NOT_SUPPORTED;
  }
  *current = formats.front();
  std::lock_guard guard(session.open->streamingLock);
  for (const StreamFormat& format : formats) {
    auto chosen = session.open->chosenSetting.find(format.interfaceNumber);
    if (chosen != session.open->chosenSetting.end() && chosen->second == format.alternateSetting) {
      *current = format;
      break;
    }
  }
  return TUSBAUDIO_STATUS_SUCCESS;
}

}  // namespace

extern "C" {

TUsbAudioStatus TUSBAUDIO_GetSupportedSampleRates(TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates,
                                                  uint32_t* count) {
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    uint8_t source = 0;
    std::vector<uint32_t> supported;
    const TUsbAudioStatus status = currentClockRates(session, &source, &supported);
    return status == TUSBAUDIO_STATUS_SUCCESS ? copyRecords(supported, capacity, rates, count) : status;
  });
}

TUsbAudioStatus TUSBAUDIO_GetCurrentSampleRate(TUsbAudioHandle handle, uint32_t* rate) {
  if (rate == nullptr) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    uint8_t source = 0;
    TUsbAudioStatus status = currentClockSource(session, &source);
    uint8_t reply[4] = {};
    if (status == TUSBAUDIO_STATUS_SUCCESS) {
      status = entityRequest(session, true, kCur, kSamplingFrequencyControl, source, reply, 4);
    }
    if (status == TUSBAUDIO_STATUS_SUCCESS) {
      *rate = static_cast<uint32_t>(reply[0]) | static_cast<uint32_t>(reply[1]) << 8 |
              static_cast<uint32_t>(reply[2]) << 16 | static_cast<uint32_t>(reply[3]) << 24;
    }
    return status;
  });
}

TUsbAudioStatus TUSBAUDIO_SetSampleRate(TUsbAudioHandle handle, uint32_t rate) {
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    uint8_t source = 0;
    std::vector<uint32_t> supported;
    TUsbAudioStatus status = currentClockRates(session, &source, &supported);
    if (status != TUSBAUDIO_STATUS_SUCCESS) {
      return status;
    }
    // A rate the clock does not offer is the caller's mistake, not the device's.
    if (std::find(supported.begin(), supported.end(), rate) == supported.end()) {
      return TUSBAUDIO_STATUS_INVALID_PARAMETER;
    }
    uint8_t value[4] = {static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate >> 16),
                        static_cast<uint8_t>(rate >> 24)};
    status = entityRequest(session, false, kCur, kSamplingFrequencyControl, source, value, 4);
    if (status == TUSBAUDIO_STATUS_SUCCESS) {
      changedThroughLibrary(session, kSamplingFrequencyControl, source);
    }
    return status;
  });
}

TUsbAudioStatus TUSBAUDIO_GetSupportedClockSources(TUsbAudioHandle handle, uint32_t capacity, uint32_t* sources,
                                                   uint32_t* count) {
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    const uint16_t language = usbaudio::firstLanguage(*session.open->device);
    std::vector<DriverClockSource> records;
    for (const usbaudio::ClockSourceEntity& entity : session.function.clockSources) {
      DriverClockSource record{};
      record.id = entity.id;
      uint32_t items = 0;
      // A clock without a readable name is still listed, nameless.
      if (entity.nameIndex == 0 ||
          session.open->device->getStringDescriptor(entity.nameIndex, language, record.name,
                                                    DriverClockSource::kNameLength - 1, &items) != usbkit::kOk) {
        items = 0;
      }
      record.name[std::min<uint32_t>(items, DriverClockSource::kNameLength - 1)] = u'\0';
      records.push_back(record);
    }
    return copyRecords(records, capacity, sources, count);
  });
}

TUsbAudioStatus TUSBAUDIO_GetClockSourceStatus(TUsbAudioHandle handle, uint32_t clockSourceId, uint32_t* status) {
  if (status == nullptr) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    const usbaudio::ClockSourceEntity* source =
        clockSourceId <= 0xFF ? session.function.clockSource(static_cast<uint8_t>(clockSourceId)) : nullptr;
    if (source == nullptr) {
      return TUSBAUDIO_STATUS_INVALID_PARAMETER;
    }
    // A clock that has no validity control does not report on itself.
    if ((source->controls & 0x0C) == 0) {
      return TUSBAUDIO_STATUS_NOT_SUPPORTED;
    }
    uint8_t valid = 0;
    const TUsbAudioStatus result = entityRequest(session, true, kCur, kClockValidControl, source->id, &valid, 1);
    if (result == TUSBAUDIO_STATUS_SUCCESS) {
      *status = valid != 0 ? 1 : 0;
    }
    return result;
  });
}

TUsbAudioStatus TUSBAUDIO_GetCurrentClockSource(TUsbAudioHandle handle, uint32_t* clockSourceId) {
  if (clockSourceId == nullptr) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    uint8_t source = 0;
    TUsbAudioStatus status = currentClockSource(session, &source);
    if (status == TUSBAUDIO_STATUS_SUCCESS) *clockSourceId = source;
    return status;
  });
}

TUsbAudioStatus TUSBAUDIO_SetCurrentClockSource(TUsbAudioHandle handle, uint32_t clockSourceId) {
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    std::vector<std::pair<uint8_t, uint8_t>> steps;
    if (clockSourceId > 0xFF || !routeTo(session.function, session.function.rootClock(),
                                         static_cast<uint8_t>(clockSourceId), 0, &steps)) {
      return TUSBAUDIO_STATUS_INVALID_PARAMETER;
    }
    // The selector nearest the source first, so the streams' clock changes once.
    for (auto [selector, pin] : steps) {
      const TUsbAudioStatus status = entityRequest(session, false, kCur, kClockSelectorControl, selector, &pin, 1);
      if (status != TUSBAUDIO_STATUS_SUCCESS) {
        return status;
      }
      changedThroughLibrary(session, kClockSelectorControl, selector);
    }
    return TUSBAUDIO_STATUS_SUCCESS;
  });
}

TUsbAudioStatus TUSBAUDIO_GetSupportedStreamFormats(TUsbAudioHandle handle, uint32_t isInput, uint32_t capacity,
                                                    void* formats, uint32_t* count) {
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    std::vector<DriverStreamFormat> records;
    for (const StreamFormat& format : session.function.formatsOf(isInput != 0)) {
      records.push_back(formatRecord(format));
    }
    return copyRecords(records, capacity, formats, count);
  });
}

TUsbAudioStatus TUSBAUDIO_GetCurrentStreamFormat(TUsbAudioHandle handle, uint32_t isInput, void* format) {
  if (format == nullptr) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    StreamFormat current;
    TUsbAudioStatus status = currentFormat(session, isInput != 0, &current);
    if (status == TUSBAUDIO_STATUS_SUCCESS) {
      const DriverStreamFormat record = formatRecord(current);
      std::memcpy(format, &record, sizeof record);
    }
    return status;
  });
}

// The format id is the format's place in TUSBAUDIO_GetSupportedStreamFormats'
// list for that direction.
TUsbAudioStatus TUSBAUDIO_SetCurrentStreamFormat(TUsbAudioHandle handle, uint32_t isInput, uint32_t formatId) {
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    TUsbAudioStatus status = TUSBAUDIO_STATUS_SUCCESS;
    const std::vector<StreamFormat> formats = session.function.formatsOf(isInput != 0);
    if (formatId >= formats.size()) {
      return TUSBAUDIO_STATUS_INVALID_PARAMETER;
    }
    const StreamFormat& chosen = formats[formatId];
    OpenDevice& open = *session.open;
    std::lock_guard guard(open.streamingLock);
    std::shared_ptr<usbkit::UsbInterfaceInterface>& held = open.claimed[chosen.interfaceNumber];
    if (!held) {
      usbkit::UsbInterfaceInterface* opened = nullptr;
      status = open.device->openInterface(chosen.interfaceNumber, &opened);
      if (status != usbkit::kOk) {
        open.claimed.erase(chosen.interfaceNumber);
        return status;
      }
      std::shared_ptr<usbkit::UsbInterfaceInterface> owner(opened,
                                                           [](usbkit::UsbInterfaceInterface* i) { i->release(); });
      status = owner->claim();
      if (status != usbkit::kOk) {
        open.claimed.erase(chosen.interfaceNumber);
        return status;
      }
      held = std::move(owner);
    }
    status = held->setAlternateSetting(chosen.alternateSetting);
    if (status != usbkit::kOk) {
      return status;
    }
    open.chosenSetting[chosen.interfaceNumber] = chosen.alternateSetting;
    return TUSBAUDIO_STATUS_SUCCESS;
  });
}

TUsbAudioStatus TUSBAUDIO_RegisterDeviceNotification(TUsbAudioHandle handle, uint32_t categoryFilter,
                                                     TUsbAudioNotifyCallback callback, void* context) {
  if (categoryFilter == 0) {
    return withOpenDevice(handle, [](const std::shared_ptr<OpenDevice>& open) -> TUsbAudioStatus {
      if (usbaudio::DeviceNotices* notices = open->existingNotices()) {
        return notices->registerFor(AudioFunction{}, 0, nullptr, nullptr);
      }
      return TUSBAUDIO_STATUS_SUCCESS;
    });
  }
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    return session.open->makeNotices().registerFor(session.function, categoryFilter, callback, context);
  });
}

TUsbAudioStatus TUSBAUDIO_ReadDeviceNotification(TUsbAudioHandle handle, uint32_t* event, void* data,
                                                 uint32_t capacity, uint32_t* bytesReturned) {
  return withOpenDevice(handle, [&](const std::shared_ptr<OpenDevice>& open) -> TUsbAudioStatus {
    usbaudio::DeviceNotices* notices = open->existingNotices();
    if (notices == nullptr) {
      return TUSBAUDIO_STATUS_NOT_AVAILABLE;
    }
    return notices->read(event, data, capacity, bytesReturned);
  });
}

TUsbAudioStatus TUSBAUDIO_GetStreamChannelCount(TUsbAudioHandle handle, uint32_t isInput, uint32_t* count) {
  if (count == nullptr) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  return withSession(handle, [&](Session& session) -> TUsbAudioStatus {
    StreamFormat current;
    TUsbAudioStatus status = currentFormat(session, isInput != 0, &current);
    // A device that streams nothing that way has no channels there.
    if (status == TUSBAUDIO_STATUS_NOT_SUPPORTED) {
      *count = 0;
      return TUSBAUDIO_STATUS_SUCCESS;
    }
    if (status == TUSBAUDIO_STATUS_SUCCESS) *count = current.channels;
    return status;
  });
}

}  // extern "C"
