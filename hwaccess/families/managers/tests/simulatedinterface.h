// The maker's audio interface on the simulated bus as the USB DFU family
// reaches it, and the fixture of the tests that list and update it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <simbus/audiointerfacespec.h>
#include <simbus/dfudevice.h>
#include <simbus/dfutranscript.h>
#include <simbus/usb.h>

#include "families/managers/sdkdevicesource.h"
#include "families/sdkdevices/corveldevicelist.h"
#include "hostinterfaces/resultcodes.h"
#include "sdk/dfu/api/tests/apitestsupport.h"
#include "sdk/images/tests/imagefixtures.h"

namespace simulatedinterface {

using namespace Gearbay::Host;

namespace bus = SimBus::Usb;
using tldfu::testing::SkippingClock;

constexpr size_t kImageSize = 375496;
constexpr uint64_t kTypeId = 0x11ED80049;

// A TL image of `size` bytes (a multiple of 4) for the model's main target
// (type 0, DFU target 0), its CRC in the last four bytes: the format the
// model database names for that target.
inline std::vector<uint8_t> mainTargetImage(size_t size) {
  tldfu::testing::TlImageLayout layout;
  layout.coveredSize = size - 4;
  layout.targetTypeId = 0;
  layout.targetId = 0;
  return tldfu::testing::makeTlImage(layout);
}

struct Unit {
  bus::UsbDevice usb{};
  std::shared_ptr<bus::DfuDevice> sim;
  std::u16string serial;
};

// The unit in its application, as the audio driver sees it: interface 0 is
// its audio control, interface 1 the DFU run-time interface.
inline bus::UsbDeviceSpec applicationSpec(const bus::DfuDevice& sim) { return bus::audioInterfaceApplicationSpec(sim); }

using bus::askedBackIntoApplicationAfterDownload;

class Listener final : public DeviceFamilyListener {
public:
  bool hostQuery() override { return false; }
  void sourceChanged(int32_t code) override { codes.push_back(code); }
  HostServicesInterface* getHostServices() override { return nullptr; }
  std::vector<int32_t> codes;
};

class AudioInterfaceOnBusTest : public ::testing::Test {
protected:
  void SetUp() override { bus::reset(); }
  void TearDown() override { bus::reset(); }

  Unit plug(uint8_t port, std::u16string serial, bus::DfuDevice::Options options = {}) {
    options.mode = bus::DfuDevice::Mode::application;
    options.interfaceNumber = 1;
    options.portPath = {port};
    options.serialNumber = serial;
    options.upgradedBcdDevice = 0x0200;
    Unit unit;
    unit.sim = std::make_shared<bus::DfuDevice>(options);
    unit.usb = bus::plug(applicationSpec(*unit.sim), {unit.sim});
    unit.serial = std::move(serial);
    return unit;
  }

  // The adapter of the listed unit whose device id is `deviceId`, and its index.
  std::unique_ptr<DeviceAdapter> adapterOf(SdkDeviceSource& source, const char* deviceId, int32_t* index = nullptr) {
    const int32_t count = source.getCount();
    for (int32_t i = 0; i < count; ++i) {
      DeviceAdapter* made = nullptr;
      if (source.createAdapter(&made, i) != kResultSuccess) continue;
      std::unique_ptr<DeviceAdapter> adapter(made);
      DeviceInfoRecord record;
      if (adapter->readInfo(&record) == kResultSuccess && record.deviceId.view() == deviceId) {
        if (index != nullptr) *index = i;
        return adapter;
      }
    }
    return nullptr;
  }

  // A job for the listed unit whose device id is `deviceId`; its adapter is
  // gone again, as the update driver closes it before it updates the unit.
  std::unique_ptr<FirmwareJob> jobFor(SdkDeviceSource& source, const char* deviceId) {
    std::unique_ptr<DeviceAdapter> adapter = adapterOf(source, deviceId);
    return std::unique_ptr<FirmwareJob>(adapter != nullptr ? adapter->createUpdateJob() : nullptr);
  }

  // Polls the job as the update driver does until it reports the end.
  static int32_t runToEnd(FirmwareJob& job, std::vector<int32_t>* progress = nullptr, int32_t* total = nullptr) {
    for (int poll = 0; poll < 60000; ++poll) {
      int32_t finished = 0;
      int32_t current = 0;
      int32_t all = 0;
      const int32_t result = job.GetProgress(&finished, &current, &all);
      if (progress != nullptr && (progress->empty() || progress->back() != current)) progress->push_back(current);
      if (total != nullptr) *total = all;
      if (result != kResultSuccess || finished != 0) return result;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the job did not end";
    return -1;
  }

  // Lets the main loop's poll run until the source reports a change.
  static bool polledChange(SdkDeviceSource& source, Listener& listener) {
    const size_t before = listener.codes.size();
    for (int poll = 0; poll < 3000 && listener.codes.size() == before; ++poll) {
      source.poll();
      if (listener.codes.size() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return listener.codes.size() > before;
  }

  korsdk::TUsbAudioApiContainer drivers_{korsdk::DriverApiRegistry(DEPLOYED_DRIVERAPI_REGISTRY)};
  korsdk::CorvelEnumerator units_{drivers_};
  std::shared_ptr<CorvelDeviceList> list_ = std::make_shared<CorvelDeviceList>(units_);
};

}  // namespace simulatedinterface
