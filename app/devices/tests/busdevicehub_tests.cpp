// The manager of bus devices against the test family plug-in, loaded from a
// test deployment's "hwaccess" folder, and the in-process network library:
// what listeners of the library see is what the rest of the application sees.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "devices/busdevice.h"
#include "devices/publishedserver.h"
#include "devices/simplebusdevicehub.h"
#include "devices/usbhidservice.h"
#include "fakehidservice.h"
#include "deziv/networkmanager.h"
#include "foundation/messaging/message.h"
#include "foundation/text/variant.h"
#include "hostinterfaces/fourcc.h"
#include "hostinterfaces/resultcodes.h"
#include "qel/plugins.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "testfamily/testfamilycontrol.h"

namespace {

using namespace Gearbay;

// One notice from the library in comparable form; fields that a kind of notice does not carry stay
// empty or 0, so whole sequences can be compared with ==.
struct Heard {
  std::string what;
  std::string name;
  std::string category;
  int32_t flags;
  bool operator==(const Heard&) const = default;
};

// Records the library's notices in the order they arrive. A change notice carries only the
// server's identifier, so its flags are fetched from the library while the notice is handled.
class ServerLog final : public Deziv::NetworkListenerInterface {
 public:
  void serverAvailable(int32_t, const Deziv::LocalServerRecord* record) override {
    heard.push_back({"available", record->name, record->category, record->flags});
  }
  void serverUnavailable(int32_t) override { heard.push_back({"unavailable", "", "", 0}); }
  void serverChanged(int32_t serverId) override {
    Deziv::ServerInfoRecord info;
    ZUGetNetworkManager()->getServerInfo(&info, serverId);
    heard.push_back({"changed", "", "", info.flags});
  }
  std::vector<Heard> heard;
};

TestFamily::DeviceSpec device(const char* name, const char* id, uint32_t type = Host::kAudioDeviceType) {
  TestFamily::DeviceSpec spec;
  spec.name = name;
  spec.deviceId = id;
  spec.type = type;
  return spec;
}

int addDevice(int family, const TestFamily::DeviceSpec& spec) { return TestFamilyAddDevice(family, &spec); }

// Gives each test a hub of its own, a reset test family plug-in and a listener at the process-wide
// network library. Nothing posted is seen until deliver runs, so a test controls when queued
// updates take effect.
class BusDeviceHubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestFamilyReset();
    hub = new SimpleBusDeviceHub;
    // With no delay a posted update is due at the next dispatch; the default would hold it back
    // for 1500 ms.
    hub->familyManager().setUpdateDelay(0);
    ZUGetNetworkManager()->addListener(&servers);
  }
  void TearDown() override {
    hub->shutDown();
    hub->release();
    // Runs what the shut-down left queued while the listener is still registered. The listener is
    // a member of the fixture, so it has to be removed before the fixture is destroyed.
    deliver();
    ZUGetNetworkManager()->removeListener(&servers);
    TestFamilyReset();
  }
  void loadFamilies() { hub->familyManager().loadFamilies(hub, nullptr, TEST_DEPLOYMENT); }
  // What the main loop does between events: posted messages, then the library's work.
  void deliver() {
    QELGetSignalHandler()->dispatch();
    ZUGetNetworkManager()->idle();
  }
  // Delivers first, then empties the log by the swap, so each call returns only what was heard
  // since the one before.
  std::vector<Heard> takeHeard() {
    deliver();
    std::vector<Heard> heard;
    heard.swap(servers.heard);
    return heard;
  }

  SimpleBusDeviceHub* hub = nullptr;
  ServerLog servers;
};

