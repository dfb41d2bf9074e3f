// The family enumeration on the simulated bus: pad controllers (family 7)
// found in either mode through the kit, one entry each, with the container
// id that finds the unit again after a reboot.
#include <gtest/gtest.h>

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

  static void plugPad(bus::DfuDevice::Mode mode, uint8_t port) {
    bus::DfuDevice::Options options;
    options.vendorId = 0x194F;
    options.applicationProductId = 0x0206;
    options.dfuProductId = 0x0207;
    options.mode = mode;
    options.portPath = {port};
    bus::DfuDevice::plugNew(std::move(options));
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

}  // namespace
}  // namespace korsdk
