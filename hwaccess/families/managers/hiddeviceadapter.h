#pragma once

#include <cstdint>
#include <memory>

#include "families/bootloader/bootloaderwire.h"
#include "families/devices/deviceadapter.h"
#include "families/managers/hostusbdevicesource.h"

// An amplifier's open HID device as a device object sees it: its identity
// and the byte channel the bootloader transport talks over. It offers no
// audio settings.
class HidDeviceAdapter final : public DeviceAdapter, private DeviceChannel {
public:
  // Reply wait of WriteRead, in the HID read's own time-out.
  static constexpr int32_t kReplyTimeoutMs = bootloader::wire::kSynchronousReplyWaitMs;

  explicit HidDeviceAdapter(std::shared_ptr<HidDeviceEntry> entry) : entry_(std::move(entry)) {}
  ~HidDeviceAdapter() override = default;

  int32_t readInfo(DeviceInfoRecord* record) override;
  void configure(const DeviceModelRecord& model) override { model_ = &model; }
  int32_t open(AdapterEventSink* sink) override;
  void close() override;
  void collectEvents(bool gather) override;
  bool isBusy() override { return false; }

  int32_t readAudioSettings(Gearbay::Host::AudioSettingsRequest*) override;
  int32_t applyAudioSettings(const Gearbay::Host::AudioSettingsRequest*) override;
  void fillParameters(AudioParameterLists*) override {}
  int32_t streamState() override { return -1; }
  void readProductId(Gearbay::Host::ProductIdRequest*) override {}
  void readClockStatus(Gearbay::Host::ClockStatusRequest*, const char*) override {}
  int32_t matchChannel(const char*, int32_t*) override;

  DeviceChannel* channel() override { return this; }
  void markOpen() override;
  void markClosed() override;
  bool isOpenFlag() override { return isOpen_; }

  const DeviceModelRecord* model() const { return model_; }

private:
  // DeviceChannel
  void SetReceiver(FrameReceiver* receiver) override;
  void ClearReceiver() override { SetReceiver(nullptr); }
  int32_t Write(const uint8_t* data, size_t length) override;
  int32_t WriteRead(uint8_t* replyBuffer, size_t replyCapacity, const uint8_t* data, size_t length,
                    size_t* received) override;
  std::vector<std::vector<uint8_t>> ReadPending(size_t maxReports) override;
  // Never waits for the device: the host's step calls it on the main thread
  // while the update thread's exchange may hold the device through its wait.
  int32_t SendFrames(const std::vector<std::vector<uint8_t>>& frames,
                     std::vector<std::vector<uint8_t>>* earlier) override;

  // Discards what the device sent before a receiver takes over (at most
  // kMaxPendingReports reports).
  void drain();
  int32_t writeLocked(const uint8_t* data, size_t length);
  std::vector<std::vector<uint8_t>> readPendingLocked(size_t maxReports);

  std::shared_ptr<HidDeviceEntry> entry_;
  const DeviceModelRecord* model_ = nullptr;
  AdapterEventSink* sink_ = nullptr;
  uint32_t pendingEvents_ = 0;
  bool isOpen_ = false;
  CoreCriticalSection eventLock_;
};
