#pragma once

#include <cstdint>
#include <memory>

#include "families/devices/deviceadapter.h"
#include "families/sdkdevices/sdkdevicelist.h"

// An audio interface the bus shows waiting in its bootloader: it can only be
// named and updated. Its identity names the application it belongs to, so
// that an update whose unit stopped there finds it again.
class BootModeAdapter final : public DeviceAdapter {
public:
  BootModeAdapter(std::shared_ptr<SdkDeviceList> list, SdkListedUnit unit)
      : list_(std::move(list)), unit_(std::move(unit)) {}

  int32_t readInfo(DeviceInfoRecord* record) override;
  void configure(const DeviceModelRecord&) override {}
  int32_t open(AdapterEventSink*) override { return 0; }
  void close() override {}
  void collectEvents(bool) override {}
  bool isBusy() override { return false; }

  int32_t readAudioSettings(Gearbay::Host::AudioSettingsRequest*) override;
  int32_t applyAudioSettings(const Gearbay::Host::AudioSettingsRequest*) override;
  void fillParameters(AudioParameterLists*) override {}
  int32_t streamState() override { return -1; }
  void readProductId(Gearbay::Host::ProductIdRequest*) override {}
  void readClockStatus(Gearbay::Host::ClockStatusRequest*, const char*) override {}
  int32_t matchChannel(const char*, int32_t*) override;
  FirmwareJob* createUpdateJob() override;

private:
  std::shared_ptr<SdkDeviceList> list_;
  const SdkListedUnit unit_;
};
