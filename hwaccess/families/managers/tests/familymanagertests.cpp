#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "ampbridge/testing/fakehost.h"
#include "core/runtime/coretime.h"
#include "families/devices/corvelmessagedevice.h"
#include "families/managers/corvelmessagefamilymanager.h"
#include "families/managers/tests/fakesource.h"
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
  HardwareDevice* hardwareAt(int32_t index) {
    return static_cast<HardwareDevice*>(static_cast<CoreObject*>(family->getDevice(index)));
  }

  std::shared_ptr<FakeBus> bus = std::make_shared<FakeBus>();
  FakeHost host;
  Family* family;
};

using MessageFamily = Attached<CorvelMessageFamilyManager>;
using DfuFamily = Attached<UsbDfuFamilyManager>;

// What the adapters report. An amplifier's HID adapter names the unit by its
// serial. The interface's SDK adapter does so too in application mode (a unit
// whose serial is all zeros gets an id of zeros and its product id, and no
// serial); in bootloader mode it reports no serial and an id made of the
// USB ids.
DeviceInfoRecord hidRecord(uint16_t productId, const char* serial) { return infoFor(productId, serial, serial); }
DeviceInfoRecord bootModeRecord() {
  DeviceInfoRecord record = infoFor(0x0049, "BOOTLOADER_VID_1ED8_PID_0049", "");
  record.keepOpenDuringUpdate = 1;
  return record;
}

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
  EXPECT_EQ(amps.bus->present[1]->adaptersAlive, 0) << "an adapter nobody takes is released";

  DfuFamily interfaces;
  interfaces.bus->present = amps.bus->present;
  ASSERT_EQ(interfaces.attach(), 0);
  ASSERT_EQ(interfaces.family->getDeviceCount(), 1);
  EXPECT_EQ(interfaces.deviceIdAt(0), "iface-1");
}

// A family whose list keeps a stale pointer in the slot after its last
// device, as a list that grew and shrank may: indexes at or past the count
// must never reach it.
class StaleSlotFamily final : public DeviceFamilyManager {
public:
  explicit StaleSlotFamily(DeviceSource* source) : DeviceFamilyManager(source, true) {}
  void leaveStaleSlot() {
    ASSERT_LT(children_.count(), children_.capacity());
    children_[children_.count()] = children_[0];
  }

protected:
  HardwareDevice* createDevice(const DeviceInfoRecord& record) override { return new UsbDfuDevice(record, this); }
  bool refreshWhileUpdating() const override { return true; }
};