TEST_F(BusDeviceHubTest, LoadsAttachesPollsPublishesAndReleasesTheFamilies) {
  TestFamily::DeviceSpec amp = device("Halbrin LTX", "amp-1");
  // A positive version together with bit 0 of the device flags (0x3) yields the published name
  // "Halbrin LTX/260".
  amp.firmwareVersion = 260;
  amp.deviceFlags = 0x3;
  int ampHandle = TestFamilyAddDevice(0, &amp);
  int midiHandle = addDevice(1, device("Brisavel II", "midi-1", Host::kMidiDeviceType));
  // Set for family 0 only, so that family 1 shows the case without the hook.
  TestFamilySetAnswersConstructorHook(0, true);

  // Without a location the families come from the deployment folder's "hwaccess".
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, TEST_DEPLOYMENT);
  hub->familyManager().loadFamilies(hub, nullptr);
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, nullptr);
  EXPECT_EQ(hub->familyManager().countFamilies(), 2);
  EXPECT_EQ(hub->familyManager().countBusDevices(), 2);
  EXPECT_EQ(TestFamilyCounters(0).classInfosReceived, 1) << "'Ctor' answered: told the class record";
  EXPECT_EQ(TestFamilyCounters(1).classInfosReceived, 0);
  // The 2 lies in the low four bits, which published flags take from the device's description and
  // not from its state.
  EXPECT_EQ(takeHeard(), (std::vector<Heard>{{"available", "Halbrin LTX/260", "AUD", 2},
                                             {"available", "Brisavel II", "MID", 2}}));
  EXPECT_NE(TestFamilyServerId(ampHandle), 0u);
  EXPECT_NE(TestFamilyServerId(midiHandle), TestFamilyServerId(ampHandle));

  // Two passes must give exactly two polls per family: neither skipped nor repeated.
  hub->pollFamilies();
  hub->pollFamilies();
  EXPECT_EQ(TestFamilyCounters(0).polls, 2);
  EXPECT_EQ(TestFamilyCounters(1).polls, 2);

  // Shut down here and again in TearDown, so this also relies on a second shutDown finding nothing
  // left to withdraw or release.
  hub->shutDown();
  EXPECT_EQ(takeHeard(), (std::vector<Heard>{{"unavailable", "", "", 0}, {"unavailable", "", "", 0}}));
  EXPECT_EQ(TestFamilyServerId(ampHandle), 0u) << "a withdrawn device is told identifier 0";
  // Each family must be attached, detached and released exactly once; a higher count would mean it
  // was let go twice.
  for (int family : {0, 1}) {
    TestFamily::Counters counters = TestFamilyCounters(family);
    EXPECT_EQ(counters.attaches, 1);
    EXPECT_EQ(counters.detaches, 1);
    EXPECT_EQ(counters.familiesReleased, 1);
  }
  EXPECT_EQ(hub->familyManager().countFamilies(), 0);
}

TEST_F(BusDeviceHubTest, AFamilyThatRefusesOrIsNotMadeIsDroppedAndTheOthersStay) {
  // Only family 0 refuses. Its device must never reach the library, while family 1 loads as usual
  // from the same folder.
  TestFamilySetAttachResult(0, Host::kResultServiceMissing);
  addDevice(0, device("Halbrin LTX", "amp-1"));
  addDevice(1, device("Brisavel II", "midi-1"));
  loadFamilies();

  TestFamily::Counters refused = TestFamilyCounters(0);
  EXPECT_EQ(refused.attaches, 1);
  EXPECT_EQ(refused.familiesReleased, 1) << "a family that refuses attach is released at once";
  // Detach is the counterpart of a successful attach, so a family that refused is released without
  // it.
  EXPECT_EQ(refused.detaches, 0);
  EXPECT_EQ(hub->familyManager().countFamilies(), 1);
  EXPECT_EQ(takeHeard(), (std::vector<Heard>{{"available", "Brisavel II", "AUD", 2}}));

  // A factory that makes nothing: nothing is attached or kept.
  SimpleBusDeviceHub* second = new SimpleBusDeviceHub;
  // Attaching would succeed again from here, so the failing factories are the only reason that the
  // second hub keeps no family.
  TestFamilySetAttachResult(0, 0);
  TestFamilySetFactoryFails(0, true);
  TestFamilySetFactoryFails(1, true);
  second->familyManager().loadFamilies(second, nullptr, TEST_DEPLOYMENT);
  EXPECT_EQ(second->familyManager().countFamilies(), 0);
  // Still the one attach from the first hub's load: the counters belong to the plug-in and are
  // shared by both hubs.
  EXPECT_EQ(TestFamilyCounters(0).attaches, 1);
  // Released without shutDown, which leaves the clean-up to the destructor.
  second->release();
}

