// The main loop watching the HID service's USB changes: the hub that enables
// HID support hands the manager's change watch to the GUI event loop, which
// services it when its descriptor polls readable, and takes it back before
// the service goes.
#include <gtest/gtest.h>

#include "devices/hidchangewatch.h"
#include "devices/simplebusdevicehub.h"
#include "fakehidservice.h"
#include "qel/gui.h"
#include "qel/plugins.h"

namespace {

using namespace Gearbay;
using Testing::FakeHidManager;
using Testing::FakeHidService;

// One pass of the main loop that does not wait.
void pass() { QELGetGUI()->runPass(0); }

class HidChangeWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QELGetGUI()->reset();
    ASSERT_EQ(QELGetPlugInManager()->registerClassFactory(&service), QEL::kResultOk);
    // The plug-in manager's reference on the factory is the fake's too.
    registered = service.references;
    hub = new SimpleBusDeviceHub;
  }
  void TearDown() override {
    hub->shutDown();
    hub->release();
    QELGetPlugInManager()->unregisterClassFactory(&service);
  }

  FakeHidService service;
  uint32_t registered = 0;
  SimpleBusDeviceHub* hub = nullptr;
};

TEST_F(HidChangeWatchTest, TheLoopServicesTheWatchOnlyWhenItsDescriptorIsReadable) {
  hub->enableHidSupport(true);
  ASSERT_TRUE(hub->hidChangeWatch().isWatching());
  EXPECT_EQ(hub->hidChangeWatch().descriptor(), service.manager.watch.descriptor);

  pass();
  EXPECT_EQ(service.manager.watch.serviced, 0) << "nothing waits";
  service.manager.watch.raise();
  pass();
  EXPECT_EQ(service.manager.watch.serviced, 1);
  pass();
  EXPECT_EQ(service.manager.watch.serviced, 1) << "serviced changes are read";

  hub->enableHidSupport(true);  // held once, watched once
  service.manager.watch.raise();
  pass();
  EXPECT_EQ(service.manager.watch.serviced, 2);
}

TEST_F(HidChangeWatchTest, TheDescriptorIsGivenBackBeforeTheServiceIsReleased) {
  hub->enableHidSupport(true);
  ASSERT_TRUE(hub->hidChangeWatch().isWatching());
  QEL::tresult stillWatched = QEL::kResultOk;
  service.onRelease = [&] {
    // Removing what the loop no longer watches answers kResultFalse.
    stillWatched = QELGetGUI()->removeDescriptor(service.manager.watch.descriptor);
  };
  hub->enableHidSupport(false);
  EXPECT_EQ(stillWatched, QEL::kResultFalse);
  EXPECT_FALSE(hub->hidChangeWatch().isWatching());
  EXPECT_EQ(service.references, registered) << "the service reference was given back";

  service.onRelease = nullptr;
  service.manager.watch.raise();
  pass();
  EXPECT_EQ(service.manager.watch.serviced, 0) << "not serviced once let go";

  // Enabled again, the same descriptor is watched again.
  hub->enableHidSupport(true);
  pass();
  EXPECT_EQ(service.manager.watch.serviced, 1);
}

TEST_F(HidChangeWatchTest, ReleasingTheHubStopsTheWatch) {
  hub->enableHidSupport(true);
  hub->release();
  hub = new SimpleBusDeviceHub;
  EXPECT_EQ(QELGetGUI()->removeDescriptor(service.manager.watch.descriptor), QEL::kResultFalse);
  EXPECT_EQ(service.references, registered) << "the service reference was given back";
}

TEST_F(HidChangeWatchTest, AManagerWithoutAWatchStillServesTheFamilies) {
  struct Case {
    const char* what;
    bool offersWatch;
    int descriptor;
  };
  for (const Case& c : {Case{"no watch offered", false, 0}, Case{"no descriptor", true, -1}}) {
    SCOPED_TRACE(c.what);
    service.manager.offersWatch = c.offersWatch;
    service.manager.watch.descriptorAnswered = c.descriptor < 0 ? c.descriptor : service.manager.watch.descriptor;
    hub->enableHidSupport(true);
    EXPECT_NE(hub->hidService(), nullptr);
    EXPECT_FALSE(hub->hidChangeWatch().isWatching());
    hub->enableHidSupport(false);
    EXPECT_EQ(service.references, registered) << "the service reference was given back";
  }
}

TEST_F(HidChangeWatchTest, ADescriptorWatchedByAnotherIsLeftToIt) {
  FakeHidManager manager;
  HidChangeWatch first;
  HidChangeWatch second;
  ASSERT_TRUE(first.start(&manager));
  EXPECT_TRUE(first.start(&manager)) << "a running watch stays as it is";
  EXPECT_FALSE(second.start(&manager)) << "the loop watches the descriptor already";
  second.stop();
  manager.watch.raise();
  pass();
  EXPECT_EQ(manager.watch.serviced, 1) << "the first watch still runs";
  EXPECT_FALSE(HidChangeWatch().start(nullptr));
}

}  // namespace
