#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <usbaudio/driverrecords.h>

#include "families/devices/deviceadapter.h"
#include "families/sdkdevices/sdkdevicelist.h"
#include "sdk/devices/deviceinterface.h"
#include "sdk/driverapi/tusbaudioapitable.h"

// An audio interface in its application, driven through its SDK device and
// the USB-audio driver: its identity, audio parameters and settings, driver
// notifications and its firmware job. Every call but the driver's
// notification callback comes from the family's polling thread.
class SdkDeviceAdapter final : public DeviceAdapter {
public:
  // The rates offered, within the model's lowest and highest.
  static constexpr int32_t kStandardRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
  static constexpr uint32_t kMaxListed = 10;

  // `api` is the table of the driver that opened `handle`, owned with the
  // open driver device by `device`; null when the device has no driver.
  SdkDeviceAdapter(std::unique_ptr<korsdk::DeviceInterface> device, const korsdk::TUsbAudioApiTable* api,
                   TUsbAudioHandle handle, std::shared_ptr<SdkDeviceList> list, SdkListedUnit unit);
  // Over the device's own driver device.
  static SdkDeviceAdapter* create(std::unique_ptr<korsdk::UsbAudioDevice> device, std::shared_ptr<SdkDeviceList> list,
                                  SdkListedUnit unit);
  ~SdkDeviceAdapter() override;

  int32_t readInfo(DeviceInfoRecord* record) override;
  void configure(const DeviceModelRecord& model) override;
  // 107 without a driver.
  int32_t open(AdapterEventSink* sink) override;
  void close() override;
  void collectEvents(bool gather) override;
  bool isBusy() override { return false; }

  // 107, filling nothing, without a driver or an ASIO instance to read.
  int32_t readAudioSettings(Gearbay::Host::AudioSettingsRequest* settings) override;
  int32_t applyAudioSettings(const Gearbay::Host::AudioSettingsRequest* settings) override;
  void fillParameters(AudioParameterLists* lists) override;
  int32_t streamState() override { return -1; }
  void readProductId(Gearbay::Host::ProductIdRequest* request) override;
  void readClockStatus(Gearbay::Host::ClockStatusRequest* request, const char* clockSource) override;
  // 107 when the device has no channel ids, 100 when it does not know this one.
  int32_t matchChannel(const char* channelId, int32_t* channelValue) override;
  FirmwareJob* createUpdateJob() override;

  // The name the family shows for a driver's clock source, and its id.
  static CoreName32 canonicalClockName(const char* driverName);
  static int32_t canonicalClockId(const char* name);

private:
  static void onDriverNotice(void* context);
  // What the driver says of the kept instance: its figures; none at all when
  // the driver has no instances (it answers "not supported", as the driver
  // library of a system without ASIO does); or failed.
  struct InstanceRead {
    bool failed = true;
    std::optional<DriverAsioInstanceInfo> info;
  };
  InstanceRead readInstance() const;
  std::optional<DriverAsioInstanceInfo> instanceInfo() const { return readInstance().info; }
  std::vector<DriverClockSource> clockSources() const;
  std::vector<DriverStreamFormat> streamFormats(uint32_t direction) const;
  void stopNotifications();

  // The driver table lives in the device, so the device goes last.
  std::unique_ptr<korsdk::DeviceInterface> device_;
  const korsdk::TUsbAudioApiTable* api_;
  const TUsbAudioHandle handle_;
  std::shared_ptr<SdkDeviceList> list_;
  const SdkListedUnit unit_;
  uint32_t asioInstance_ = 0;
  int32_t lowestRate_ = 44100;
  int32_t highestRate_ = 44100;
  bool notifying_ = false;
  // Set by the driver's thread, taken by the poll: an auto-reset event.
  std::atomic<bool> noticed_{false};
  std::mutex eventLock_;
  uint32_t pendingEvents_ = 0;
  AdapterEventSink* sink_ = nullptr;
};
