/*
 * Serves one audio interface by translating between the host's records and the driver API's
 * function table. create() takes table and handle from the device; a null table marks an API that
 * is not open. Driver notices pass through three steps: the callback raises a flag,
 * collectEvents(true) reads the records into pending bits, and collectEvents(false) hands these to
 * the sink given to open(). Settings name clock sources and formats by their index in lists read
 * anew from the driver.
 */
#include "families/sdkdevices/sdkdeviceadapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "families/models/devicemodelrecord.h"
#include "families/sdkdevices/sdkfirmwareupdater.h"
#include "families/sdkdevices/sdktext.h"
#include "hostinterfaces/resultcodes.h"
#include "sdk/base/utf16.h"

using namespace Gearbay::Host;

namespace {

constexpr const char* kClockNames[] = {"Internal", "S/PDIF", "ADAT", "Wordclock"};
// A driver that keeps reporting is read again on the next poll.
constexpr int kMaxNoticesPerPoll = 64;

// Other kinds add no bit, so their records are read and dropped.
uint32_t eventFlagOf(uint32_t kind) {
  switch (kind) {
    case kDriverNotifySampleRate:
      return AdapterEventSink::kSampleRateChanged;
    case kDriverNotifyParameters:
      return AdapterEventSink::kParametersChanged;
    case kDriverNotifyState:
      return AdapterEventSink::kStateChanged;
    default:
      return 0;
  }
}

// A name that fills all kNameLength characters has no terminator; the search then stops at the end
// of the array and the whole of it is taken.
std::string driverName(const DriverClockSource& source) {
  const char16_t* end = std::find(source.name, source.name + DriverClockSource::kNameLength, u'\0');
  return sdkText(std::u16string_view(source.name, size_t(end - source.name)));
}

}  // namespace

SdkDeviceAdapter::SdkDeviceAdapter(std::unique_ptr<korsdk::DeviceInterface> device,
                                   const korsdk::TUsbAudioApiTable* api, TUsbAudioHandle handle,
                                   std::shared_ptr<SdkDeviceList> list, SdkListedUnit unit)
    : device_(std::move(device)), api_(api), handle_(handle), list_(std::move(list)), unit_(std::move(unit)) {}

SdkDeviceAdapter* SdkDeviceAdapter::create(std::unique_ptr<korsdk::UsbAudioDevice> device,
                                           std::shared_ptr<SdkDeviceList> list, SdkListedUnit unit) {
  if (device == nullptr) return nullptr;
  korsdk::TUsbAudioDeviceHandle& holder = device->deviceHandle();
  // Table and handle are taken before the device is moved away, because holder refers into it.
  // They are valid only while the device lives, which the adapter ensures by owning it.
  const korsdk::TUsbAudioApiTable* api = holder.apiHandle() && holder.isOpen() ? &holder.api() : nullptr;
  const TUsbAudioHandle handle = holder.handle();
  return new (std::nothrow) SdkDeviceAdapter(std::move(device), api, handle, std::move(list), std::move(unit));
}

// Runs before device_ is destroyed: the driver still holds this object's address, and handle_ is
// needed to withdraw it.
SdkDeviceAdapter::~SdkDeviceAdapter() { stopNotifications(); }

int32_t SdkDeviceAdapter::readInfo(DeviceInfoRecord* record) {
  korsdk::UsbDevicePropertiesInterface* properties = device_->GetUsbDevicePropertiesInterface();
  korsdk::UsbDeviceProperties read;
  if (record == nullptr || properties == nullptr || properties->GetDeviceProperties(read) != TLSTATUS_SUCCESS) {
    return kResultDeviceIoFailed;
  }
  record->typeId = device_->GetDeviceTypeId();
  record->installedVersion = int32_t(read.bcdDevice);
  CoreName64 serial(sdkText(read.serialNumberString));
  // A serial of zeros in its first four places is a placeholder, not the
  // unit's own number.
  const std::string_view text = serial.view();
  // A serial of 0000123 is therefore reported as empty, while 0120456 is kept. An empty text
  // counts as having no number of its own.
  const bool ownSerial = std::any_of(text.begin(), text.begin() + std::min<size_t>(4, text.size()),
                                     [](char c) { return c != '0'; });
  record->serial = ownSerial ? serial : CoreName64();
  CoreName64 deviceId = text.empty() ? CoreName64("0000") : serial;
  const std::string_view tail = deviceId.view().substr(std::min<size_t>(4, deviceId.size()));
  // This also holds for an empty tail, so a text of up to four characters gets the suffix. With
  // product id 0x1A2B an empty serial becomes 0000 and then 0000_1A2B, while 00001234 has the tail
  // 1234 and stays as it is.
  if (std::all_of(tail.begin(), tail.end(), [](char c) { return c == '0'; })) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "_%04X", read.productId & 0xFFFF);
    deviceId.append(suffix);
  }
  record->deviceId = deviceId;
  record->flags = DeviceInfoRecord::kLocalDeviceFlags;
  record->keepOpenDuringUpdate = 0;
  return kResultSuccess;
}

