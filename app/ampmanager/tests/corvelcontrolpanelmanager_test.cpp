/*
 * Feeds an amplifier manager the events it gets in the application: servers that come and go,
 * parameter edits, scanner reports and a signal from the GUI. The fixture gives each test a fresh
 * manager, and the outcome is read from parameter values, the recording desktop, the scanners'
 * counters and the settings. Auto-connect, a retried removal and the end of the disconnect warning
 * run later, so their effects show only after pass has moved the clock and delivered them.
 * Scanners live on the test's stack while the manager keeps plain pointers to them, so they must
 * leave its list before the test ends.
 */
#include <gtest/gtest.h>

#include "ampmanager/firmwareinformation.h"
#include "ampmanager/tests/ampmanagerfixture.h"
#include "app/identifiers/applicationidentifiers.h"
#include "foundation/messaging/message.h"
#include "foundation/messaging/signalsink.h"

namespace Gearbay {
namespace {

using namespace AmpManagerTesting;
using Manager = CorvelControlPanelManager;

class AmpManagerTest : public AmpManagerFixture {};

TEST_F(AmpManagerTest, TheElevenParametersStartAtZeroAndTheStateOnesAreReadOnly) {
  struct Row {
    const char* name;
    int tag;
    int type;
    int max;
    bool readOnly;
  };
  const Row rows[] = {
      {"scanActive", Manager::kScanActiveTag, QEL::IParameter::kInteger, 100, true},
      {"rescan", Manager::kRescanTag, QEL::IParameter::kToggle, 1, false},
      {"enableDemoDevice", Manager::kEnableDemoDeviceTag, QEL::IParameter::kToggle, 1, false},
      {"noItemFound", Manager::kNoItemFoundTag, QEL::IParameter::kToggle, 1, true},
      {"permissionDenied", Manager::kPermissionDeniedTag, QEL::IParameter::kToggle, 1, true},
      {"showPermissionRequestScreen", Manager::kShowPermissionRequestScreenTag, QEL::IParameter::kInteger, 2, false},
      {"openApplicationSettings", Manager::kOpenApplicationSettingsTag, QEL::IParameter::kInteger, 1, false},
      {"searchIndicator", Manager::kSearchIndicatorTag, QEL::IParameter::kToggle, 1, true},
      {"demoActive", Manager::kDemoActiveTag, QEL::IParameter::kToggle, 1, true},
      {"ampDisconnected", Manager::kAmpDisconnectedTag, QEL::IParameter::kToggle, 1, true},
      {"itemFound", Manager::kItemFoundTag, QEL::IParameter::kToggle, 1, true},
  };
  // The lookup goes by name and the tag is compared after it. Parameters such as noItemFound and
  // permissionDenied have the same type, maximum and read-only state, so only the tag shows
  // whether two of them were swapped.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QEL::IParameter* parameter = manager->findParameter(row.name);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->getTag(), row.tag);
    EXPECT_EQ(parameter->getType(), row.type);
    EXPECT_EQ(parameter->getMax().intValue, row.max);
    EXPECT_EQ(parameter->getValue().intValue, 0);
    EXPECT_EQ(parameter->getState(QEL::IParameter::readOnly), row.readOnly);
  }
  EXPECT_TRUE(textOf(manager->getName()) == "CorvelControlPanelManager");
  EXPECT_EQ(manager->getMaxOpenEditors(), 1) << "opening an amplifier closes the one opened before";
}

TEST_F(AmpManagerTest, AListedAmplifierIsFoundAndItsItemReportsItsConnection) {
  CorvelControlPanelItem* item = add({1, "Halbrin LTX", "amp-1"});
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(value(Manager::kItemFoundTag), 1);
  EXPECT_EQ(value(Manager::kNoItemFoundTag), 0);
  EXPECT_EQ(value(Manager::kSearchIndicatorTag), 0);

  QEL::Variant connected;
  ASSERT_TRUE(item->getProperty(connected, "connected"));
  EXPECT_FALSE(connected.asBool()) << "no connection before it opens";
  openWithWindow(item);
  ASSERT_TRUE(item->getProperty(connected, "connected"));
  EXPECT_TRUE(connected.asBool());
  EXPECT_TRUE(manager->isDeviceOpen());
  EXPECT_TRUE(textOf(AmpManagerSettings::getLastUsedDeviceId()) == "amp-1") << "the device opened is remembered";
  ASSERT_FALSE(desktop.activities.empty());
  // The desktop keeps each activity it was told; the last one is the state that holds now.
  EXPECT_EQ(desktop.activities.back(), IManagerDesktop::kConnectionOpen);
}

// Auto-connect opens which device, two amplifiers behind a demo server in the list.
TEST_F(AmpManagerTest, AutoConnectOpensTheFirstAmplifierOrTheOneUsedLast) {
  struct Case {
    const char* name;
    bool setMode;
    QEL::Variant mode;
    const char* lastUsed;
    int opened;  // the index of the amplifier opened, -1 for none
  };
  // The modes as they are stored: 0 is off, 1 the device used last, 2 the first amplifier. Written
  // as plain numbers, they tie the test to the stored values, and 2.0 must be read like 2.
  QEL::Variant off, first, last, firstAsFloat;
  off.setInt(0);
  first.setInt(2);
  last.setInt(1);
  firstAsFloat.setFloat(2.0);
  const Case cases[] = {
      {"key missing", false, off, "amp-b", -1},
      {"off", true, off, "amp-b", -1},
      {"first non-demo device", true, first, "amp-b", 0},
      {"first, stored as a floating value", true, firstAsFloat, "", 0},
      {"the device used last", true, last, "amp-b", 1},
      {"the device used last is not listed", true, last, "amp-gone", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening a device stores its identifier, so without this the amplifier opened in one case
    // would be the device used last in the next.
    ampSettings()->removeAll();
    if (c.setMode) {
      ampSettings()->setAttribute(AmpManagerSettings::kAutoConnect, c.mode, 0);
    }
    AmpManagerSettings::setLastUsedDeviceId(text(c.lastUsed));
    // Listed ahead of both amplifiers, so "first" has to pass over it: mode 2 opens server 1, not
    // server 9.
    add({9, "Demo", "amp-demo", ServerDescription::kDemoDevice});
    CorvelControlPanelItem* amps[] = {add({1, "A", "amp-a"}), add({2, "B", "amp-b"})};
    // Listing only posts the connection; no editor exists until the message is delivered.
    pass(1);
    for (int i = 0; i < 2; ++i) {
      // With -1 no index matches, so both amplifiers must be without an editor.
      EXPECT_EQ(amps[i]->getEditor() != nullptr, i == c.opened) << "amplifier " << i;
    }
    EXPECT_EQ(manager->getItems().findById(9)->getManager(), manager);
    EXPECT_EQ(static_cast<ControlPanelItem*>(manager->getItems().findById(9))->getEditor(), nullptr)
        << "a demo server is never opened by itself";
    // The identifiers are used again in the next case, so the items must be gone by then.
    for (int32_t id : {1, 2, 9}) {
      NetworkItem* item = manager->getItems().findById(id);
      item->close(true);
      manager->removeItem(item);
    }
    // Makes sure that no device counts as open when the next case starts, since auto-connect holds
    // back while one is. The call needs no item for this.
    manager->onItemClosed(nullptr);
  }
}

// Posted for each amplifier listed, the message checks when it runs that no
// device was opened meanwhile: it opens one device once.
TEST_F(AmpManagerTest, ConnectToPreviousDevicePostedTwiceOpensOnce) {
  setAutoConnect(AmpManagerSettings::kAutoConnectFirst);
  CorvelControlPanelItem* a = add({1, "A", "amp-a"});
  add({2, "B", "amp-b"});
  pass(1);
  ASSERT_NE(a->getEditor(), nullptr);
  // Compared as a whole list: a second open would add another entry even if the same amplifier
  // ended up open.
  EXPECT_EQ(desktop.activities, std::vector<int>{IManagerDesktop::kConnectionOpen}) << "one open, not two";
}

TEST_F(AmpManagerTest, ConnectToPreviousDeviceLeavesADeviceTheUserOpenedMeanwhile) {
  setAutoConnect(AmpManagerSettings::kAutoConnectFirst);
  CorvelControlPanelItem* a = add({1, "A", "amp-a"});
  CorvelControlPanelItem* b = add({2, "B", "amp-b"});
  // Opened before the posted messages run. Mode "first" would choose a, and as one editor may be
  // open at a time, b would be closed if the message did not look for an open device.
  b->open();
  pass(1);
  EXPECT_EQ(a->getEditor(), nullptr);
  EXPECT_NE(b->getEditor(), nullptr);
}

TEST_F(AmpManagerTest, RescanSwitchesAutoConnectOffBeforeItScans) {
  // No mode has this value, so the test also fails when the scanner is not started at all.
  int64_t modeAtStart = -1;
  // Records the mode at the moment of its start. After the edit has returned, the mode reads as
  // off whichever step came first, so the order can be seen only from inside start.
  struct Watch final : IAmpScanner {
    int64_t* seen;
    explicit Watch(int64_t* into) : seen(into) {}
    void reserved0() override {}
    bool isRunning() override { return false; }
    void start() override { *seen = AmpManagerSettings::getAutoConnect(); }
    void stop() override {}
  } watch(&modeAtStart);
  manager->addScanner(&watch);
  setAutoConnect(AmpManagerSettings::kAutoConnectFirst);
  AmpManagerSettings::setLastUsedDeviceId(text("amp-a"));
  add({1, "A", "amp-a"});  // posts the auto-connect
  set(Manager::kRescanTag, 1);
  EXPECT_EQ(modeAtStart, AmpManagerSettings::kAutoConnectOff);
  EXPECT_TRUE(manager->isListening()) << "scanning starts the listener";
  // The message posted by the listing is still delivered; it has to read the mode again when it
  // runs, not rely on the mode at posting.
  pass(1);
  EXPECT_FALSE(manager->isDeviceOpen()) << "auto-connect switched off meanwhile opens nothing";
  manager->removeScanner(&watch);
}

TEST_F(AmpManagerTest, SixDemoClicksChangeNothingVisibleTheSeventhShowsTheDemoServers) {
  add({1, "A", "amp-a"});
  add({9, "Demo", "amp-demo", ServerDescription::kDemoDevice});
  // Raises the permission warning first, so that the seventh click has something to clear.
  manager->scanFinished(IScannerHost::kPermissionDenied);
  auto visibleState = [&] {
    std::vector<int64_t> state;
    // Relies on the tags being consecutive, 200 to 210. Tag 202 is left out because the clicks
    // themselves change it, which leaves ten values to compare.
    for (int tag = Manager::kScanActiveTag; tag <= Manager::kItemFoundTag; ++tag) {
      if (tag != Manager::kEnableDemoDeviceTag) {
        state.push_back(value(tag));
      }
    }
    return state;
  };
  const std::vector<int64_t> before = visibleState();
  ASSERT_EQ(visible(), std::vector<int32_t>{1});
  // Writes 1, 0, 1, 0, 1, 0, so each click changes the value; switching off counts as much as
  // switching on. The write after the loop is the seventh change.
  for (int click = 1; click <= 6; ++click) {
    set(Manager::kEnableDemoDeviceTag, click % 2);
    EXPECT_EQ(visibleState(), before) << "click " << click;
    EXPECT_EQ(visible(), std::vector<int32_t>{1}) << "click " << click;
  }
  set(Manager::kEnableDemoDeviceTag, 1);
  EXPECT_EQ(visible(), (std::vector<int32_t>{1, 9}));
  EXPECT_EQ(value(Manager::kDemoActiveTag), 1);
  EXPECT_EQ(value(Manager::kPermissionDeniedTag), 0);
  EXPECT_EQ(value(Manager::kNoItemFoundTag), 0);
  // The filter is taken out of the list, not just made to accept demo servers.
  EXPECT_EQ(manager->getItems().getFilter(), nullptr);
  set(Manager::kEnableDemoDeviceTag, 0);
  // The count stays at 0 and does not run below it, so the unlocking cannot happen a second time.
  EXPECT_EQ(manager->getDemoClicksLeft(), 0) << "later changes do nothing";
  EXPECT_EQ(value(Manager::kDemoActiveTag), 1);
}

TEST_F(AmpManagerTest, AnOpenAmplifierThatGoesAwayWarnsForThreeSeconds) {
  CorvelControlPanelItem* item = add({1, "A", "amp-a"});
  // The window matters: an amplifier that goes away without one brings neither the warning nor the
  // start page.
  openWithWindow(item);
  manager->onServerUnavailable(1);
  EXPECT_EQ(desktop.pages, std::vector<std::string>{IManagerDesktop::kStartPage});
  EXPECT_EQ(desktop.activities.back(), IManagerDesktop::kNoConnection);
  EXPECT_FALSE(manager->isDeviceOpen());
  EXPECT_EQ(manager->getItems().countItems(), 0);
  EXPECT_EQ(value(Manager::kNoItemFoundTag), 1);
  EXPECT_EQ(value(Manager::kItemFoundTag), 0);
  EXPECT_EQ(value(Manager::kAmpDisconnectedTag), 1);
  // One millisecond short of the 3000 the warning stays; the next pass completes them.
  pass(2999);
  EXPECT_EQ(value(Manager::kAmpDisconnectedTag), 1);
  pass(1);
  EXPECT_EQ(value(Manager::kAmpDisconnectedTag), 0);
}

TEST_F(AmpManagerTest, RemovingTheLastAmplifierWithoutAWindowShowsNoneFoundAndNoWarning) {
  add({1, "A", "amp-a"});
  add({2, "B", "amp-b"});
  // Two servers are listed, so the first removal leaves one and must not change what is shown;
  // only the second empties the list.
  manager->onServerUnavailable(1);
  EXPECT_EQ(value(Manager::kItemFoundTag), 1) << "one is still listed";
  EXPECT_EQ(value(Manager::kNoItemFoundTag), 0);
  manager->onServerUnavailable(2);
  EXPECT_EQ(value(Manager::kItemFoundTag), 0);
  EXPECT_EQ(value(Manager::kNoItemFoundTag), 1);
  EXPECT_EQ(value(Manager::kAmpDisconnectedTag), 0);
  EXPECT_TRUE(desktop.pages.empty());
}

// An item that refuses its removal at first: the presentation tries again.
class StubbornItem final : public CorvelControlPanelItem {
 public:
  using CorvelControlPanelItem::CorvelControlPanelItem;
  // Compares before it counts down: the first call tests 1 <= 0 and refuses, the second tests 0 <=
  // 0 and agrees, as do later calls.
  bool canRemove() override { return refusals-- <= 0; }
  int refusals = 1;
};

class StubbornManager final : public CorvelControlPanelManager {
 public:
  using CorvelControlPanelManager::CorvelControlPanelManager;
  // Puts the stubborn item in at the manager's own place for making items, so listing and removal
  // otherwise run as usual.
  ControlPanelItem* createItem(ServerDescription* description, bool incompatible) override {
    return new StubbornItem(description, incompatible);
  }
};

TEST_F(AmpManagerTest, RemovalGoesThroughThePresentationAndItsRetry) {
  // Replaces the fixture's manager before a server is listed. The new one takes over the pointer,
  // so the fixture's destructor cleans it up.
  manager->release();
  manager = new StubbornManager(&network, &windows, &desktop);
  add({1, "A", "amp-a"});
  manager->onServerUnavailable(1);
  EXPECT_EQ(manager->getItems().countItems(), 1) << "refused: it waits for the retry";
  // The refused item is still in the list, so the manager must not yet report that none is found.
  EXPECT_EQ(value(Manager::kItemFoundTag), 1);
  pass(NetworkPresentationManager::kRemovalRetryMilliseconds);
  EXPECT_EQ(manager->getItems().countItems(), 0);
  EXPECT_EQ(value(Manager::kNoItemFoundTag), 1) << "the late removal still tells that none is found";
  EXPECT_EQ(value(Manager::kItemFoundTag), 0);
}

TEST_F(AmpManagerTest, ScanFinishedAnswersByCodeAndCountsTheScanDownInEveryCase) {
  struct Case {
    int32_t code;
    int32_t answer;
    int64_t permissionDenied;
  };
  // The rows build on each other: 0 leaves permissionDenied at 0, the refusal sets it to 1, and
  // the unknown codes keep that 1. The unknown codes are neighbours of the two accepted ones: -1
  // and 1 beside 0, 2011 beside 2010.
  const Case cases[] = {{0, 0, 0}, {IScannerHost::kPermissionDenied, 0, 1}, {1, 101, 1}, {-1, 101, 1}, {2011, 101, 1}};
  // One start for each of the five rows, so the count goes from 5 to 0 and each row has a scan to
  // count down, also those with an unknown code.
  manager->scanStarted();
  manager->scanStarted();
  manager->scanStarted();
  manager->scanStarted();
  manager->scanStarted();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int64_t active = value(Manager::kScanActiveTag);
    EXPECT_EQ(manager->scanFinished(c.code), c.answer);
    EXPECT_EQ(value(Manager::kScanActiveTag), active - 1);
    EXPECT_EQ(value(Manager::kPermissionDeniedTag), c.permissionDenied);
  }
}

TEST_F(AmpManagerTest, ScansShowTheSearchAndStopTheScannersThatRun) {
  CountingScanner a, b, c, d;
  for (CountingScanner* s : {&a, &b, &c, &d}) {
    s->host = manager;
    EXPECT_EQ(manager->addScanner(s), 0);
  }
  // Stopping a takes a and b out of the list while it is walked: c moves
  // into their place and is still told.
  a.removeOnStop = {&a, &b};
  manager->startScanning();
  EXPECT_EQ(a.starts + b.starts + c.starts + d.starts, 4);
  // startScanning only starts the scanners; the count of active scans rises when a scanner
  // reports. The counting scanners do not report, so the test does it for them.
  EXPECT_EQ(manager->scanStarted(), 0);
  EXPECT_EQ(value(Manager::kSearchIndicatorTag), 1);
  EXPECT_EQ(value(Manager::kNoItemFoundTag), 0);
  // One scan is active now, so this call must leave the scanners alone.
  manager->startScanning();
  EXPECT_EQ(a.starts, 1) << "no second start while a scan runs";

  d.running = false;
  // The last scan ends, and the manager stops the scanners that still run. The list is a, b, c, d:
  // stopping a takes out a and b, c is stopped, and d is passed over because it was set to idle. b
  // still says it runs but is no longer in the list.
  EXPECT_EQ(manager->scanStopped(), 0);
  EXPECT_EQ(value(Manager::kScanActiveTag), 0);
  EXPECT_EQ(value(Manager::kSearchIndicatorTag), 0);
  EXPECT_EQ(value(Manager::kNoItemFoundTag), 1);
  EXPECT_EQ(a.stops, 1);
  EXPECT_EQ(b.stops, 0) << "taken out before its turn";
  EXPECT_EQ(c.stops, 1) << "moved into the place of those taken out";
  EXPECT_EQ(d.stops, 0) << "not running";
  // The first scanner left the list while it was being stopped, so taking it out again answers
  // 100, as it would for b. The two that remain must leave before they go out of scope.
  EXPECT_EQ(manager->removeScanner(&a), IScannerHost::kNotFound);
  EXPECT_EQ(manager->removeScanner(&c), 0);
  EXPECT_EQ(manager->removeScanner(&d), 0);
}

TEST_F(AmpManagerTest, OpeningAnAmplifierStopsTheRunningScan) {
  CountingScanner scanner;
  manager->addScanner(&scanner);
  // Reports a scan without starting the scanner, which therefore still says it is not running.
  // Opening an amplifier stops it all the same, whereas the end of a scan passes over idle
  // scanners.
  manager->scanStarted();
  add({1, "A", "amp-a"})->open();
  EXPECT_EQ(scanner.stops, 1);
  manager->removeScanner(&scanner);
}

TEST_F(AmpManagerTest, BackFromTheSystemSettingsTheManagerScansAgain) {
  // Needed for this test: the manager hears the GUI's signals from initialize until terminate.
  ASSERT_EQ(manager->initialize(nullptr), QEL::kResultOk);
  CountingScanner scanner;
  manager->addScanner(&scanner);
  // Stands for the GUI under its own identifier, so its signals reach the manager as the GUI's
  // would.
  QEL::SignalSource gui(QEL::AppIds::GUI);
  auto* resumed = new QEL::Message(QEL::MutableCString("appResumed"));

  // openApplicationSettings is 0 here, so coming back to the application means nothing to the
  // manager. Once it is 1, the same signal starts a scan.
  gui.signal(*resumed->asMessage());
  EXPECT_EQ(scanner.starts, 0) << "the user was not sent to the settings";

  manager->scanFinished(IScannerHost::kPermissionDenied);
  set(Manager::kShowPermissionRequestScreenTag, 2);
  set(Manager::kOpenApplicationSettingsTag, 1);
  EXPECT_EQ(desktop.settingsOpened, 1);
  gui.signal(*resumed->asMessage());
  // Cleared on return, so that a later return without a visit to the settings does not scan again.
  EXPECT_EQ(value(Manager::kOpenApplicationSettingsTag), 0);
  EXPECT_EQ(value(Manager::kPermissionDeniedTag), 0);
  EXPECT_EQ(value(Manager::kShowPermissionRequestScreenTag), 0);
  EXPECT_EQ(scanner.starts, 1);
  // The choice to show the permission screen is kept in the settings as well, so it has to be
  // reset there and not only in the parameter.
  EXPECT_EQ(ampSettings()->getInt(AmpManagerSettings::kShowPermissionRequestScreen), 0);

  EXPECT_EQ(manager->terminate(), QEL::kResultOk);
  set(Manager::kOpenApplicationSettingsTag, 1);
  // The edit just before set openApplicationSettings to 1 again. With 0 the signal would be
  // ignored anyway, and the test could not tell whether the manager still listens.
  gui.signal(*resumed->asMessage());
  EXPECT_EQ(scanner.starts, 1) << "no longer observed after terminate";
  resumed->release();
  manager->removeScanner(&scanner);
}

TEST_F(AmpManagerTest, StartScanningIsAScriptMethod) {
  CountingScanner scanner;
  manager->addScanner(&scanner);
  QEL::Variant result;
  auto* call = new QEL::Message(QEL::MutableCString("startScanning"));
  // The answer true says that the method name was known; the result stays unused.
  EXPECT_TRUE(manager->invokeMethod(result, *call->asMessage()));
  call->release();
  EXPECT_EQ(scanner.starts, 1);
  manager->removeScanner(&scanner);
}

// A server object that carries its firmware information.
class FirmwareDescription final : public ServerDescription, public IFirmwareInformation {
 public:
  // Keeps the pointer and not a copy, so the text must outlive the object; a string literal does.
  explicit FirmwareDescription(const char* installed) : version(installed) {}
  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override {
    if (obj != nullptr && interfaceId == IFirmwareInformation::iid) {
      retain();
      *obj = static_cast<IFirmwareInformation*>(this);
      return QEL::kResultOk;
    }
    return ServerDescription::queryInterface(interfaceId, obj);
  }
  // Both bases declare the reference counting. Sending it to ServerDescription gives the object
  // one count, whichever interface a caller holds.
  uint32_t retain() override { return ServerDescription::retain(); }
  uint32_t release() override { return ServerDescription::release(); }
  // Fills in the installed version and leaves the number and the other texts as the caller passed
  // them.
  void getFirmwareInformation(FirmwareInformationRecord& record) override {
    record.texts[FirmwareInformationRecord::kInstalledVersion] = text(version);
  }
  const char* version;
};

TEST_F(AmpManagerTest, TheFirmwareVersionComesFromTheFirstServerThatCarriesIt) {
  QEL::Variant answer;
  // Listed first and without the interface, so the later search has to go past it to the second
  // server instead of giving up.
  add({1, "Without", "amp-a"});
  EXPECT_FALSE(manager->getProperty(answer, "firmwareVersion")) << "no server carries it";

  // Built by hand because the fixture's add makes plain descriptions, which cannot carry the
  // information.
  auto* description = new FirmwareDescription("1.2.3");
  description->setServerId(2);
  description->setClassId(kAmpClass);
  description->setCategory(text("AUD"));
  manager->onServerAvailable(description);
  description->release();
  ASSERT_TRUE(manager->getProperty(answer, "firmwareVersion"));
  QEL::String version;
  answer.toString(version);
  EXPECT_TRUE(textOf(version) == "1.2.3");
  ASSERT_TRUE(manager->getProperty(answer, "firmwareVersionAvailable"));
  EXPECT_TRUE(answer.asBool());
}

}  // namespace
}  // namespace Gearbay
