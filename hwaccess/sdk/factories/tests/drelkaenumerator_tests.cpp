// The pad controllers' enumerator on the simulated bus: one process-wide
// object whose list is rebuilt by every run, and whose change count follows
// the bus once the main loop services it.
#include <gtest/gtest.h>
#include <poll.h>

#include <simbus/dfudevice.h>
#include <simbus/usb.h>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/devices/deviceinterface.h"
#include "sdk/factories/drelkaenumerator.h"
#include "sdk/firmwareupdate/devicefirmwareupdateinterface.h"
#include "sdk/models/devicemodeldb.h"

namespace korsdk {
namespace {

namespace bus = SimBus::Usb;

// The enumerator is one object for the whole process, so its list lives on from test to test. Only
// the bus starts out empty each time, and a test must run EnumerateDevices itself before it reads
// the list.
class DrelkaEnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override { bus::reset(); }
  void TearDown() override {
    // The watch would otherwise stay armed into the next test, since the enumerator outlives this
    // one. Disarming comes before the reset so that nothing is being watched while the bus is
    // emptied.
    DrelkaEnumerator::Instance().DisablePnpNotification();
    bus::reset();
  }

  // The port is the whole port path, so pads plugged together need different ports. The returned
  // handle is only needed by a test that unplugs the pad later.
  static bus::UsbDevice plugPad(bus::DfuDevice::Mode mode, uint8_t port, std::u16string serial = u"PAD0001") {
    bus::DfuDevice::Options options;
    options.serialNumber = std::move(serial);
    options.vendorId = 0x194F;
    // The same unit shows one product id while its application runs and another in DFU mode; the
    // mode option picks which of the two the bus sees first.
    options.applicationProductId = 0x0206;
    options.dfuProductId = 0x0207;
    options.mode = mode;
    options.portPath = {port};
    return bus::DfuDevice::plugNew(std::move(options)).first;
  }
};

TEST_F(DrelkaEnumeratorTest, EveryRunRebuildsTheListOfPadControllers) {
  DrelkaEnumerator& pads = DrelkaEnumerator::Instance();
  EXPECT_EQ(&pads, &DrelkaEnumerator::Instance());
  plugPad(bus::DfuDevice::Mode::application, 4);
  const bus::UsbDevice second = plugPad(bus::DfuDevice::Mode::application, 5);
  ASSERT_EQ(pads.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(pads.EnumerateDevices(), TLSTATUS_SUCCESS);  // not appended twice
  // Two runs over two pads must still give 2 entries; a run that appended to the old list would
  // give 4.
  EXPECT_EQ(pads.GetDeviceCount(), 2u);
  const uint64_t model = DeviceModelDb::instance().LookupModelInfoByUsbVidPid(0x194F, 0x0206);
  EXPECT_EQ(pads.GetDeviceInfo(1), (DeviceInfo{7, model, DeviceModelDb::kModeApplication, true}));
  // With 2 entries the last valid index is 1. Index 2 is the first one past the end and is
  // answered with a default DeviceInfo instead of an error.
  EXPECT_EQ(pads.GetDeviceInfo(2), DeviceInfo{});

  bus::unplug(second);
  // The list is read again only after a further run, which has to drop the unplugged pad: 2
  // entries become 1.
  ASSERT_EQ(pads.EnumerateDevices(), TLSTATUS_SUCCESS);
  EXPECT_EQ(pads.GetDeviceCount(), 1u);
}

TEST_F(DrelkaEnumeratorTest, ChangeCountFollowsTheBusThroughTheMainLoop) {
  DrelkaEnumerator& pads = DrelkaEnumerator::Instance();
  ASSERT_EQ(pads.EnablePnpNotification(), TLSTATUS_SUCCESS);
  const std::vector<int> descriptors = pads.PnpDescriptors();
  // Without a descriptor the poll below would have nothing to wait for and would simply run out
  // its timeout.
  ASSERT_FALSE(descriptors.empty());
  // The pad arrives after the watch was armed, so its arrival is the one change to be counted.
  plugPad(bus::DfuDevice::Mode::dfu, 4);
  std::vector<pollfd> polled;
  for (int descriptor : descriptors) {
    polled.push_back({descriptor, POLLIN, 0});
  }
  // Waits at most 5 seconds for the arrival to show. poll gives 0 on a timeout and -1 on an error,
  // so both fail the comparison.
  ASSERT_GT(poll(polled.data(), polled.size(), 5000), 0);
  // A readable descriptor alone does not move the count: the change stays pending until ServicePnp
  // runs, which then returns the new count of 1.
  EXPECT_EQ(pads.GetPnpChangeCount(), 0u);
  EXPECT_EQ(pads.ServicePnp(), 1u);
  EXPECT_EQ(pads.GetPnpChangeCount(), 1u);
  pads.DisablePnpNotification();
  // Disarming also starts the count over, so a count remembered from an earlier watch cannot be
  // compared with one from a later watch.
  EXPECT_EQ(pads.GetPnpChangeCount(), 0u);
}

std::u16string serialOf(DeviceInterface& pad) {
  UsbDeviceProperties properties;
  // An ASSERT cannot be used in a function that returns a value, so a failed read is recorded and
  // the caller gets the serial number as it stands.
  EXPECT_EQ(pad.GetUsbDevicePropertiesInterface()->GetDeviceProperties(properties), TLSTATUS_SUCCESS);
  return properties.serialNumberString;
}

TEST_F(DrelkaEnumeratorTest, EachEntryOpensThePadControllerOfItsPhysicalUnitOnly) {
  const bus::UsbDevice first = plugPad(bus::DfuDevice::Mode::application, 4, u"PAD0004");
  plugPad(bus::DfuDevice::Mode::application, 5, u"PAD0005");
  DrelkaEnumerator& pads = DrelkaEnumerator::Instance();
  ASSERT_EQ(pads.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(pads.GetDeviceCount(), 2u);
  // Which pad gets which index is not assumed; the serial numbers read through the opened devices
  // tell it.
  std::vector<std::u16string> serials;
  for (uint32_t index = 0; index < 2; ++index) {
    DeviceObjResult made = pads.CreateDeviceObj(index);
    ASSERT_EQ(made.status, TLSTATUS_SUCCESS);
    ASSERT_TRUE(made.device);
    EXPECT_EQ(made.device->GetFamilyId(), 7);
    EXPECT_EQ(made.device->GetDeviceTypeId(), pads.GetDeviceInfo(index).modelId);
    EXPECT_EQ(made.device->GetDeviceInterface(), nullptr);
    serials.push_back(serialOf(*made.device));
  }
  EXPECT_NE(serials[0], serials[1]);

  // One unit leaves: its entry must not open the pad that remains, the only
  // one the engine still finds.
  const uint32_t leaving = serials[0] == u"PAD0004" ? 0 : 1;
  // The list is deliberately not made again, so both entries are still there and creation itself
  // has to notice that one unit is gone.
  bus::unplug(first);
  testing::TraceCapture traces;
  const DeviceObjResult gone = pads.CreateDeviceObj(leaving);
  EXPECT_EQ(gone.status, TLSTATUS_NOT_FOUND);
  EXPECT_FALSE(gone.device);
  EXPECT_TRUE(traces.contains("Physical Unit "));
  // With two entries, 1 - leaving is the other index: 0 gives 1 and 1 gives 0.
  DeviceObjResult stays = pads.CreateDeviceObj(1 - leaving);
  ASSERT_EQ(stays.status, TLSTATUS_SUCCESS);
  EXPECT_EQ(serialOf(*stays.device), u"PAD0005");
}

TEST_F(DrelkaEnumeratorTest, CreationAnswersForEveryKindOfRequest) {
  plugPad(bus::DfuDevice::Mode::dfu, 4);
  DrelkaEnumerator& pads = DrelkaEnumerator::Instance();
  ASSERT_EQ(pads.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(pads.GetDeviceCount(), 1u);
  // In DFU mode a pad controller has no device object, but its update can
  // be prepared.
  EXPECT_EQ(pads.CreateDeviceObj(0).status, TLSTATUS_NOT_FOUND);
  const FirmwareUpdateObjResult update = pads.CreateFirmwareUpdateObj(0);
  EXPECT_EQ(update.status, TLSTATUS_SUCCESS);
  EXPECT_TRUE(update.update);
  // One pad is listed, so index 1 is already out of range for both kinds of object.
  EXPECT_EQ(pads.CreateDeviceObj(1).status, TLSTATUS_INVALID_INDEX);
  EXPECT_EQ(pads.CreateFirmwareUpdateObj(1).status, TLSTATUS_INVALID_INDEX);
  // Pad controllers have no channels.
  EXPECT_EQ(pads.CreateDeviceObjByChannelId(u"IN 1").status, TLSTATUS_NOT_POSSIBLE);
}

TEST_F(DrelkaEnumeratorTest, APadControllerWithoutASerialNumberStillGivesItsProperties) {
  for (const std::u16string& serial : {std::u16string(u"PAD0009"), std::u16string()}) {
    SCOPED_TRACE(serial.size());
    // Both passes plug into port 4, so the pad of the first pass has to leave before the second is
    // plugged.
    bus::reset();
    plugPad(bus::DfuDevice::Mode::application, 4, serial);
    DrelkaEnumerator& pads = DrelkaEnumerator::Instance();
    ASSERT_EQ(pads.EnumerateDevices(), TLSTATUS_SUCCESS);
    DeviceObjResult made = pads.CreateDeviceObj(0);
    ASSERT_EQ(made.status, TLSTATUS_SUCCESS);
    UsbDeviceProperties properties;
    // The old text shows whether the field is really written: for the pad without a serial number
    // it must come back empty, not untouched.
    properties.serialNumberString = u"stale";
    ASSERT_EQ(made.device->GetUsbDevicePropertiesInterface()->GetDeviceProperties(properties), TLSTATUS_SUCCESS);
    EXPECT_EQ(properties.vendorId, 0x194Fu);
    EXPECT_EQ(properties.productId, 0x0206u);
    EXPECT_EQ(properties.manufacturerString, u"Maker");
    EXPECT_EQ(properties.serialNumberString, serial);
  }
}

// A program may end with the enumerator still watching the bus (nobody
// disarmed it): ending it must not touch the kit's bus objects, which the
// program ends first since they were made after the enumerator.
TEST(DrelkaEnumeratorExitTest, AProgramEndingWhileTheBusIsWatchedEndsCleanly) {
  // In this style the child process runs the test program anew up to this test instead of going on
  // from a fork, so its enumerator and bus start fresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs the destructors of static objects, which is the step under test, while
  // std::_Exit skips them. Code 3 therefore means that the watch could not be armed, and a crash
  // during the teardown shows as something other than a normal exit with 0.
  EXPECT_EXIT(
      {
        bus::reset();
        bus::DfuDevice::Options options;
        options.vendorId = 0x194F;
        options.applicationProductId = 0x0206;
        options.dfuProductId = 0x0207;
        bus::DfuDevice::plugNew(std::move(options));
        DrelkaEnumerator& pads = DrelkaEnumerator::Instance();
        if (pads.EnablePnpNotification() != TLSTATUS_SUCCESS) std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korsdk
