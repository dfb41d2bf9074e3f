/*
 * Runs a device through its adapter: opening it, polling it, answering the host's requests and
 * closing it. The family attaches an adapter and calls step(), which opens the device first and on
 * later calls polls it. Adapter events come back through onAdapterEvent(), which refreshes the
 * parameter lists or the server's sample rate and tells the host. The host's entry points take the
 * family's lock because they share adapter_, state_ and parameters_ with that polling. A failed
 * open is final until close() puts the state back to kNew.
 */
#include "families/devices/hardwaredevice.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/corefourcc.h"
#include "core/server/deviceserver.h"
#include "core/runtime/coretime.h"
#include "hostinterfaces/devicefamilyhostinterface.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

HardwareDevice::HardwareDevice(const DeviceInfoRecord& record, CoreObjectList* family)
    : FamilyDeviceBase(record, family) {}

// Virtual calls made from a destructor stay in this class, so close() reaches the setActive() and
// server() defined here, not a derived override.
HardwareDevice::~HardwareDevice() { close(); }

void* HardwareDevice::queryInterface(uint32_t code) {
  // All three codes give the address of the HardwareDevice itself, with no adjustment to one of
  // its bases.
  if (code == coreFourCC("AuDv") || code == coreFourCC("DfuD") || code == coreFourCC("Devi")) return this;
  return nullptr;
}

bool HardwareDevice::isAvailable() {
  // A running update asks this repeatedly from its own thread while the family may be swapping the
  // adapter, so both fields are read under one lock.
  CoreScopedLock guard(familyLock());
  // A device whose open failed keeps its adapter until closed, but cannot be
  // used: it is not offered as available.
  return adapter_ != nullptr && state_ != kFailed;
}

uint32_t HardwareDevice::getStateFlags() {
  CoreScopedLock guard(familyLock());
  return adapter_ != nullptr && adapter_->isBusy() ? HostDeviceInterface::kStateBusy : 0;
}

FirmwareJob* HardwareDevice::createUpdateJob() {
  // The lock covers making the job, not running it: the caller sends the sections after it is
  // released.
  CoreScopedLock guard(familyLock());
  return adapter_ != nullptr ? adapter_->createUpdateJob() : nullptr;
}

void HardwareDevice::setValue(ValueRequest* request) {
  CoreScopedLock guard(familyLock());
  if (auto* settings = requestAs<AudioSettingsRequest>(request, kAudioSettingsRequestKind)) {
    setAudioSettings(settings);
  }
}

namespace {

// Name is a char array, so sizeof gives its full capacity. Clearing the entry and copying at most
// one byte less keeps it terminated: a 32-byte entry takes up to 31 characters. Entries past count
// are left untouched.
template <class Name>
void copyNames(const CoreVector<CoreName32>& from, Name* to, int32_t& count) {
  count = std::min<int32_t>(from.count(), AudioParametersRequest::kMaxEntries);
  for (int32_t i = 0; i < count; ++i) {
    std::memset(to[i], 0, sizeof(to[i]));
    std::memcpy(to[i], from[i].c_str(), std::min<size_t>(from[i].size(), sizeof(to[i]) - 1));
  }
}

void copyNumbers(const CoreVector<int32_t>& from, int32_t* to, int32_t& count) {
  count = std::min<int32_t>(from.count(), AudioParametersRequest::kMaxEntries);
  for (int32_t i = 0; i < count; ++i) to[i] = from[i];
}

}  // namespace

