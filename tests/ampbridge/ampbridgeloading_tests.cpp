// The application loads ampbridge as it ships: found in "hwaccess", read
// through its one export, its families attached and polled on idle.
#include <gtest/gtest.h>

#include "devices/simplebusdevicehub.h"
#include "deziv/networkmanager.h"
#include "qel/system.h"
#include "qel/systemservice.h"

namespace {

using namespace Gearbay;

TEST(AmpbridgeInTheApplication, TheFamiliesAreAttachedPolledAndReleased) {
  auto* hub = new SimpleBusDeviceHub;
  hub->familyManager().setUpdateDelay(0);
  hub->familyManager().loadFamilies(hub, nullptr, DEPLOYMENT);
  // This hub has no HID service: the amplifiers' family, which watches its
  // devices through it, declines to attach, and the USB DFU family stays.
  EXPECT_EQ(hub->familyManager().countFamilies(), 1) << "attach kept the USB DFU family";
  // Its source finds no device in this build (no driver layer under the SDK
  // enumerator): no device is listed.
  EXPECT_EQ(hub->familyManager().countBusDevices(), 0);

  for (int i = 0; i < 3; ++i) hub->pollFamilies();
  QELGetSignalHandler()->dispatch();
  ZUGetNetworkManager()->idle();

  hub->shutDown();
  EXPECT_EQ(hub->familyManager().countFamilies(), 0);
  hub->release();
  QELGetSignalHandler()->dispatch();
}

}  // namespace
