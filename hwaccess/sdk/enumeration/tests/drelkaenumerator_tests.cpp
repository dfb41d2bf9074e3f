// The pad controllers' enumerator on the simulated bus: one process-wide
// object whose list is rebuilt by every run, and whose change count follows
// the bus once the main loop services it.
#include <gtest/gtest.h>
#include <poll.h>

#include <simbus/dfudevice.h>
#include <simbus/usb.h>

#include "sdk/enumeration/drelkaenumerator.h"
#include "sdk/models/devicemodeldb.h"

namespace korsdk {
namespace {

namespace bus = SimBus::Usb;

// Gives each test an empty simulated bus and a way to plug in pad controllers. The enumerator
// itself outlives the tests, so the fixture has to undo what a test switched on in it.
class DrelkaEnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override { bus::reset(); }
  void TearDown() override {
    // The monitors belong to the process-wide object, not to the fixture, so they are stopped here
    // even when an ASSERT ended the test early.
    DrelkaEnumerator::Instance().DisablePnpNotification();
    bus::reset();
  }

  // Pads plugged this way share their identifiers, so tests that need two units give them
  // different ports.
  static bus::UsbDevice plugPad(bus::DfuDevice::Mode mode, uint8_t port) {
    bus::DfuDevice::Options options;
    options.vendorId = 0x194F;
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
  EXPECT_EQ(pads.GetDeviceCount(), 2u);
  const uint64_t model = DeviceModelDb::instance().LookupModelInfoByUsbVidPid(0x194F, 0x0206);
  EXPECT_EQ(pads.GetDeviceInfo(1), (DeviceInfo{7, model, DeviceModelDb::kModeApplication, true}));
  // Two pads take indexes 0 and 1; index 2 equals the count and gives zeros.
  EXPECT_EQ(pads.GetDeviceInfo(2), DeviceInfo{});

  bus::unplug(second);
  ASSERT_EQ(pads.EnumerateDevices(), TLSTATUS_SUCCESS);
  EXPECT_EQ(pads.GetDeviceCount(), 1u);
}

TEST_F(DrelkaEnumeratorTest, ChangeCountFollowsTheBusThroughTheMainLoop) {
  DrelkaEnumerator& pads = DrelkaEnumerator::Instance();
  ASSERT_EQ(pads.EnablePnpNotification(), TLSTATUS_SUCCESS);
  const std::vector<int> descriptors = pads.PnpDescriptors();
  ASSERT_FALSE(descriptors.empty());
  plugPad(bus::DfuDevice::Mode::dfu, 4);
  std::vector<pollfd> polled;
  for (int descriptor : descriptors) {
    polled.push_back({descriptor, POLLIN, 0});
  }
  // The bounded wait makes a missing report fail after 5 seconds instead of hanging. A readable
  // descriptor only means a report is waiting: the count stays 0 until ServicePnp() delivers it on
  // this thread.
  ASSERT_GT(poll(polled.data(), polled.size(), 5000), 0);
  EXPECT_EQ(pads.GetPnpChangeCount(), 0u);
  EXPECT_EQ(pads.ServicePnp(), 1u);
  EXPECT_EQ(pads.GetPnpChangeCount(), 1u);
  pads.DisablePnpNotification();
  // Disabling takes the count back from 1 to 0.
  EXPECT_EQ(pads.GetPnpChangeCount(), 0u);
}

}  // namespace
}  // namespace korsdk
