// The audio interfaces on the simulated bus as the USB DFU family lists them:
// in either mode, followed across a reboot through the main loop's poll, with
// their installed version.
#include "ampbridge/testing/fakehost.h"
#include "families/managers/tests/simulatedinterface.h"
#include "families/managers/usbdfufamilymanager.h"
#include "families/sdkdevices/bootmodeadapter.h"
#include "families/sdkdevices/sdkdeviceadapter.h"
#include "sdk/factories/familyenumeratorregistry.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace simulatedinterface {
namespace {

// A host like the application's: it leaves watching the bus to the family,
// and its main loop calls the family's poll.
class LoopHost final : public DeviceFamilyHostInterface {
public:
  bool hostQuery() override { return false; }
  int32_t familyChanged(DeviceFamilyManagerInterface*, int32_t code) override {
    familyCodes.push_back(code);
    return 0;
  }
  int32_t deviceChanged(DeviceFamilyManagerInterface*, HostDeviceInterface*, int32_t) override { return 0; }
  HostServicesInterface* getHostServices() override { return &services; }

  FakeHost services;
  std::vector<int32_t> familyCodes;
};

// The ids of the devices the family lists as available once its poll, run as
// the main loop runs it, has seen the bus settle on `expected` (or after
// three seconds). A device that left stays listed, unavailable.
std::vector<std::string> listedAfterPolls(UsbDfuFamilyManager& family, const std::vector<std::string>& expected) {
  std::vector<std::string> ids;
  for (int pass = 0; pass < 3000; ++pass) {
    family.poll();
    ids.clear();
    for (int32_t i = 0; i < family.getDeviceCount(); ++i) {
      HostDeviceInterface* device = family.getDevice(i);
      DeviceDescription description;
      device->getDescription(&description);
      if (device->isAvailable()) ids.emplace_back(description.deviceId);
    }
    if (ids == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ids;
}

TEST_F(AudioInterfaceOnBusTest, TheListIsAViewOverTheFamilysOneEnumeratorAndKeepsNothingOfItsOwn) {
  // The process's list shows the registry's enumerator of the family, the
  // object any other user of the family reaches too.
  EXPECT_EQ(static_cast<korsdk::DeviceEnumeratorInterface*>(&CorvelDeviceList::shared()->enumerator()),
            korsdk::getFamilyEnumerator(CorvelDeviceList::kFamilyId));

  // What another user of the enumerator lists, the list shows at once, and
  // it makes the units' objects from that listing.
  SkippingClock clock;
  const Unit unit = plug(4, u"PIO0001");
  ASSERT_EQ(units_.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(list_->count(), 1u);
  SdkListedUnit listed;
  ASSERT_TRUE(list_->unit(0, &listed));
  EXPECT_EQ(listed.typeId, kTypeId);
  std::unique_ptr<korsdk::UsbAudioDevice> device;
  EXPECT_EQ(list_->createDevice(listed.containerId, &device), TLSTATUS_SUCCESS);
  EXPECT_NE(device, nullptr);
  std::unique_ptr<korsdk::DeviceFirmwareUpdateInterface> update;
  EXPECT_EQ(list_->createFirmwareUpdate(listed.containerId, &update), TLSTATUS_SUCCESS);
  EXPECT_NE(update, nullptr);
  EXPECT_EQ(list_->createFirmwareUpdate("{00000000-0000-0000-0000-000000000000}", &update), TLSTATUS_NOT_FOUND);
  EXPECT_EQ(update, nullptr);
  EXPECT_EQ(list_->createDevice("", &device), TLSTATUS_NOT_FOUND);
  EXPECT_EQ(device, nullptr);

  bus::unplug(unit.usb);
  ASSERT_EQ(units_.EnumerateDevices(), TLSTATUS_SUCCESS);
  EXPECT_EQ(list_->count(), 0u);
}

TEST_F(AudioInterfaceOnBusTest, AUnitRebootedIntoItsBootloaderAndBackReachesTheFamilysListThroughItsPoll) {
  auto* family = new UsbDfuFamilyManager(new SdkDeviceSource(list_));
  LoopHost host;
  ASSERT_EQ(family->attach(&host), kResultSuccess);
  EXPECT_EQ(family->getDeviceCount(), 0);

  const Unit unit = plug(4, u"PIO0001");
  EXPECT_EQ(listedAfterPolls(*family, {"PIO0001"}), (std::vector<std::string>{"PIO0001"}));
  EXPECT_FALSE(host.familyCodes.empty()) << "the host heard of the change";

  bus::reenumerate(unit.usb, unit.sim->spec(bus::DfuDevice::Mode::dfu));  // 004A
  EXPECT_EQ(listedAfterPolls(*family, {"BOOTLOADER_VID_1ED8_PID_0049"}),
            (std::vector<std::string>{"BOOTLOADER_VID_1ED8_PID_0049"}));

  bus::reenumerate(unit.usb, applicationSpec(*unit.sim));  // 0049 again
  EXPECT_EQ(listedAfterPolls(*family, {"PIO0001"}), (std::vector<std::string>{"PIO0001"}));

  bus::unplug(unit.usb);
  EXPECT_EQ(listedAfterPolls(*family, {}), (std::vector<std::string>{}));
  family->detach();
  family->release();
}

TEST_F(AudioInterfaceOnBusTest, EachModeGetsItsAdapterAndNothingMovesBeforeThePollDeliversTheBussReports) {
  Listener listener;
  SdkDeviceSource source(list_);
  ASSERT_EQ(source.start(&listener), kResultSuccess);
  const Unit unit = plug(4, u"PIO0001");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(list_->changeCount(), 0u) << "the reports wait for the main loop";
  ASSERT_TRUE(polledChange(source, listener));
  ASSERT_EQ(source.getCount(), 1);
  std::unique_ptr<DeviceAdapter> adapter = adapterOf(source, "PIO0001");
  ASSERT_NE(dynamic_cast<SdkDeviceAdapter*>(adapter.get()), nullptr);
  DeviceInfoRecord record;
  ASSERT_EQ(adapter->readInfo(&record), kResultSuccess);
  EXPECT_EQ(record.typeId, kTypeId);
  EXPECT_EQ(record.installedVersion, 0x0104);
  adapter.reset();

  bus::reenumerate(unit.usb, unit.sim->spec(bus::DfuDevice::Mode::dfu));
  ASSERT_TRUE(polledChange(source, listener));
  ASSERT_EQ(source.getCount(), 1);
  adapter = adapterOf(source, "BOOTLOADER_VID_1ED8_PID_0049");
  EXPECT_NE(dynamic_cast<BootModeAdapter*>(adapter.get()), nullptr);
  source.stop();
}

class RecordingSink final : public AdapterEventSink {
public:
  void onAdapterEvent(uint32_t flags) override { events.push_back(flags); }
  std::vector<uint32_t> events;
};

// A clock chosen through the driver, and a rate the unit changes on its own,
// come back as the driver's notices, which the main loop's poll hands to the
// device as the changes it reloads on.
TEST_F(AudioInterfaceOnBusTest, DriverNoticesOfTheUnitReachTheSinkAsTheChangesTheDeviceReloadsOn) {
  bus::DfuDevice::Options options;
  options.mode = bus::DfuDevice::Mode::application;
  options.interfaceNumber = 3;  // after the audio function's control and streaming interfaces
  options.portPath = {4};
  bus::AudioFunctionOptions audio;
  audio.clockSources = {{.id = 0x10, .name = u"Internal"},
                        {.id = 0x11, .name = u"S/PDIF In", .internal = false, .rates = {48000}}};
  audio.interruptOnHostChange = false;  // the driver's own notices alone tell of its changes
  options.audio = audio;
  Listener listener;
  SdkDeviceSource source(list_);
  ASSERT_EQ(source.start(&listener), kResultSuccess);
  auto sim = std::make_shared<bus::DfuDevice>(options);
  const bus::UsbDevice usb = bus::plug(sim->spec(bus::DfuDevice::Mode::application), {sim});
  ASSERT_TRUE(polledChange(source, listener));
  std::unique_ptr<DeviceAdapter> adapter = adapterOf(source, "PIO0001");
  ASSERT_NE(adapter, nullptr);
  RecordingSink sink;
  ASSERT_EQ(adapter->open(&sink), kResultSuccess);

  AudioSettingsRequest settings;
  ASSERT_EQ(adapter->readAudioSettings(&settings), kResultSuccess);
  EXPECT_EQ(settings.clockSourceIndex, 0);
  settings.clockSourceIndex = 1;
  settings.sampleRate = 48000;
  adapter->applyAudioSettings(&settings);
  EXPECT_TRUE(sink.events.empty()) << "nothing reaches the device outside the poll";
  adapter->collectEvents(true);
  adapter->collectEvents(false);
  EXPECT_EQ(sink.events, (std::vector<uint32_t>{AdapterEventSink::kSampleRateChanged |
                                                AdapterEventSink::kParametersChanged}));

  // The unit's clock runs at another rate: the poll that comes after its
  // report hands the device a rate change.
  sink.events.clear();
  ASSERT_TRUE(sim->audio()->changeSampleRate(usb, 0x11, 44100));
  for (int poll = 0; poll < 3000 && sink.events.empty(); ++poll) {
    adapter->collectEvents(true);
    adapter->collectEvents(false);
    if (sink.events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(sink.events, (std::vector<uint32_t>{AdapterEventSink::kSampleRateChanged}));

  // Closed, the adapter hears no more.
  adapter->close();
  sink.events.clear();
  settings.clockSourceIndex = 0;
  adapter->applyAudioSettings(&settings);
  adapter->collectEvents(true);
  adapter->collectEvents(false);
  EXPECT_TRUE(sink.events.empty());
  adapter.reset();
  source.stop();
}

TEST_F(AudioInterfaceOnBusTest, TheFamilyListsEachUnitWithItsInstalledVersion) {
  const Unit first = plug(4, u"PIO0001");
  const Unit second = plug(5, u"0000");
  auto* family = new UsbDfuFamilyManager(new SdkDeviceSource(list_));
  FakeHost host;
  ASSERT_EQ(family->attach(&host), kResultSuccess);
  ASSERT_EQ(family->getDeviceCount(), 2);
  for (int poll = 0; poll < 3; ++poll) family->poll();
  std::vector<std::string> ids;
  for (int32_t i = 0; i < family->getDeviceCount(); ++i) {
    HostDeviceInterface* device = family->getDevice(i);
    DeviceDescription description;
    device->getDescription(&description);
    ids.emplace_back(description.deviceId);
    EXPECT_STREQ(description.name, "Pellor I/O");
    EXPECT_EQ(description.firmwareVersion, 0x0104);
    EXPECT_TRUE(device->isAvailable());
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"0000_0049", "PIO0001"}));
  family->detach();
  family->release();
}

// The process's list shared as the application shares it: an update job's
// thread enumerates again and again while the main loop delivers the bus's
// reports and opens units, and units come, go and reboot meanwhile.
TEST_F(AudioInterfaceOnBusTest, TheListServesTheMainLoopAndAnUpdatersThreadAtOnceWhileUnitsComeAndGo) {
  const Unit steady = plug(4, u"PIO0001");
  Unit moving = plug(5, u"PIO0002");
  ASSERT_EQ(list_->enumerate(), TLSTATUS_SUCCESS);
  ASSERT_EQ(list_->enableNotification(), TLSTATUS_SUCCESS);
  std::atomic<bool> done{false};
  std::thread updater([&] {
    while (!done.load()) list_->enumerate();
  });
  std::thread bus([&] {
    for (int round = 0; round < 30; ++round) {
      bus::reenumerate(moving.usb, moving.sim->spec(bus::DfuDevice::Mode::dfu));
      bus::reenumerate(moving.usb, applicationSpec(*moving.sim));
      bus::unplug(moving.usb);
      moving = plug(5, u"PIO0002");
    }
    done.store(true);
  });
  while (!done.load()) {
    list_->serviceNotifications();
    const uint32_t count = list_->count();
    for (uint32_t i = 0; i < count + 1; ++i) {
      SdkListedUnit unit;
      if (!list_->unit(i, &unit) || unit.inBootloader) continue;
      std::unique_ptr<korsdk::UsbAudioDevice> device;
      list_->createDevice(unit.containerId, &device);
    }
  }
  updater.join();
  bus.join();
  // The bus's reports reach the kit on its own thread: wait for them as the
  // main loop would, a pass at a time.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (list_->changeCount() == 0 && std::chrono::steady_clock::now() < giveUp) {
    list_->serviceNotifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(list_->changeCount(), 0u);
  list_->disableNotification();
  ASSERT_EQ(list_->enumerate(), TLSTATUS_SUCCESS);
  EXPECT_EQ(list_->count(), 2u);
  SdkListedUnit unit;
  ASSERT_TRUE(list_->unit(0, &unit));
  std::unique_ptr<korsdk::UsbAudioDevice> device;
  EXPECT_EQ(list_->createDevice(unit.containerId, &device), TLSTATUS_SUCCESS);
  EXPECT_NE(device, nullptr);
  EXPECT_TRUE(bus::plugged(steady.usb));
}

}  // namespace
}  // namespace simulatedinterface