// Both bounds are inclusive; fillParameters() offers the standard rates between them.
void SdkDeviceAdapter::configure(const DeviceModelRecord& model) {
  lowestRate_ = model.lowestRate;
  highestRate_ = model.highestRate;
}

int32_t SdkDeviceAdapter::open(AdapterEventSink* sink) {
  if (api_ == nullptr) return kResultDeviceIoFailed;
  if (api_->TUSBAUDIO_GetASIOInstanceCount != nullptr && api_->TUSBAUDIO_GetASIOInstanceDetails != nullptr &&
      api_->TUSBAUDIO_GetASIOInstanceInfo != nullptr) {
    const uint32_t count = api_->TUSBAUDIO_GetASIOInstanceCount();
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t details[256] = {};
      DriverAsioInstanceInfo info{};
      if (api_->TUSBAUDIO_GetASIOInstanceDetails(i, details, sizeof details) == TUSBAUDIO_STATUS_SUCCESS &&
          api_->TUSBAUDIO_GetASIOInstanceInfo(i, &info, sizeof info) == TUSBAUDIO_STATUS_SUCCESS) {
        asioInstance_ = i;
      }
    }
  }
  // A second open() without a close() keeps the registration and only replaces the sink. A
  // registration that is refused or not offered does not fail open(); the adapter then simply gets
  // no notices.
  if (!notifying_ && api_->TUSBAUDIO_RegisterDeviceNotification != nullptr) {
    notifying_ = api_->TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &onDriverNotice,
                                                             this) == TUSBAUDIO_STATUS_SUCCESS;
  }
  sink_ = sink;
  return kResultSuccess;
}

void SdkDeviceAdapter::close() {
  stopNotifications();
  sink_ = nullptr;
}

// notifying_ is set only after a successful registration, so table and entry need no check here.
// It also makes the call repeatable: the destructor after a close() does nothing.
void SdkDeviceAdapter::stopNotifications() {
  if (!notifying_) return;
  notifying_ = false;
  api_->TUSBAUDIO_RegisterDeviceNotification(handle_, 0, nullptr, nullptr);
}

// Only raises an atomic flag, so the driver's callback neither takes a lock nor calls back into
// the driver; collectEvents() does the reading.
void SdkDeviceAdapter::onDriverNotice(void* context) {
  static_cast<SdkDeviceAdapter*>(context)->noticed_.store(true);
}

void SdkDeviceAdapter::collectEvents(bool gather) {
  if (gather) {
    if (api_ == nullptr || api_->TUSBAUDIO_ReadDeviceNotification == nullptr) return;
    uint32_t gathered = 0;
    // The flag is cleared before the records are read: a notice arriving meanwhile raises it again
    // and brings another round, whereas clearing it afterwards could lose that notice. Both loops
    // advance the same counter, which bounds the driver calls of one poll at 64, failed reads
    // included.
    for (int read = 0; read < kMaxNoticesPerPoll && noticed_.exchange(false); ++read) {
      // One signal may stand for several records: read until the driver has none.
      for (; read < kMaxNoticesPerPoll; ++read) {
        uint32_t kind = 0;
        uint32_t returned = 0;
        uint8_t data[64] = {};
        if (api_->TUSBAUDIO_ReadDeviceNotification(handle_, &kind, data, sizeof data, &returned) !=
            TUSBAUDIO_STATUS_SUCCESS) {
          break;
        }
        gathered |= eventFlagOf(kind);
      }
    }
    std::lock_guard guard(eventLock_);
    // Bits are merged until delivery, so two sample rate notices gathered before it reach the sink
    // as one event.
    pendingEvents_ |= gathered;
    return;
  }
  uint32_t events = 0;
  {
    std::lock_guard guard(eventLock_);
    events = pendingEvents_;
    pendingEvents_ = 0;
  }
  // The sink is called with the lock released, so it can call back into the adapter without
  // deadlocking on eventLock_. With no sink the bits already taken are dropped.
  if (events != 0 && sink_ != nullptr) sink_->onAdapterEvent(events);
}

