#pragma once

#include <cstdint>

#include "families/devices/deviceadapter.h"
#include "families/devices/familydevicebase.h"

class DeviceServer;

// A device that reaches its hardware through an adapter while it is present.
// Every operation but the firmware update runs on the family's polling thread.
class HardwareDevice : public FamilyDeviceBase, protected AdapterEventSink {
public:
  enum State : int32_t { kNew = 0, kOpen = 3, kFailed = 4 };
  // How long a device whose open failed waits before its family closes it
  // and opens it again.
  static constexpr int64_t kReopenPauseMs = 2000;

  HardwareDevice(const DeviceInfoRecord& record, CoreObjectList* family);
  ~HardwareDevice() override;

  void* queryInterface(uint32_t code) override;

  // Host face.
  void setValue(Gearbay::Host::ValueRequest* request) override;
  void getValue(Gearbay::Host::ValueRequest* request) override;
  bool isAvailable() override;
  uint32_t getStateFlags() override;

  // The adapter's job, when the adapter can update its device.
  FirmwareJob* createUpdateJob() override;

  // Family face.
  void step() override;
  void close();
  void openStep();
  bool isFailed() const override { return state_ == kFailed; }
  // Failed, and the pause since the failure is over (currentTimeMs).
  bool mayReopen(int64_t nowMs) const { return state_ == kFailed && nowMs - failedAtMs_ >= kReopenPauseMs; }
  // Lets the device server open its state file.
  virtual void startServing();
  // The server that publishes the device to the network, or null.
  virtual DeviceServer* server() { return nullptr; }
  void* getServerKey() override;
  void setServerId(uint32_t id) override;
  bool hasAdapter() const { return adapter_ != nullptr; }
  // Takes the adapter and configures it from the model record.
  void attachAdapter(DeviceAdapter* adapter);
  void setState(State state) { state_ = state; }
  State state() const { return state_; }
  bool match(Gearbay::Host::FindDeviceRequest* request, const char* channelId);
  // An update is pending and the host is not in developer mode, or the
  // device failed to open.
  virtual bool needsAttention();
  void getAudioSettings(Gearbay::Host::AudioSettingsRequest* settings);
  void setAudioSettings(const Gearbay::Host::AudioSettingsRequest* settings);
  const AudioParameterLists& parameters() const { return parameters_; }
  // While an update replaces the device's identity (for example in its
  // bootloader), the family hands it the identity it came back with, together
  // with that unit's adapter.
  void takeDeviceId(const char* id) { deviceId = id; }

protected:
  void onAdapterEvent(uint32_t events) override;
  virtual void setActive(bool active);
  int32_t readInstalledVersion();
  void reloadParameters();
  // The device server follows the rate; without one only the change is told.
  void sampleRateChanged();
  // The rate of the device's audio settings; 44100 when it cannot tell.
  float currentSampleRate();
  void reportParameterChange() {}
  void reportToHost(int32_t code);

  DeviceAdapter* adapter_ = nullptr;
  AudioParameterLists parameters_;
  State state_ = kNew;
  int32_t readVersion_ = 0;
  int64_t failedAtMs_ = 0;
};

// The device of the USB DFU family.
class UsbDfuDevice final : public HardwareDevice {
public:
  using HardwareDevice::HardwareDevice;
};
