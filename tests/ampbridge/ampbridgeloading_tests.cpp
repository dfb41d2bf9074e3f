// The application loads ampbridge as it ships: found in "hwaccess", read
// through its one export, both families attached and polled on idle.
#include <gtest/gtest.h>

#include "devices/simplebusdevicehub.h"
#include "deziv/networkmanager.h"
#include "qel/system.h"
#include "qel/systemservice.h"

namespace {

using namespace Gearbay;

TEST(AmpbridgeInTheApplication, BothFamiliesAreAttachedPolledAndReleased) {
  auto* hub = new SimpleBusDeviceHub;
  hub->familyManager().setUpdateDelay(0);
  hub->familyManager().loadFamilies(hub, nullptr, DEPLOYMENT);
  EXPECT_EQ(hub->familyManager().countFamilies(), 2) << "attach kept both families";
  // This build has no device sources yet: no device is listed.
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
