// A device source over a list of fake devices that the test plugs in and out.
#pragma once

#include <memory>
#include <vector>

#include "families/devices/tests/fakeadapter.h"
#include "families/managers/devicesource.h"

// The test holds this bus and edits it while the source, which shares ownership, reports its
// current state to the family. Editing the list notifies nobody, so the test calls the listener
// itself. Unplugging a device shifts the indexes of those after it.
struct FakeBus {
  std::vector<std::shared_ptr<FakeDevice>> present;
  int32_t startResult = 0;
  // Positions in the current list, not devices: with {0}, whichever device is first fails.
  std::vector<int32_t> failingIndexes;
  // Set by start even when startResult is a failure; null again after stop.
  DeviceFamilyListener* listener = nullptr;
  int polls = 0;
  int stops = 0;

  std::shared_ptr<FakeDevice> plug(const DeviceInfoRecord& info) {
    auto device = std::make_shared<FakeDevice>();
    device->info = info;
    present.push_back(device);
    return device;
  }
  // The test's own pointer keeps the device and its counters alive for replug.
  void unplug(const std::shared_ptr<FakeDevice>& device) { std::erase(present, device); }
  void replug(const std::shared_ptr<FakeDevice>& device) { present.push_back(device); }
};

class FakeSource final : public DeviceSource {
public:
  explicit FakeSource(std::shared_ptr<FakeBus> bus) : bus_(std::move(bus)) {}

  int32_t start(DeviceFamilyListener* listener) override {
    bus_->listener = listener;
    return bus_->startResult;
  }
  void stop() override {
    bus_->stops++;
    bus_->listener = nullptr;
  }
  int32_t getCount() override { return int32_t(bus_->present.size()); }
  // A failing index leaves *adapter unwritten; any other must be below getCount().
  int32_t createAdapter(DeviceAdapter** adapter, int32_t index) override {
    for (int32_t failing : bus_->failingIndexes) {
      if (failing == index) return 2001;
    }
    *adapter = new FakeAdapter(bus_->present[size_t(index)]);
    return 0;
  }
  void poll() override { bus_->polls++; }
  void requestRescan() override {}
  int32_t modelNameCount() override { return 1; }
  const char* modelName(int32_t) override { return "{C5D2A0E4-0000-4000-8000-00000000000C}"; }

private:
  std::shared_ptr<FakeBus> bus_;
};