void HardwareDevice::getValue(ValueRequest* request) {
  CoreScopedLock guard(familyLock());
  if (request == nullptr) return;
  switch (request->kind) {
    case kAudioParametersRequestKind:
      if (auto* lists = requestAs<AudioParametersRequest>(request, request->kind)) {
        copyNumbers(parameters_.bufferSizes, lists->bufferSizes, lists->bufferSizeCount);
        copyNumbers(parameters_.sampleRates, lists->sampleRates, lists->sampleRateCount);
        copyNames(parameters_.clockSources, lists->clockSources, lists->clockSourceCount);
        copyNames(parameters_.list2, lists->list2, lists->list2Count);
        copyNames(parameters_.list3, lists->list3, lists->list3Count);
        copyNames(parameters_.direction1Formats, lists->direction1Formats, lists->direction1FormatCount);
        copyNames(parameters_.direction0Formats, lists->direction0Formats, lists->direction0FormatCount);
      }
      break;
    case kAudioSettingsRequestKind:
      if (auto* settings = requestAs<AudioSettingsRequest>(request, request->kind)) getAudioSettings(settings);
      break;
    case kStreamStateRequestKind:
      if (auto* stream = requestAs<StreamStateRequest>(request, request->kind); stream != nullptr && adapter_ != nullptr) {
        stream->state = adapter_->streamState();
      }
      break;
    case kProductIdRequestKind:
      if (auto* product = requestAs<ProductIdRequest>(request, request->kind); product != nullptr && adapter_ != nullptr) {
        adapter_->readProductId(product);
      }
      break;
    case kClockStatusRequestKind:
      if (auto* clock = requestAs<ClockStatusRequest>(request, request->kind); clock != nullptr && adapter_ != nullptr) {
        // Stays -1 when the index lies outside the current clock source list, since the adapter is
        // then not asked.
        clock->status = -1;
        if (clock->clockSourceIndex >= 0 && clock->clockSourceIndex < parameters_.clockSources.count()) {
          adapter_->readClockStatus(clock, parameters_.clockSources[clock->clockSourceIndex].c_str());
        }
      }
      break;
    default:
      // Other kinds, such as the firmware information request, are answered by the base class
      // without needing an adapter.
      FamilyDeviceBase::getValue(request);
  }
}

void HardwareDevice::getAudioSettings(AudioSettingsRequest* settings) {
  if (adapter_ == nullptr) return;
  // The adapter fills a copy, so a failed read leaves the caller's record unchanged.
  AudioSettingsRequest read = *settings;
  if (adapter_->readAudioSettings(&read) != 0) return;
  if (!parameters_.empty()) {
    const char* clock = "";
    if (read.clockSourceIndex >= 0 && read.clockSourceIndex < parameters_.clockSources.count()) {
      clock = parameters_.clockSources[read.clockSourceIndex].c_str();
    }
    // Just the first four letters of the clock's name are compared, and the limit is exclusive: an
    // ADAT clock at 192000 gets the flag, one at 96000 does not.
    if (std::strncmp(clock, "ADAT", 4) == 0 && read.sampleRate > 96000) read.flags |= AudioSettingsRequest::kAdatHighRate;
  }
  *settings = read;
}

void HardwareDevice::setAudioSettings(const AudioSettingsRequest* settings) {
  if (adapter_ == nullptr) return;
  adapter_->applyAudioSettings(settings);
  reportParameterChange();
}

void HardwareDevice::attachAdapter(DeviceAdapter* adapter) {
  // The device owns the adapter from here on; close() deletes it.
  adapter_ = adapter;
  if (adapter_ != nullptr) adapter_->configure(*model_);
}

int32_t HardwareDevice::readInstalledVersion() {
  DeviceInfoRecord record;
  // The outcome is passed on in readVersion_, not in the return value; a failed read keeps the
  // version from the last good one.
  if (adapter_ != nullptr && adapter_->readInfo(&record) == 0) readVersion_ = record.installedVersion;
  return 0;
}

void HardwareDevice::openStep() {
  // A failed device is not retried here. It has to go through close() first, which the family can
  // time with mayReopen().
  if (adapter_ == nullptr || state_ == kOpen || state_ == kFailed) return;
  updateFlags_ &= ~kUpdatePending;
  firmwareVersion = 0;
  uint32_t available = model_->availableVersion();
  readInstalledVersion();
  firmwareVersion = readVersion_;
  installedVersion_ = readVersion_;
  // The bit must be settled before setActive() runs below, because needsAttention() reads it to
  // decide whether the server's state is restored. A model whose available version is 0 leaves it
  // clear.
  if (available != 0 && available != uint32_t(readVersion_)) updateFlags_ |= kUpdatePending;
  if (adapter_->open(this) == 0) {
    setActive(true);
    state_ = kOpen;
  } else {
    state_ = kFailed;
    // The adapter is kept after a failure, and this time starts the pause that mayReopen()
    // measures.
    failedAtMs_ = currentTimeMs();
    reportToHost(3);
  }
}

