// The audio interfaces on the simulated bus as the USB DFU family lists them:
// in either mode, followed across a reboot through the main loop's poll, with
// their installed version.
#include "../../../core/module/tests/fakehost.h"
#include "families/managers/usbdfufamilymanager.h"
#include "families/sdkdevices/bootmodeadapter.h"
#include "families/sdkdevices/sdkdeviceadapter.h"
#include "simulatedinterface.h"

namespace simulatedinterface {
namespace {

// One unit goes through arrival, bootloader, application and removal. After each step the change
// must be seen through the poll before the count is read, and the count stays at 1 across both
// reboots: the unit is replaced in the list, not added twice.
TEST_F(AudioInterfaceOnBusTest, AUnitFollowedThroughItsBootloaderAndBackReachesTheListThroughThePoll) {
  Listener listener;
  SdkDeviceSource source(list_);
  ASSERT_EQ(source.start(&listener), kResultSuccess);
  EXPECT_EQ(source.getCount(), 0);

  const Unit unit = plug(4, u"PIO0001");
  ASSERT_TRUE(polledChange(source, listener));
  ASSERT_EQ(source.getCount(), 1);
  std::unique_ptr<DeviceAdapter> adapter = adapterOf(source, "PIO0001");
  ASSERT_NE(dynamic_cast<SdkDeviceAdapter*>(adapter.get()), nullptr);
  DeviceInfoRecord record;
  ASSERT_EQ(adapter->readInfo(&record), kResultSuccess);
  EXPECT_EQ(record.typeId, kTypeId);
  EXPECT_EQ(record.installedVersion, 0x0104);
  // The adapter owns the SDK device and its open driver device, so it is released before the bus
  // takes that device away.
  adapter.reset();

  bus::reenumerate(unit.usb, unit.sim->spec(bus::DfuDevice::Mode::dfu));
  ASSERT_TRUE(polledChange(source, listener));
  ASSERT_EQ(source.getCount(), 1);
  // In DFU mode the unit is listed under an id built from its vendor and product ids, not under
  // PIO0001, and gets the other adapter class.
  adapter = adapterOf(source, "BOOTLOADER_VID_1ED8_PID_0049");
  ASSERT_NE(dynamic_cast<BootModeAdapter*>(adapter.get()), nullptr);
  adapter.reset();

  bus::reenumerate(unit.usb, applicationSpec(*unit.sim));
  ASSERT_TRUE(polledChange(source, listener));
  ASSERT_EQ(source.getCount(), 1);
  EXPECT_NE(dynamic_cast<SdkDeviceAdapter*>(adapterOf(source, "PIO0001").get()), nullptr);

  bus::unplug(unit.usb);
  ASSERT_TRUE(polledChange(source, listener));
  EXPECT_EQ(source.getCount(), 0);
  source.stop();
}

TEST_F(AudioInterfaceOnBusTest, TheFamilyListsEachUnitWithItsInstalledVersion) {
  const Unit first = plug(4, u"PIO0001");
  // The serial 0000 is a placeholder, so this unit is expected below as 0000_0049, with the
  // product id appended.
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
  // Sorting keeps the order of enumeration out of the test; 0000_0049 sorts before PIO0001.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"0000_0049", "PIO0001"}));
  family->detach();
  family->release();
}

}  // namespace
}  // namespace simulatedinterface
