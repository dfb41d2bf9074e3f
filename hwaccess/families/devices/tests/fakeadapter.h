// An adapter whose device is described by the test and which records what
// the device object asked of it.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "families/devices/deviceadapter.h"
#include "families/models/devicemodelrecord.h"

// The test and the adapters share one instance, so a value the test changes after the device has
// opened is what the next adapter call answers with, and the counters outlive the adapter that
// raised them.
struct FakeDevice {
  DeviceInfoRecord info;
  int32_t openResult = 0;
  int32_t infoResult = 0;
  uint32_t sampleRate = 48000;
  int32_t clockSourceIndex = 0;
  std::vector<std::string> clockSources{"Internal", "ADAT", "S/PDIF"};
  std::vector<int32_t> sampleRates{44100, 48000, 96000, 176400};
  // What the adapters of this device saw.
  int opens = 0;
  int closes = 0;
  int adaptersAlive = 0;
  // Stream-state and product-id requests the adapters were handed.
  int valueRequests = 0;
  std::string configuredModel;
  // Set by open and null again after close; tests send adapter events to the device through it.
  AdapterEventSink* sink = nullptr;
  // The firmware job the adapters hand out; none without it.
  std::function<FirmwareJob*()> makeJob;
};

// Builds the record of a unit with vendor id 0x1ED8; fields not named here keep the record's
// defaults, so a test sets keepOpenDuringUpdate itself afterwards.
inline DeviceInfoRecord infoFor(uint16_t productId, const char* deviceId, const char* serial, int32_t version = 0) {
  DeviceInfoRecord info;
  info.typeId = DeviceModelRecord::typeIdOf(0x1ED8, productId);
  info.deviceId = deviceId;
  info.serial = serial;
  info.installedVersion = version;
  return info;
}

class FakeAdapter final : public DeviceAdapter {
public:
  // The count goes up here and down in the destructor, so a test can tell an adapter that was
  // deleted from one that was merely closed.
  explicit FakeAdapter(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) { device_->adaptersAlive++; }
  ~FakeAdapter() override { device_->adaptersAlive--; }

  int32_t readInfo(DeviceInfoRecord* record) override {
    // On a failing infoResult the caller's record stays as it was.
    if (device_->infoResult == 0) *record = device_->info;
    return device_->infoResult;
  }
  void configure(const DeviceModelRecord& model) override { device_->configuredModel = model.name.c_str(); }
  int32_t open(AdapterEventSink* sink) override {
    device_->opens++;
    // The sink is kept even when openResult makes the open fail.
    device_->sink = sink;
    return device_->openResult;
  }
  void close() override {
    device_->closes++;
    device_->sink = nullptr;
  }
  void collectEvents(bool) override {}
  bool isBusy() override { return false; }
  int32_t readAudioSettings(Gearbay::Host::AudioSettingsRequest* settings) override {
    // Assigned, not added: any further flag a test sees in the answer was put there by the device
    // object.
    settings->flags = Gearbay::Host::AudioSettingsRequest::kValid;
    settings->sampleRate = device_->sampleRate;
    settings->clockSourceIndex = device_->clockSourceIndex;
    return 0;
  }
  int32_t applyAudioSettings(const Gearbay::Host::AudioSettingsRequest* settings) override {
    // Takes over the sample rate and ignores the clock source of the request.
    device_->sampleRate = settings->sampleRate;
    return 0;
  }
  void fillParameters(AudioParameterLists* lists) override {
    for (int32_t rate : device_->sampleRates) lists->sampleRates.append(rate);
    for (const std::string& name : device_->clockSources) lists->clockSources.append(CoreName32(name));
  }
  int32_t streamState() override {
    // Counted so that a test can tell a request the device held back from one that got through.
    device_->valueRequests++;
    return -1;
  }
  void readProductId(Gearbay::Host::ProductIdRequest* request) override {
    device_->valueRequests++;
    std::strcpy(request->text, "container-7");
  }
  void readClockStatus(Gearbay::Host::ClockStatusRequest*, const char*) override {}
  FirmwareJob* createUpdateJob() override { return device_->makeJob ? device_->makeJob() : nullptr; }
  int32_t matchChannel(const char* channelId, int32_t* channelValue) override {
    // A channel id matches when it equals the serial; otherwise channelValue is left untouched.
    if (std::string(channelId) != device_->info.serial.c_str()) return 100;
    *channelValue = 7;
    return 0;
  }

private:
  std::shared_ptr<FakeDevice> device_;
};