TEST_F(BusDeviceHubTest, ReportedChangesAddEachDeviceOncePublishedOnce) {
  addDevice(0, device("Halbrin LTX", "amp-1"));
  loadFamilies();
  // Takes the first device's notice out of the log, so that the checks below see only what the
  // later reports cause.
  EXPECT_EQ(takeHeard().size(), 1u);

  addDevice(0, device("Halbrin Micro Plus", "amp-2"));
  TestFamilyReportFamilyChanged(0, 2);  // not a device change: nothing posted
  EXPECT_EQ(takeHeard().size(), 0u);
  EXPECT_EQ(hub->familyManager().countBusDevices(), 1);
  for (int i = 0; i < 3; ++i) {
    TestFamilyReportFamilyChanged(0, 1);
  }
  // Runs ahead of the three queued updates, which are dispatched only in takeHeard. It finds amp-2
  // and publishes it; the queued ones then meet a device that is already kept.
  hub->familyManager().updateDevices();
  EXPECT_EQ(takeHeard(), (std::vector<Heard>{{"available", "Halbrin Micro Plus", "AUD", 2}}))
      << "three posted updates and a direct one: each device published once";
  ASSERT_EQ(hub->familyManager().countBusDevices(), 2);
  EXPECT_EQ(hub->familyManager().busDeviceAt(1)->index, 1);

  // A manager that goes away takes its queued messages with it.
  addDevice(0, device("Brisavel II", "amp-3"));
  // Leaves an update in the queue that would publish amp-3. The hub is gone before the next
  // dispatch, so the log may show the two withdrawals but no third device.
  TestFamilyReportFamilyChanged(0, 1);
  hub->shutDown();
  hub->release();
  // TearDown shuts down and releases whatever hub points to, so it needs a live one.
  hub = new SimpleBusDeviceHub;
  EXPECT_EQ(takeHeard(), (std::vector<Heard>{{"unavailable", "", "", 0}, {"unavailable", "", "", 0}}));
}

TEST_F(BusDeviceHubTest, AnUnpluggedDeviceIsWithdrawnAndPublishedAgainWhenItReturns) {
  TestFamily::DeviceSpec amp = device("Pellor I/O", "io-1");
  int handle = TestFamilyAddDevice(0, &amp);
  loadFamilies();
  std::vector<Heard> first = takeHeard();
  ASSERT_EQ(first.size(), 1u);
  // Kept to check at the end that the returning device is served by the same object and not by a
  // second entry.
  BusDevice* busDevice = hub->familyManager().busDeviceAt(0);

  TestFamilySetAvailable(handle, false);
  // The withdrawal is driven by a direct call, the return further down by a posted report, so both
  // ways into the update are covered.
  hub->familyManager().updateDevices();
  EXPECT_EQ(takeHeard(), (std::vector<Heard>{{"unavailable", "", "", 0}}));
  EXPECT_FALSE(busDevice->published);
  EXPECT_EQ(hub->familyManager().countBusDevices(), 1) << "bus devices stay while the application runs";

  TestFamilySetAvailable(handle, true);
  TestFamilyReportFamilyChanged(0, 1);
  EXPECT_EQ(takeHeard(), first) << "same name and category again";
  EXPECT_EQ(hub->familyManager().busDeviceAt(0), busDevice);
}

// A manager let go without the shut-down still withdraws its devices, and a
// family that reports while it is being detached posts nothing that outlives it.
TEST_F(BusDeviceHubTest, AManagerReleasedWithItsFamiliesLeavesNothingBehind) {
  addDevice(0, device("Pellor I/O", "io-1"));
  // Stands alone, without a hub or a delegate, so its own destructor has to do the whole clean-up.
  auto* manager = new HardwareDeviceFamilyManager;
  manager->setUpdateDelay(0);
  manager->loadFamilies(nullptr, nullptr, TEST_DEPLOYMENT);
  ASSERT_EQ(takeHeard().size(), 1u);

  // Makes the family report a device change from inside detach, while the manager is already being
  // destroyed.
  TestFamilySetReportOnDetach(0, Host::DeviceFamilyHostInterface::kDevicesChanged);
  manager->release();
  EXPECT_EQ(TestFamilyCounters(0).detaches, 1);
  // Delivering after the release is the real check: a message still queued for the destroyed
  // manager would be dispatched here.
  EXPECT_EQ(takeHeard(), (std::vector<Heard>{{"unavailable", "", "", 0}}));
}

