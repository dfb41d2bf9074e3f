#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/corecriticalsection.h"
#include "core/runtime/corename.h"
#include "families/bootloader/bootloaderwire.h"
#include "families/interfaces/devicechannel.h"
#include "families/managers/devicesource.h"
#include "families/models/modelids.h"
#include "hidservice/usbhidinterfaces.h"

// One HID device the source holds open. Adapters share the entry, so an
// adapter stays bound to its own device however the source's list changes;
// once the device is gone (removed, or the source stopped) device is null and
// the adapter answers 107.
struct HidDeviceEntry {
  DevWatch::UsbHidDeviceInterface* device = nullptr;
  FrameReceiver* receiver = nullptr;
  // Who the device is, as the HID service named it when it arrived: kept so
  // that telling entries apart never waits for the device's lock, which the
  // update thread's exchange holds through its reply's wait.
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string serial;
  // Given when the device has no serial number, which the family needs to
  // tell its devices apart.
  CoreName64 fallbackId;
  // Around every read, write, open and close of this device; the transport
  // writes from other threads than the main thread's poll.
  CoreCriticalSection lock;
};

// The amplifiers the HID service reports, each held open from its arrival
// to its removal or to stop. The HID service calls the observer on the main
// thread, where the family's poll and refresh run too.
class HostUsbDeviceSource final : public DeviceSource, private DevWatch::UsbHidObserverInterface {
public:
  // Input reports read from one device in one poll at most, so a device
  // that never stops sending cannot hold the main thread.
  static constexpr int32_t kMaxReportsPerPoll = 32;
  static constexpr int32_t kReportSize = int32_t(bootloader::wire::kInputReportSize);

  HostUsbDeviceSource();
  ~HostUsbDeviceSource() override;

  // 101 when the host offers no HID manager.
  int32_t start(DeviceFamilyListener* listener) override;
  void stop() override;
  int32_t getCount() override;
  int32_t createAdapter(DeviceAdapter** adapter, int32_t index) override;
  // Reads what the devices sent and hands it to their receivers.
  void poll() override { pollInput(); }
  void requestRescan() override {}
  int32_t modelNameCount() override { return 0; }
  const char* modelName(int32_t) override { return nullptr; }

  void pollInput();

private:
  // UsbHidObserverInterface
  void deviceAdded(const DevWatch::HidDeviceId* id) override;
  void deviceRemoved(const DevWatch::HidDeviceId* id) override;

  int32_t findEntry(const DevWatch::HidDeviceId* id);
  CoreName64 fallbackIdFor(const DevWatch::HidDeviceId* id);

  DevWatch::HidIdPair acceptedIds_[models::kMessageAmplifiers.size()];
  DeviceFamilyListener* listener_ = nullptr;
  DevWatch::UsbHidManagerInterface* manager_ = nullptr;
  std::vector<std::shared_ptr<HidDeviceEntry>> entries_;
};