void HardwareDevice::step() {
  // The call that opens the device does not poll it; polling starts with the next step. A failed
  // device also ends here, as openStep() returns at once.
  if (adapter_ != nullptr && state_ != kOpen) {
    openStep();
    return;
  }
  if (server() != nullptr) server()->idle();
  if (adapter_ == nullptr) return;
  if (server() != nullptr) server()->saveState(true);
  // The first call gathers what the device reported and the second delivers it to
  // onAdapterEvent().
  adapter_->collectEvents(true);
  adapter_->collectEvents(false);
}

void HardwareDevice::close() {
  if (adapter_ != nullptr) {
    // Deactivation comes while the adapter still exists, and just for a device that was opened:
    // one that failed was not activated.
    if (state_ == kOpen) setActive(false);
    adapter_->close();
    delete adapter_;
    adapter_ = nullptr;
  }
  state_ = kNew;
}

void HardwareDevice::setActive(bool active) {
  if (active) {
    reloadParameters();
    if (DeviceServer* served = server()) {
      // The server gets the rate before its state is restored and before it is activated. A device
      // that needs attention is still activated, but without restoring its state.
      served->setSampleRate(currentSampleRate());
      if (!needsAttention()) served->restoreState();
      served->activate(true);
    }
  } else {
    parameters_.clear();
    if (server() != nullptr) server()->activate(false);
  }
}

float HardwareDevice::currentSampleRate() {
  AudioSettingsRequest settings;
  if (adapter_ == nullptr || adapter_->readAudioSettings(&settings) != 0 || settings.sampleRate == 0) return 44100.0f;
  return float(settings.sampleRate);
}

void HardwareDevice::startServing() {
  if (server() != nullptr) server()->openState();
}

void* HardwareDevice::getServerKey() {
  return server() != nullptr ? static_cast<void*>(server()->networkKey()) : nullptr;
}

void HardwareDevice::setServerId(uint32_t id) {
  if (server() != nullptr) server()->setServerIdentifier(int32_t(id));
}

void HardwareDevice::reloadParameters() {
  // Clearing first means that without an adapter the lists end up empty rather than stale.
  parameters_.clear();
  if (adapter_ != nullptr) adapter_->fillParameters(&parameters_);
  reportParameterChange();
}

void HardwareDevice::reportToHost(int32_t code) {
  if (family_ != nullptr && family_->host() != nullptr) family_->host()->deviceChanged(family_, this, code);
}

void HardwareDevice::onAdapterEvent(uint32_t events) {
  // The adapter gathers a poll's events into one word: a rate change and a
  // change of the lists may come together, and each is handled.
  bool handled = false;
  if (events & kSampleRateChanged) {
    sampleRateChanged();
    handled = true;
  }
  if (events & kParametersChanged) {
    reloadParameters();
    reportToHost(2);
    handled = true;
  }
  // Examples: 0x3 updates the rate, reloads the lists and reports 2; 0x4 reports 1; 0x20 alone
  // reports nothing, since opening and closing are not passed on here.
  if (handled || (events & (kOpened | kClosed))) return;
  reportToHost(1);
}

void HardwareDevice::sampleRateChanged() {
  if (server() != nullptr) server()->setSampleRate(currentSampleRate());
  reportParameterChange();
}

bool HardwareDevice::needsAttention() {
  if (isFailed()) return true;
  // A device without a family cannot be in developer mode, so its pending update counts.
  return (updateFlags_ & kUpdatePending) != 0 && !(family_ != nullptr && family_->isDeveloperMode());
}

bool HardwareDevice::match(FindDeviceRequest* request, const char* channelId) {
  if (adapter_ == nullptr) return false;
  int32_t value = 0;
  if (adapter_->matchChannel(channelId, &value) != 0) return false;
  // A null request just asks whether the channel belongs to this device. The value is stored on a
  // match alone, so a failed match leaves the request as it was.
  if (request != nullptr) request->channelValue = value;
  return true;
}
