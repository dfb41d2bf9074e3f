// The family enumeration on the simulated bus: pad controllers (family 7)
// found in either mode through the kit, one entry each, with the container
// id that finds the unit again after a reboot.
#include <gtest/gtest.h>
#include <poll.h>

#include <simbus/dfudevice.h>
#include <simbus/usb.h>

#include "sdk/enumeration/familyenumeratorimpl.h"
#include "sdk/models/devicemodeldb.h"

namespace korsdk {
namespace {

namespace bus = SimBus::Usb;

class FamilyEnumeratorImplTest : public ::testing::Test {
 protected:
  void SetUp() override { bus::reset(); }
  void TearDown() override { bus::reset(); }

  static bus::UsbDevice plugPad(bus::DfuDevice::Mode mode, uint8_t port) {
    bus::DfuDevice::Options options;
    options.vendorId = 0x194F;
    options.applicationProductId = 0x0206;
    options.dfuProductId = 0x0207;
    options.mode = mode;
    options.portPath = {port};
    return bus::DfuDevice::plugNew(std::move(options)).first;
  }

  // As the main loop's poll would see the monitors: waits a few seconds at
  // most for a report (to fail rather than hang), or none for quiet.
  static bool readable(const FamilyEnumeratorImpl& pads, int timeoutMs) {
    std::vector<pollfd> descriptors;
    for (int descriptor : pads.PnpDescriptors()) {
      descriptors.push_back({descriptor, POLLIN, 0});
    }
    return !descriptors.empty() && poll(descriptors.data(), descriptors.size(), timeoutMs) > 0;
  }
};

TEST_F(FamilyEnumeratorImplTest, ListsEachPadControllerOnceWithTheModeOfTheFilterThatFoundIt) {
  plugPad(bus::DfuDevice::Mode::dfu, 5);
  plugPad(bus::DfuDevice::Mode::application, 4);
  FamilyEnumeratorImpl pads(7);
  ASSERT_EQ(pads.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(pads.GetDeviceCount(), 2u);

  const uint64_t model = DeviceModelDb::instance().LookupModelInfoByUsbVidPid(0x194F, 0x0206);
  ASSERT_NE(model, 0u);
  // Application-mode filters come first for each model.
  EXPECT_EQ(pads.GetDeviceInfo(0), (DeviceInfo{7, model, DeviceModelDb::kModeApplication, true}));
  EXPECT_EQ(pads.GetDeviceInfo(1), (DeviceInfo{7, model, DeviceModelDb::kModeDfu, true}));
  EXPECT_EQ(pads.Entry(0)->productId, 0x0206);
  EXPECT_EQ(pads.Entry(1)->productId, 0x0207);
  EXPECT_FALSE(pads.Entry(0)->containerId.empty());
  EXPECT_FALSE(pads.Entry(1)->containerId.empty());
  EXPECT_NE(pads.Entry(0)->containerId, pads.Entry(1)->containerId);
  EXPECT_FALSE(pads.Entry(0)->devicePath.empty());

  // An index equal to the count gives zeros, not another device.
  EXPECT_EQ(pads.GetDeviceInfo(2), DeviceInfo{});
  EXPECT_EQ(pads.Entry(2), nullptr);
}

TEST_F(FamilyEnumeratorImplTest, AUnitKeepsItsContainerIdAcrossItsReboot) {
  plugPad(bus::DfuDevice::Mode::application, 4);
  FamilyEnumeratorImpl before(7);
  ASSERT_EQ(before.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(before.GetDeviceCount(), 1u);
  bus::reset();
  plugPad(bus::DfuDevice::Mode::dfu, 4);
  FamilyEnumeratorImpl after(7);
  ASSERT_EQ(after.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(after.GetDeviceCount(), 1u);
  EXPECT_EQ(after.GetDeviceInfo(0).mode, DeviceModelDb::kModeDfu);
  EXPECT_EQ(after.Entry(0)->containerId, before.Entry(0)->containerId);
}

TEST_F(FamilyEnumeratorImplTest, EmptyBusAndOtherFamiliesDevicesListNothing) {
  bus::DfuDevice::plugNew({});  // the audio interface of family 12
  FamilyEnumeratorImpl pads(7);
  EXPECT_EQ(pads.EnumerateDevices(), TLSTATUS_SUCCESS);
  EXPECT_EQ(pads.GetDeviceCount(), 0u);
  EXPECT_EQ(pads.GetDeviceInfo(0), DeviceInfo{});
}

TEST_F(FamilyEnumeratorImplTest, ChangeCountMovesOnlyWhenTheMainLoopServicesArrivalAndRemoval) {
  FamilyEnumeratorImpl pads(7);
  ASSERT_EQ(pads.EnablePnpNotification(), TLSTATUS_SUCCESS);
  EXPECT_EQ(pads.GetPnpChangeCount(), 0u);
  EXPECT_FALSE(readable(pads, 0));

  bus::DfuDevice::plugNew({});  // another family's device is not counted
  const bus::UsbDevice pad = plugPad(bus::DfuDevice::Mode::application, 6);
  ASSERT_TRUE(readable(pads, 5000));
  EXPECT_EQ(pads.GetPnpChangeCount(), 0u);  // nothing moves on the kit's thread
  EXPECT_EQ(pads.ServicePnp(), 1u);
  EXPECT_EQ(pads.GetPnpChangeCount(), 1u);
  EXPECT_FALSE(readable(pads, 0));

  bus::unplug(pad);
  ASSERT_TRUE(readable(pads, 5000));
  EXPECT_EQ(pads.GetPnpChangeCount(), 1u);
  EXPECT_EQ(pads.ServicePnp(), 1u);
  EXPECT_EQ(pads.GetPnpChangeCount(), 2u);

  // Enabling again restarts the count; disabling stops the reports.
  ASSERT_EQ(pads.EnablePnpNotification(), TLSTATUS_SUCCESS);
  EXPECT_EQ(pads.GetPnpChangeCount(), 0u);
  pads.DisablePnpNotification();
  EXPECT_TRUE(pads.PnpDescriptors().empty());
  plugPad(bus::DfuDevice::Mode::dfu, 7);
  EXPECT_EQ(pads.ServicePnp(), 0u);
  EXPECT_EQ(pads.GetPnpChangeCount(), 0u);
}

}  // namespace
}  // namespace korsdk