// Tells three cases apart: a failed read, a driver without instances (failed is false and info
// empty), and a record that was read. Callers test failed first, which also covers a null table.
SdkDeviceAdapter::InstanceRead SdkDeviceAdapter::readInstance() const {
  InstanceRead read;
  if (api_ == nullptr || api_->TUSBAUDIO_GetASIOInstanceInfo == nullptr) return read;
  DriverAsioInstanceInfo info{};
  const TUsbAudioStatus status = api_->TUSBAUDIO_GetASIOInstanceInfo(asioInstance_, &info, sizeof info);
  if (status == TUSBAUDIO_STATUS_NOT_SUPPORTED) {
    read.failed = false;
  } else if (status == TUSBAUDIO_STATUS_SUCCESS) {
    // fillParameters() indexes the size array up to this count, so a larger number from the driver
    // must not get through.
    info.bufferSizeCount = std::min(info.bufferSizeCount, DriverAsioInstanceInfo::kMaxBufferSizes);
    read.failed = false;
    read.info = info;
  }
  return read;
}

// Gives an empty list when the table, the entry or the call fails, so callers need only handle "no
// sources". The order is the driver's, and the index of a source in it is what the settings carry.
std::vector<DriverClockSource> SdkDeviceAdapter::clockSources() const {
  std::vector<DriverClockSource> sources;
  if (api_ == nullptr || api_->TUSBAUDIO_GetSupportedClockSources == nullptr) return sources;
  DriverClockSource records[kMaxListed] = {};
  uint32_t count = 0;
  if (api_->TUSBAUDIO_GetSupportedClockSources(handle_, kMaxListed, reinterpret_cast<uint32_t*>(records), &count) !=
      TUSBAUDIO_STATUS_SUCCESS) {
    return sources;
  }
  // The driver's count may exceed the room it was given; only the records that fit are copied.
  sources.assign(records, records + std::min(count, kMaxListed));
  return sources;
}

// Works as clockSources() does, for one direction: failure and no formats look alike to the
// caller.
std::vector<DriverStreamFormat> SdkDeviceAdapter::streamFormats(uint32_t direction) const {
  std::vector<DriverStreamFormat> formats;
  if (api_ == nullptr || api_->TUSBAUDIO_GetSupportedStreamFormats == nullptr) return formats;
  DriverStreamFormat records[kMaxListed] = {};
  uint32_t count = 0;
  if (api_->TUSBAUDIO_GetSupportedStreamFormats(handle_, direction, kMaxListed, records, &count) !=
      TUSBAUDIO_STATUS_SUCCESS) {
    return formats;
  }
  formats.assign(records, records + std::min(count, kMaxListed));
  return formats;
}

// Looks for a known name anywhere in the driver's text, case included: "ADAT In 1" gives ADAT, but
// "Word Clock" contains no known name and falls back to Internal, as null does.
CoreName32 SdkDeviceAdapter::canonicalClockName(const char* driverName) {
  const std::string_view name = driverName != nullptr ? driverName : "";
  for (const char* canonical : kClockNames) {
    if (name.find(canonical) != std::string_view::npos) return CoreName32(canonical);
  }
  return CoreName32(kClockNames[0]);
}

// Unlike canonicalClockName() this wants the exact name: "ADAT" gives 2, "ADAT In 1" gives 0, the
// same as Internal.
int32_t SdkDeviceAdapter::canonicalClockId(const char* name) {
  const std::string_view text = name != nullptr ? name : "";
  for (int32_t id = 0; id < int32_t(std::size(kClockNames)); ++id) {
    if (text == kClockNames[id]) return id;
  }
  return 0;
}