TEST(DeviceFamilyManager, IndexesOutsideTheListGetTheEmptyDevice) {
  Attached<StaleSlotFamily> family;
  family.bus->plug(infoFor(0x0049, "iface-1", "I1"));
  family.bus->plug(infoFor(0x0049, "iface-2", "I2"));
  ASSERT_EQ(family.attach(), 0);
  family.family->leaveStaleSlot();
  for (int32_t index : {2, 3, -1, 1000}) {
    HostDeviceInterface* device = family.family->getDevice(index);
    EXPECT_EQ(device, CoreObject::emptyDevice()) << index;
    DeviceDescription description;
    device->getDescription(&description);
    EXPECT_STREQ(description.deviceId, "") << index;
  }
  EXPECT_EQ(family.deviceIdAt(1), "iface-2");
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

// Each amplifier model speaks the message protocol; only 0048 carries its
// application CRC in UpdateEnd rather than in a last data packet.
TEST(CorvelMessageFamilyManager, EachModelIsAMessageProtocolDeviceWithItsCrcPlace) {
  const struct {
    uint16_t productId;
    bool crcInLastPacket;
  } cases[] = {{0x0048, false}, {0x004C, true}, {0x004D, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.productId);
    MessageFamily amps;
    amps.bus->plug(infoFor(c.productId, "amp-1", "A1"));
    ASSERT_EQ(amps.attach(), kResultSuccess);
    auto* device = dynamic_cast<CorvelMessageDevice*>(amps.hardwareAt(0));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->crcInLastPacket(), c.crcInLastPacket);
  }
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

// The family's clock, set by the test for as long as it runs.
class TestClock {
public:
  explicit TestClock(int64_t start) : previous_(coreSetTimeSource(&read)) { now = start; }
  ~TestClock() { coreSetTimeSource(previous_); }
  static inline std::atomic<int64_t> now{0};

private:
  static int64_t read() { return now; }
  CoreTimeSource previous_;
};

TEST(CorvelMessageFamilyManager, AnAmplifierWhoseOpenFailedIsOpenedAgainAfterAPause) {
  TestClock clock(5000);
  MessageFamily amps;
  auto amp = amps.bus->plug(hidRecord(0x0048, "A1"));
  amp->openResult = 107;
  amps.attach();
  HostDeviceInterface* device = amps.family->getDevice(0);
  EXPECT_FALSE(device->isAvailable());
  EXPECT_EQ(amp->opens, 1);

  // Within the pause neither a poll nor a refresh tries again.
  clock.now += HardwareDevice::kReopenPauseMs - 1;
  amps.family->poll();
  amps.changed();
  EXPECT_EQ(amp->opens, 1);

  // After it a refresh closes the device and opens it again; it fails once more.
  clock.now += 1;
  amps.changed();
  EXPECT_EQ(amp->opens, 2);
  EXPECT_EQ(amp->closes, 1);
  EXPECT_EQ(amp->adaptersAlive, 1);
  amps.family->poll();
  EXPECT_EQ(amp->opens, 2) << "the pause starts again at the second failure";

  // With nothing changing on the bus, the host's poll tries when the pause is over.
  amp->openResult = 0;
  amps.host.familyCodes.clear();
  clock.now += HardwareDevice::kReopenPauseMs;
  amps.family->poll();
  EXPECT_EQ(amp->opens, 3);
  EXPECT_TRUE(device->isAvailable());
  EXPECT_EQ(amp->adaptersAlive, 1);
  EXPECT_EQ(amps.host.familyCodes, (std::vector<int32_t>{1})) << "the host lists it now";
  clock.now += HardwareDevice::kReopenPauseMs;
  amps.family->poll();
  EXPECT_EQ(amp->opens, 3);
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

TEST(DeviceFamilyManager, DeviceUnderUpdateTakesOverItsUnitInBootloaderModeAndBack) {
  const DeviceInfoRecord applicationModes[] = {infoFor(0x0049, "A1B2C3", "A1B2C3"), infoFor(0x0049, "0000_0049", "")};
  for (const DeviceInfoRecord& applicationMode : applicationModes) {
    SCOPED_TRACE(applicationMode.deviceId.c_str());
    DfuFamily interfaces;
    auto unit = interfaces.bus->plug(applicationMode);
    interfaces.attach();
    HardwareDevice* updating = interfaces.hardwareAt(0);
    FamilyUpdateScope scope(*interfaces.family, updating);

    interfaces.bus->unplug(unit);
    auto bootloader = interfaces.bus->plug(bootModeRecord());
    interfaces.family->refreshIfUpdating();
    ASSERT_EQ(interfaces.family->getDeviceCount(), 1);
    EXPECT_TRUE(updating->isAvailable());
    EXPECT_EQ(interfaces.deviceIdAt(0), "BOOTLOADER_VID_1ED8_PID_0049");
    EXPECT_EQ(bootloader->opens, 1);
    EXPECT_EQ(interfaces.host.familyCodes, (std::vector<int32_t>{1}));

    // Another unit, with a serial of its own, is never taken over.
    interfaces.bus->plug(infoFor(0x0049, "Z9Y8X7", "Z9Y8X7"));
    interfaces.family->refreshIfUpdating();
    ASSERT_EQ(interfaces.family->getDeviceCount(), 2);
    EXPECT_EQ(interfaces.deviceIdAt(0), "BOOTLOADER_VID_1ED8_PID_0049");
    EXPECT_EQ(interfaces.deviceIdAt(1), "Z9Y8X7");

    interfaces.bus->unplug(bootloader);
    interfaces.bus->replug(unit);
    interfaces.family->refreshIfUpdating();
    EXPECT_EQ(interfaces.family->getDeviceCount(), 2);
    EXPECT_TRUE(updating->isAvailable());
    EXPECT_EQ(interfaces.deviceIdAt(0), applicationMode.deviceId.c_str());
    EXPECT_EQ(unit->opens, 2);
  }
}

TEST(DeviceFamilyManager, AnotherAmplifierIsItsOwnDeviceWhileAnUpdateRuns) {
  MessageFamily amps;
  auto amp = amps.bus->plug(hidRecord(0x0048, "A1"));
  amps.attach();
  HardwareDevice* updating = amps.hardwareAt(0);
  FamilyUpdateScope scope(*amps.family, updating);
  amps.bus->unplug(amp);
  amps.changed();

  amps.bus->plug(hidRecord(0x0048, "B7"));
  amps.changed();
  ASSERT_EQ(amps.family->getDeviceCount(), 2);
  EXPECT_FALSE(updating->isAvailable());
  EXPECT_EQ(amps.deviceIdAt(1), "B7");

  amps.bus->replug(amp);
  amps.family->refreshIfUpdating();
  EXPECT_EQ(amps.family->getDeviceCount(), 2);
  EXPECT_TRUE(updating->isAvailable());
  EXPECT_EQ(amps.deviceIdAt(0), "A1");
}

// The unit leaves application mode and shows up without a serial within one
// refresh: the device under update must not keep talking to the unit that
// went away, and takes the new one over once that adapter is free.
TEST(DeviceFamilyManager, TakeoverLetsGoOfTheVanishedUnitsAdapter) {
  MessageFamily amps;
  auto amp = amps.bus->plug(hidRecord(0x0048, "A1"));
  amps.attach();
  HardwareDevice* updating = amps.hardwareAt(0);
  FamilyUpdateScope scope(*amps.family, updating);

  amps.bus->unplug(amp);
  auto bootloader = amps.bus->plug(infoFor(0x0048, "amp-boot", ""));
  amps.family->refreshIfUpdating();
  EXPECT_EQ(amp->adaptersAlive, 0) << "the vanished unit's adapter is closed";
  EXPECT_EQ(amps.deviceIdAt(0), "A1") << "the identity goes with the adapter";

  amps.family->refreshIfUpdating();
  ASSERT_EQ(amps.family->getDeviceCount(), 1);
  EXPECT_TRUE(updating->isAvailable());
  EXPECT_EQ(bootloader->opens, 1);
  EXPECT_EQ(bootloader->adaptersAlive, 1);
  EXPECT_EQ(amps.deviceIdAt(0), "amp-boot");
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

// The updater's thread calls poll and refreshIfUpdating while the unit goes
// into its bootloader and back, and the main thread polls and reads the
// device as the application does on every idle pass. scripts/tsan.sh runs
// this under ThreadSanitizer: any overlap of the two threads is reported.
TEST(DeviceFamilyManager, UpdaterAndMainThreadCallsAreSerialised) {
  MessageFamily amps;
  auto amp = amps.bus->plug(hidRecord(0x0048, "A1"));
  amps.attach();
  HardwareDevice* updating = amps.hardwareAt(0);
  std::atomic<bool> done{false};
  std::thread updater([&] {
    FamilyUpdateScope scope(*amps.family, updating);
    for (int i = 0; i < 200; ++i) {
      {
        // What the source sees changes only under the family's lock, as a
        // real source changes only inside the family's calls.
        CoreScopedLock busLock(amps.family->lock());
        amp->info = i % 2 == 0 ? infoFor(0x0048, "amp-boot", "") : hidRecord(0x0048, "A1");
        if (i % 3 == 0) {
          amps.bus->unplug(amp);
        } else if (amps.bus->present.empty()) {
          amps.bus->replug(amp);
        }
      }
      amps.family->refreshIfUpdating();
      amps.family->poll();
    }
    done = true;
  });
  int rounds = 0;
  while (!done || rounds < 200) {
    amps.family->poll();
    HostDeviceInterface* device = amps.family->getDevice(0);
    DeviceDescription description;
    device->getDescription(&description);
    device->isAvailable();
    device->getFlags();
    FirmwareInfoRequest info;
    device->getValue(&info.header);
    ++rounds;
  }
  updater.join();
  EXPECT_EQ(amps.family->deviceUnderUpdate(), nullptr);
  EXPECT_FALSE(amps.family->updating());
  EXPECT_EQ(amps.family->getDeviceCount(), 1) << "the unit came back to its own device every time";
  EXPECT_LE(amp->adaptersAlive, 1);
}

// The host reads a device's texts through the pointers of its description
// after the call has returned, so no other thread may rewrite them: what the
// updater's thread asks for is done on the host's next poll.
TEST(DeviceFamilyManager, UpdaterRefreshRunsOnTheHostsNextPoll) {
  DfuFamily interfaces;
  auto unit = interfaces.bus->plug(infoFor(0x0049, "A1B2C3", "A1B2C3"));
  interfaces.attach();
  FamilyUpdateScope scope(*interfaces.family, interfaces.hardwareAt(0));
  interfaces.bus->unplug(unit);
  auto bootloader = interfaces.bus->plug(bootModeRecord());

  std::thread updater([&] { interfaces.family->refreshIfUpdating(); });
  updater.join();
  EXPECT_EQ(interfaces.deviceIdAt(0), "A1B2C3");
  EXPECT_EQ(bootloader->opens, 0);
  EXPECT_TRUE(interfaces.host.familyCodes.empty());

  interfaces.family->poll();
  EXPECT_EQ(interfaces.deviceIdAt(0), "BOOTLOADER_VID_1ED8_PID_0049");
  EXPECT_EQ(bootloader->opens, 1);
  EXPECT_EQ(interfaces.host.familyCodes, (std::vector<int32_t>{1}));
  interfaces.family->poll();
  EXPECT_EQ(bootloader->opens, 1) << "asked once, done once";

  // A source polled on the updater's thread reports its change there too.
  MessageFamily amps;
  amps.attach();
  amps.bus->plug(hidRecord(0x0048, "A1"));
  std::thread polling([&] { amps.changed(); });
  polling.join();
  EXPECT_EQ(amps.family->getDeviceCount(), 0);
  amps.family->poll();
  ASSERT_EQ(amps.family->getDeviceCount(), 1);
  EXPECT_EQ(amps.deviceIdAt(0), "A1");
}

// The update ends with the unit back in its application: the updater asks a
// last refresh and leaves its scope before the host's next poll. That poll
// still gives the device its unit back, rather than leaving it under the
// bootloader's identity beside a second device for the same unit.
TEST(DeviceFamilyManager, ARefreshAskedJustBeforeTheUpdateEndsStillTakesTheUnitBack) {
  DfuFamily interfaces;
  auto unit = interfaces.bus->plug(infoFor(0x0049, "A1B2C3", "A1B2C3"));
  interfaces.attach();
  HostDeviceInterface* device = interfaces.family->getDevice(0);
  std::thread updater([&] {
    FamilyUpdateScope scope(*interfaces.family, interfaces.hardwareAt(0));
    {
      CoreScopedLock busLock(interfaces.family->lock());
      interfaces.bus->unplug(unit);
      interfaces.bus->plug(bootModeRecord());
    }
    interfaces.family->refreshIfUpdating();
  });
  updater.join();
  interfaces.family->poll();
  ASSERT_EQ(interfaces.deviceIdAt(0), "BOOTLOADER_VID_1ED8_PID_0049");

  updater = std::thread([&] {
    FamilyUpdateScope scope(*interfaces.family, interfaces.hardwareAt(0));
    {
      CoreScopedLock busLock(interfaces.family->lock());
      interfaces.bus->present = {unit};
    }
    interfaces.family->refreshIfUpdating();
  });
  updater.join();
  interfaces.family->poll();
  EXPECT_EQ(interfaces.family->getDeviceCount(), 1);
  EXPECT_EQ(interfaces.deviceIdAt(0), "A1B2C3");
  EXPECT_EQ(interfaces.family->getDevice(0), device);
  EXPECT_TRUE(device->isAvailable());
}

// scripts/tsan.sh runs this under ThreadSanitizer: the host copies the texts
// of the device under update while the updater's thread keeps asking for
// refreshes as the unit goes into its bootloader and back.
TEST(DeviceFamilyManager, UpdaterRefreshNeverRewritesATextTheHostReads) {
  DfuFamily interfaces;
  auto unit = interfaces.bus->plug(infoFor(0x0049, "A1B2C3", "A1B2C3"));
  auto bootloader = std::make_shared<FakeDevice>();
  bootloader->info = bootModeRecord();
  interfaces.attach();
  HostDeviceInterface* device = interfaces.family->getDevice(0);
  std::atomic<bool> done{false};
  std::thread updater([&] {
    FamilyUpdateScope scope(*interfaces.family, interfaces.hardwareAt(0));
    for (int i = 0; i < 200; ++i) {
      {
        CoreScopedLock busLock(interfaces.family->lock());
        interfaces.bus->present = {i % 2 == 0 ? bootloader : unit};
      }
      interfaces.family->refreshIfUpdating();
      interfaces.family->poll();
    }
    done = true;
  });
  std::set<std::string> seen;
  int rounds = 0;
  while (!done || rounds < 200) {
    interfaces.family->poll();
    DeviceDescription description;
    device->getDescription(&description);
    seen.insert(std::string(description.deviceId) + "|" + description.path);
    ++rounds;
  }
  updater.join();
  EXPECT_EQ(interfaces.family->getDeviceCount(), 1);
  for (const std::string& text : seen) {
    EXPECT_TRUE(text == "A1B2C3|A1B2C3" || text == "BOOTLOADER_VID_1ED8_PID_0049|A1B2C3") << text;
  }
}

// Another unit of the model may sit in its bootloader (an earlier update
// that failed, say) while a unit is updated. The device under update keeps
// talking to its own unit, listed by its serial, wherever the source lists
// the other one; it takes over a unit without a serial only when its own
// is gone.
TEST(DeviceFamilyManager, TheDeviceUnderUpdateKeepsItsOwnUnitOverAnotherOneInItsBootloader) {
  for (bool bootloaderFirst : {true, false}) {
    DfuFamily interfaces;
    auto unit = interfaces.bus->plug(infoFor(0x0049, "A1B2C3", "A1B2C3"));
    interfaces.attach();
    FamilyUpdateScope scope(*interfaces.family, interfaces.hardwareAt(0));
    auto other = std::make_shared<FakeDevice>();
    other->info = bootModeRecord();
    interfaces.bus->present = bootloaderFirst ? std::vector{other, unit} : std::vector{unit, other};
    interfaces.family->refreshIfUpdating();
    EXPECT_EQ(interfaces.deviceIdAt(0), "A1B2C3") << bootloaderFirst;
    EXPECT_EQ(unit->adaptersAlive, 1) << bootloaderFirst;
    EXPECT_EQ(other->opens, 0) << bootloaderFirst;
    EXPECT_EQ(other->adaptersAlive, 0) << bootloaderFirst;

    interfaces.bus->unplug(unit);
    interfaces.family->refreshIfUpdating();
    EXPECT_EQ(interfaces.deviceIdAt(0), "BOOTLOADER_VID_1ED8_PID_0049") << "its own unit gone, it takes the other";
    EXPECT_EQ(other->opens, 1);
  }

  // An amplifier family keeps its devices: the device under update, closed
  // since its unit went, does not take the other unit's bootloader either.
  MessageFamily amps;
  auto amp = amps.bus->plug(hidRecord(0x0048, "A1"));
  amps.attach();
  FamilyUpdateScope scope(*amps.family, amps.hardwareAt(0));
  amps.bus->unplug(amp);
  amps.family->refreshIfUpdating();
  ASSERT_FALSE(amps.family->getDevice(0)->isAvailable());
  auto other = amps.bus->plug(infoFor(0x0048, "BOOTLOADER_VID_1ED8_PID_0048", ""));
  amps.bus->replug(amp);
  amps.family->refreshIfUpdating();
  EXPECT_EQ(amps.deviceIdAt(0), "A1");
  EXPECT_TRUE(amps.family->getDevice(0)->isAvailable());
  EXPECT_EQ(other->opens, 0);
}

TEST(FamilyUpdateScope, RestoresTheFamilyHoweverTheUpdateEnds) {
  DfuFamily interfaces;
  interfaces.bus->plug(infoFor(0x0049, "iface-1", "I1"));
  interfaces.attach();
  auto* device = static_cast<HardwareDevice*>(static_cast<CoreObject*>(interfaces.family->getDevice(0)));
  {
    FamilyUpdateScope scope(*interfaces.family, device);
    EXPECT_TRUE(interfaces.family->updating());
    EXPECT_EQ(interfaces.family->deviceUnderUpdate(), device);
  }
  EXPECT_FALSE(interfaces.family->updating());
  EXPECT_EQ(interfaces.family->deviceUnderUpdate(), nullptr);

  // An update that unwinds, inside one that keeps the family updating.
  interfaces.family->setUpdating(true);
  try {
    FamilyUpdateScope scope(*interfaces.family, device);
    throw std::runtime_error("device vanished");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(interfaces.family->updating());
  EXPECT_EQ(interfaces.family->deviceUnderUpdate(), nullptr);
}

}  // namespace
