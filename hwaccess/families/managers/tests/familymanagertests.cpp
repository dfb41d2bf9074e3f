#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "../../../core/module/tests/fakehost.h"
#include "fakesource.h"
#include "families/managers/corvelmessagefamilymanager.h"
#include "families/managers/usbdfufamilymanager.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

namespace {

template <class Family>
struct Attached {
  Attached() : family(new Family(new FakeSource(bus))) {}
  ~Attached() {
    family->detach();
    family->release();
  }
  int32_t attach() { return family->attach(&host); }
  std::string deviceIdAt(int32_t index) {
    DeviceDescription description;
    family->getDevice(index)->getDescription(&description);
    return description.deviceId;
  }
  void changed() { bus->listener->sourceChanged(DeviceFamilyHostInterface::kDevicesChanged); }

  std::shared_ptr<FakeBus> bus = std::make_shared<FakeBus>();
  FakeHost host;
  Family* family;
};

using MessageFamily = Attached<CorvelMessageFamilyManager>;
using DfuFamily = Attached<UsbDfuFamilyManager>;

TEST(DeviceFamilyManager, AttachListsOnlyTheFamilysModels) {
  MessageFamily amps;
  amps.bus->plug(infoFor(0x0048, "amp-1", "A1"));
  amps.bus->plug(infoFor(0x0049, "iface-1", "I1"));  // the other family's
  amps.bus->plug(infoFor(0x004D, "amp-2", "A2"));
  ASSERT_EQ(amps.attach(), 0);
  ASSERT_EQ(amps.family->getDeviceCount(), 2);
  EXPECT_EQ(amps.deviceIdAt(0), "amp-1");
  EXPECT_EQ(amps.deviceIdAt(1), "amp-2");
  EXPECT_TRUE(amps.family->getDevice(0)->isAvailable());
  EXPECT_EQ(amps.family->getDevice(0)->getFlags() & HostDeviceInterface::kKeepOpenDuringUpdate,
            HostDeviceInterface::kKeepOpenDuringUpdate);
  EXPECT_EQ(amps.family->getDevice(2), CoreObject::emptyDevice());
  EXPECT_EQ(amps.bus->present[1]->adaptersAlive, 0) << "an adapter nobody takes is released";

  DfuFamily interfaces;
  interfaces.bus->present = amps.bus->present;
  ASSERT_EQ(interfaces.attach(), 0);
  ASSERT_EQ(interfaces.family->getDeviceCount(), 1);
  EXPECT_EQ(interfaces.deviceIdAt(0), "iface-1");
}

TEST(DeviceFamilyManager, AttachFailures) {
  MessageFamily refused;
  refused.bus->startResult = kResultServiceMissing;
  refused.bus->plug(infoFor(0x0048, "amp-1", "A1"));
  EXPECT_EQ(refused.attach(), kResultServiceMissing);
  EXPECT_EQ(refused.family->getDeviceCount(), 0);

  auto* sourceless = new UsbDfuFamilyManager(nullptr);
  FakeHost host;
  EXPECT_EQ(sourceless->attach(&host), kResultNotAvailable);
  EXPECT_EQ(sourceless->getModelName(0), nullptr);
  sourceless->release();
}

TEST(CorvelMessageFamilyManager, ReplugReusesTheDeviceAndUnplugLeavesItListed) {
  MessageFamily amps;
  auto amp = amps.bus->plug(infoFor(0x0048, "amp-1", "A1"));
  amps.attach();
  HostDeviceInterface* first = amps.family->getDevice(0);

  amps.bus->unplug(amp);
  amps.changed();
  EXPECT_EQ(amps.family->getDeviceCount(), 1);
  EXPECT_FALSE(first->isAvailable());
  EXPECT_EQ(amp->closes, 1);
  EXPECT_EQ(amp->adaptersAlive, 0);

  amps.bus->replug(amp);
  amps.changed();
  EXPECT_EQ(amps.family->getDeviceCount(), 1);
  EXPECT_EQ(amps.family->getDevice(0), first);
  EXPECT_TRUE(first->isAvailable());
  EXPECT_EQ(amp->opens, 2);
  EXPECT_EQ(amps.host.familyCodes, (std::vector<int32_t>{1, 1}));

  // A refresh while present keeps the open adapter.
  amps.changed();
  EXPECT_EQ(amp->opens, 2);
  EXPECT_EQ(amp->adaptersAlive, 1);
}

TEST(UsbDfuFamilyManager, RescanReopensAndAFailingAdapterSkipsOnlyItsDevice) {
  DfuFamily interfaces;
  auto first = interfaces.bus->plug(infoFor(0x0049, "iface-1", "I1"));
  auto second = interfaces.bus->plug(infoFor(0x0049, "iface-2", "I2"));
  interfaces.attach();
  ASSERT_EQ(interfaces.family->getDeviceCount(), 2);

  interfaces.bus->failingIndexes = {0};
  EXPECT_FALSE(interfaces.family->refresh());
  EXPECT_FALSE(interfaces.family->getDevice(0)->isAvailable());
  EXPECT_TRUE(interfaces.family->getDevice(1)->isAvailable());
  EXPECT_EQ(second->opens, 2) << "closed and opened again";

  interfaces.bus->failingIndexes.clear();
  EXPECT_TRUE(interfaces.family->refresh());
  EXPECT_EQ(interfaces.family->getDeviceCount(), 2);
  EXPECT_TRUE(interfaces.family->getDevice(0)->isAvailable());

  // While updating, source changes are passed on but do not refresh.
  interfaces.family->setUpdating(true);
  interfaces.changed();
  EXPECT_EQ(first->opens, 2);
  interfaces.family->poll();
  EXPECT_EQ(interfaces.bus->polls, 0);
  interfaces.family->setUpdating(false);
  interfaces.family->poll();
  EXPECT_EQ(interfaces.bus->polls, 1);
}

TEST(DeviceFamilyManager, DeviceUnderUpdateTakesOverOnlyItsOwnUnit) {
  MessageFamily amps;
  auto amp = amps.bus->plug(infoFor(0x0048, "amp-1", "A1"));
  amps.attach();
  auto* updating = static_cast<HardwareDevice*>(static_cast<CoreObject*>(amps.family->getDevice(0)));
  amps.family->setDeviceUnderUpdate(updating);
  amps.bus->unplug(amp);
  amps.changed();

  // Another unit of the same model plugged in meanwhile is its own device.
  amps.bus->plug(infoFor(0x0048, "amp-other", "B7"));
  amps.changed();
  EXPECT_EQ(amps.family->getDeviceCount(), 2);
  EXPECT_FALSE(updating->isAvailable());

  // The unit itself, back under a new identity, is taken over.
  amps.bus->plug(infoFor(0x0048, "amp-1-bootloader", "A1"));
  amps.family->refreshIfUpdating();
  EXPECT_EQ(amps.family->getDeviceCount(), 2);
  EXPECT_TRUE(updating->isAvailable());
  EXPECT_EQ(amps.deviceIdAt(0), "amp-1-bootloader");
  EXPECT_EQ(amps.host.familyCodes.back(), 1);
}

TEST(DeviceFamilyManager, ModelNamesAndFindDevice) {
  DfuFamily interfaces;
  interfaces.bus->plug(infoFor(0x0049, "iface-1", "I1"));
  interfaces.bus->plug(infoFor(0x0049, "iface-2", "I2"));
  interfaces.attach();
  EXPECT_NE(interfaces.family->getModelName(0), nullptr);
  EXPECT_EQ(interfaces.family->getModelName(1), nullptr);
  EXPECT_STREQ(interfaces.family->getModelName(-1), "");

  FindDeviceRequest request;
  EXPECT_EQ(interfaces.family->findDevice(&request, "I2"), 0);
  EXPECT_EQ(request.deviceIndex, 1);
  EXPECT_EQ(request.channelValue, 7);
  EXPECT_EQ(interfaces.family->findDevice(&request, "nope"), kResultNotFound);
}

// The updater's thread calls poll and refreshIfUpdating while the main thread
// polls; run under ThreadSanitizer this shows the calls never overlap.
TEST(DeviceFamilyManager, UpdaterAndMainThreadCallsAreSerialised) {
  MessageFamily amps;
  auto amp = amps.bus->plug(infoFor(0x0048, "amp-1", "A1"));
  amps.attach();
  amps.family->setDeviceUnderUpdate(
      static_cast<HardwareDevice*>(static_cast<CoreObject*>(amps.family->getDevice(0))));
  std::atomic<bool> stop{false};
  std::thread updater([&] {
    for (int i = 0; i < 200; ++i) {
      amps.family->poll();
      amps.family->refreshIfUpdating();
    }
    stop = true;
  });
  int rounds = 0;
  while (!stop || rounds < 200) {
    amps.family->poll();
    amps.family->getDevice(0)->isAvailable();
    ++rounds;
  }
  updater.join();
  amps.family->setDeviceUnderUpdate(nullptr);
  EXPECT_EQ(amps.family->getDeviceCount(), 1);
  EXPECT_EQ(amp->adaptersAlive, 1);
}

}  // namespace