TEST_F(BusDeviceHubTest, FlagChangesReachTheLibraryFromAnyThread) {
  int handle = addDevice(0, device("Halbrin LTX", "amp-1"));
  loadFamilies();
  // Drops the notice of the first publication, leaving only flag changes to compare.
  takeHeard();

  TestFamilySetStateFlags(handle, 0x100);
  EXPECT_EQ(TestFamilyReportDeviceChanged(handle, 6), 0);
  // State 0x100 joined with the description's 2 gives 0x102.
  EXPECT_EQ(takeHeard(), (std::vector<Heard>{{"changed", "", "", 0x102}})) << "on the main thread: at once";

  TestFamilySetStateFlags(handle, PublishedServer::kDeviceBusyState);
  // The join makes sure that the report has been posted before the main thread dispatches. Busy
  // state 0x4000 is sent as 0x8000, and with the description's 2 the listener reads 0x8002.
  std::thread([&] { TestFamilyReportDeviceChanged(handle, 6); }).join();
  EXPECT_EQ(takeHeard(), (std::vector<Heard>{{"changed", "", "", int32_t(PublishedServer::kBusyFlag | 2)}}))
      << "from another thread: posted; a busy device is not marked as a demo server";

  // Other codes, a null device and an unknown identifier change nothing.
  TestFamilySetStateFlags(handle, 0x200);
  TestFamilyReportDeviceChanged(handle, 2);
  hub->familyManager().deviceChanged(nullptr, nullptr, 6);
  // Posts the manager's own message directly, because a report from a real device would carry an
  // identifier that is listed.
  QEL::post(hub->familyManager().asObserver(), 0, QEL::MutableCString("updateDeviceFlags"),
            QEL::Variant().setString(QEL::String("no-such-device")));
  EXPECT_TRUE(takeHeard().empty());
}

using Testing::FakeHidService;

TEST_F(BusDeviceHubTest, HostServicesAnswerByCode) {
  loadFamilies();
  // Only its address matters: it is the answer variable's value before the request, so getting it
  // back means that the code was not answered.
  int preset = 0;
  struct Case {
    uint32_t code;
    void* expected;
  };
  // Null and &preset are different results here: the first two codes are answered with null, the
  // others are left alone, the HID manager's among them as long as no service is held.
  const Case withoutService[] = {
      {Host::kMIOHCode, nullptr},        {Host::kDScHCode, nullptr},  {Host::kUsbHidManagerCode, &preset},
      {Host::kGACFCode, &preset},        {Host::kGAPFCode, &preset},  {Host::kDAtHCode, &preset},
      {Host::kConstructorHookCode, &preset}, {0x12345678, &preset},
  };
  for (const Case& c : withoutService) {
    EXPECT_EQ(TestFamilyAskHostServices(0, c.code, &preset), c.expected) << std::hex << c.code;
  }

  FakeHidService service;
  ASSERT_EQ(QELGetPlugInManager()->registerClassFactory(&service), QEL::kResultOk);
  hub->enableHidSupport(true);
  // A second service reference taken here would not be given back by the single switch-off below,
  // and the count at the end would be too high.
  hub->enableHidSupport(true);  // held once
  EXPECT_EQ(TestFamilyAskHostServices(0, Host::kUsbHidManagerCode, &preset), service.managerAnswer());
  EXPECT_EQ(TestFamilyAskHostServices(0, Host::kMIOHCode, &preset), nullptr);
  hub->enableHidSupport(false);
  // With the service gone the code is unanswered again, and not answered with null or the old
  // manager.
  EXPECT_EQ(TestFamilyAskHostServices(0, Host::kUsbHidManagerCode, &preset), &preset);
  QELGetPlugInManager()->unregisterClassFactory(&service);
  EXPECT_EQ(service.references, 1u) << "the service reference was given back";

  // A request of another kind is left as it is.
  Host::InterfaceRequest notAnInterfaceRequest(Host::kMIOHCode, nullptr);
  // The code is one that would be answered with null, so only the differing kind can keep this
  // pointer unchanged.
  void* untouched = &preset;
  notAnInterfaceRequest.out = &untouched;
  notAnInterfaceRequest.header.kind = Host::kFirmwareInfoRequestKind;
  hub->getHostServices()->getValue(&notAnInterfaceRequest.header);
  EXPECT_EQ(untouched, &preset);
}

// Checks that a location without plug-ins yields an empty manager that can still be released. The
// "threadsafe" style starts the test program anew for the child, so plug-ins loaded by earlier
// tests are not present there.
TEST(BusDeviceHubAlone, NoHwaccessFolderKeepsNoFamily) {
  // A process of its own: the plug-in manager keeps what other tests loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child cannot report through expectations of its own, so it hands its finding back as the
  // exit code: 0 when neither families nor devices were kept.
  EXPECT_EXIT(
      {
        SimpleBusDeviceHub* hub = new SimpleBusDeviceHub;
        hub->familyManager().loadFamilies(hub, nullptr, "/nonexistent-gearbay-deployment");
        bool none = hub->familyManager().countFamilies() == 0 && hub->familyManager().countBusDevices() == 0;
        hub->release();
        std::exit(none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