void SdkDeviceAdapter::fillParameters(AudioParameterLists* lists) {
  const InstanceRead instance = readInstance();
  if (lists == nullptr || instance.failed) return;
  // Buffer sizes belong to an instance: without instances there are none.
  if (instance.info) {
    for (uint32_t i = 0; i < instance.info->bufferSizeCount; ++i) {
      lists->bufferSizes.append(int32_t(instance.info->bufferSizes[i]));
    }
  }
  for (int32_t rate : kStandardRates) {
    // Stopping at the first rate above the range relies on kStandardRates being in ascending
    // order.
    if (rate > highestRate_) break;
    if (rate >= lowestRate_) lists->sampleRates.append(rate);
  }
  const std::vector<DriverClockSource> sources = clockSources();
  for (const DriverClockSource& source : sources) {
    // One entry is appended per source, even when two map to the same name, so that positions here
    // agree with clockSourceIndex.
    lists->clockSources.append(canonicalClockName(driverName(source).c_str()));
  }
  // With no source reported the list still offers one choice, Internal, at the index 0 that
  // readAudioSettings() gives in that case.
  if (sources.empty()) lists->clockSources.append(CoreName32(kClockNames[0]));
  const auto appendFormats = [this](uint32_t direction, CoreVector<CoreName32>& list) {
    for (const DriverStreamFormat& format : streamFormats(direction)) {
      char text[32];
      // Two channels of 24 bits read "2 ch, 24 bit".
      std::snprintf(text, sizeof text, "%d ch, %d bit", int(format.channelCount), int(format.bitsPerSample));
      list.append(CoreName32(text));
    }
  };
  appendFormats(0, lists->direction0Formats);
  appendFormats(1, lists->direction1Formats);
}

// The calls through api_ below need no null check of the table, because readInstance() reports
// failure when it is null.
int32_t SdkDeviceAdapter::readAudioSettings(AudioSettingsRequest* settings) {
  const InstanceRead instance = readInstance();
  if (settings == nullptr || instance.failed) return kResultDeviceIoFailed;
  if (instance.info) {
    settings->bufferSize = instance.info->bufferSize;
    settings->sampleRate = instance.info->sampleRate;
  } else {
    // Without instances the rate is the device's own; there is no buffer.
    uint32_t rate = 0;
    if (api_->TUSBAUDIO_GetCurrentSampleRate == nullptr ||
        api_->TUSBAUDIO_GetCurrentSampleRate(handle_, &rate) != TUSBAUDIO_STATUS_SUCCESS) {
      return kResultDeviceIoFailed;
    }
    settings->bufferSize = 0;
    settings->sampleRate = int32_t(rate);
  }

  const std::vector<DriverClockSource> sources = clockSources();
  uint32_t currentId = 0;
  // Index 0 stands unless the current source is found in the list. The index is a position, not
  // the driver's id: with ids 5, 7 and 9 and 7 current, it becomes 1.
  settings->clockSourceIndex = 0;
  std::string currentName;
  if (api_->TUSBAUDIO_GetCurrentClockSource != nullptr &&
      api_->TUSBAUDIO_GetCurrentClockSource(handle_, &currentId) == TUSBAUDIO_STATUS_SUCCESS) {
    for (size_t i = 0; i < sources.size(); ++i) {
      if (sources[i].id == currentId) {
        settings->clockSourceIndex = int32_t(i);
        currentName = driverName(sources[i]);
        break;
      }
    }
  }
  const auto currentFormatIndex = [this](uint32_t direction) {
    DriverStreamFormat current{};
    if (api_->TUSBAUDIO_GetCurrentStreamFormat == nullptr ||
        api_->TUSBAUDIO_GetCurrentStreamFormat(handle_, direction, &current) != TUSBAUDIO_STATUS_SUCCESS) {
      return 0;
    }
    const std::vector<DriverStreamFormat> formats = streamFormats(direction);
    for (size_t i = 0; i < formats.size(); ++i) {
      // Only the bit depth is compared, so the first format with the current depth is chosen
      // whatever its channel count. No match gives index 0.
      if (formats[i].bitsPerSample == current.bitsPerSample) return int32_t(i);
    }
    return 0;
  };
  settings->direction0FormatIndex = currentFormatIndex(0);
  settings->direction1FormatIndex = currentFormatIndex(1);

  settings->flags |= AudioSettingsRequest::kValid;
  // Tests the driver's own name, not the canonical one, and the limit is exclusive: 96000 does not
  // set the flag, 176400 does.
  if (currentName.find("ADAT") != std::string::npos && settings->sampleRate > 96000) {
    settings->flags |= AudioSettingsRequest::kAdatHighRate;
  }
  return kResultSuccess;
}

int32_t SdkDeviceAdapter::applyAudioSettings(const AudioSettingsRequest* settings) {
  if (settings == nullptr || api_ == nullptr) return kResultDeviceIoFailed;
  // The buffer size belongs to an instance, so without one this step is skipped, while clock
  // source and rate are still set.
  if (instanceInfo() && api_->TUSBAUDIO_SetASIOBufferPreferredSize != nullptr) {
    api_->TUSBAUDIO_SetASIOBufferPreferredSize(settings->bufferSize);
  }
  const std::vector<DriverClockSource> sources = clockSources();
  if (!sources.empty() && api_->TUSBAUDIO_SetCurrentClockSource != nullptr) {
    // Turns the position back into the driver's id. With three sources, 5 is clamped to 2 and -1
    // to 0; the check for an empty list above keeps the upper bound from falling below the lower.
    const size_t index = size_t(std::clamp<int32_t>(settings->clockSourceIndex, 0, int32_t(sources.size()) - 1));
    api_->TUSBAUDIO_SetCurrentClockSource(handle_, sources[index].id);
  }
  if (api_->TUSBAUDIO_SetSampleRate != nullptr) api_->TUSBAUDIO_SetSampleRate(handle_, settings->sampleRate);
  return kResultSuccess;
}

void SdkDeviceAdapter::readProductId(ProductIdRequest* request) {
  korsdk::DeviceContainerIdInterface* container = device_->GetDeviceContainerIdInterface();
  std::u16string text;
  // On any failure the request is left as the caller filled it.
  if (request == nullptr || container == nullptr || container->GetContainerIdString(text) != TLSTATUS_SUCCESS) return;
  const std::string converted = korsdk::utf16ToUtf8(text);
  // One byte is kept back for the terminator, so a longer id is cut to fit.
  const size_t length = std::min(converted.size(), sizeof request->text - 1);
  std::memcpy(request->text, converted.data(), length);
  request->text[length] = '\0';
}

void SdkDeviceAdapter::readClockStatus(ClockStatusRequest* request, const char* clockSource) {
  korsdk::DeviceClockStatusInterface* clock = device_->GetDeviceClockStatusInterface();
  if (request == nullptr || clock == nullptr) return;
  uint32_t status = 0;
  bool indicator = false;
  // The name is expected in canonical form; an unknown one asks for the status of id 0. The
  // request changes only when the call succeeds.
  if (clock->GetClockSourceStatus(canonicalClockId(clockSource), &status, &indicator) == TLSTATUS_SUCCESS) {
    request->status = int32_t(status);
  }
}

int32_t SdkDeviceAdapter::matchChannel(const char* channelId, int32_t* channelValue) {
  korsdk::DeviceChannelIdInterface* channels = device_->GetDeviceChannelIdInterface();
  if (channels == nullptr) return kResultDeviceIoFailed;
  bool isInput = false;
  uint32_t index = 0;
  // The null test has to come before the id is widened. An unknown id counts as not found, while a
  // device without the channel interface gives an I/O failure.
  if (channelId == nullptr ||
      channels->GetChannelIndexForChannelId(korsdk::widenLatin1(channelId), &isInput, &index) != TLSTATUS_SUCCESS) {
    return kResultNotFound;
  }
  // The value is optional: a caller that only wants to know whether the channel is here may pass
  // null.
  if (channelValue != nullptr) *channelValue = int32_t(index);
  return kResultSuccess;
}

// The job is given the list and the container id, not this adapter's device, so it can look the
// unit up itself. Null means that the allocation failed.
FirmwareJob* SdkDeviceAdapter::createUpdateJob() {
  return new (std::nothrow) SdkFirmwareUpdater(list_, device_->GetDeviceTypeId(), unit_.containerId);
}
