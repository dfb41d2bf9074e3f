// Gearbay's application object: its identity, the start-up that gives up on
// declined terms, goes on without families and otherwise brings the device
// services up in order, the shut-down that joins the updater's worker
// before any family goes, and the model classes of "AppClasses".
//
// The application theme sits beside this program (the build copies the
// deployed one there); the deployment folder is a folder of each test with
// the terms and, where a test wants families, the test family's "hwaccess".
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <regex>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/components/rootcomponent.h"
#include "app/parameters/parameterinterface.h"
#include "application/applicationclasses.h"
#include "controlpanels/controlpanelitem.h"
#include "application/busdevicepolling.h"
#include "application/gbxapplication.h"
#include "devicelist/gbxdevicelist.h"
#include "devices/hardwaredevicefamilymanager.h"
#include "devices/simplebusdevicehub.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "network/serverdescription.h"
#include "foundation/object/classfactory.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/xmlsettings.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/uidtext.h"
#include "qel/desktop.h"
#include "qel/gui.h"
#include "qel/menus.h"
#include "qel/plugins.h"
#include "qel/presenter.h"
#include "qel/refcountedobject.h"
#include "qel/services.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "qel/text.h"
#include "qel/threadpool.h"
#include "testfamily/testfamilycontrol.h"
#include "testsupport/temporaryfolder.h"
#include "updater/simplefirmwareupdater.h"

namespace {

using namespace Gearbay;

std::string utf8(const QEL::String& text) { return QEL::MutableCString::fromString(text, QEL::kEncodingUtf8).str(); }
// A null text reads as empty, so a missing value fails a comparison instead of crashing the test.
std::string utf8(QEL::IStringObject* text) { return text != nullptr ? utf8(QEL::String(text)) : ""; }

// Counts what the headless presenter recorded of one kind, walking the index until getRecord()
// returns false. Without a name every record of the kind counts; with one, only an exact match
// does.
int presenterRecords(int kind, const char* name = nullptr) {
  int count = 0;
  QEL::PresenterRecord record;
  for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
    count += record.kind == kind && (name == nullptr || std::strcmp(record.name, name) == 0) ? 1 : 0;
  }
  return count;
}

// Gives each test a fresh deployment folder, an empty presenter and a new application object. The
// hub, the page, the updater and the settings are shared by the whole process, so both set-up and
// tear-down put them back; a test that leaves state behind would change the next one.
class GBXApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(deployment / "license");
    std::ofstream(deployment / "license/EULA.txt") << "Use it kindly.";
    std::ofstream(deployment / "license/3rdPartyNotices.txt") << "zlib: (C) Jean-loup Gailly and Mark Adler";
    std::filesystem::create_directories(deployment / "settings");
    QELSetSystemFolder(QEL::SystemFolder::kDeployment, deployment.path().c_str());
    QELSetSystemFolder(QEL::SystemFolder::kAppSettings, (deployment / "settings").c_str());
    QELGetHeadlessPresenter()->clear();
    TestFamilyReset();
    // An acceptance stored by an earlier test would keep the terms from being asked, and the
    // dialog counts would then depend on the order of the tests.
    QEL::Settings::instance()->getAttributes(QEL::String("EULA"))->removeAll();
    // Made last, because the constructor already collects the licence texts from the deployment
    // folder set above.
    application = new GBXApplication;
  }
  void TearDown() override {
    QEL::RootComponent& root = QEL::RootComponent::instance();
    // Taken out of the root before the release, so the root keeps no pointer to an application
    // that is gone.
    root.removeChild(application);
    application->release();
    // The page and the updater are the root's children: they go with it.
    for (QEL::Component* child : {static_cast<QEL::Component*>(SimpleFirmwareUpdater::existing()),
                                  static_cast<QEL::Component*>(GBXDeviceList::existing())}) {
      // Either child may be null: declined terms, for one, leave no updater. The release belongs
      // to a successful removal, so a child that was not under the root is left alone.
      if (child != nullptr && root.removeChild(child)) {
        child->release();
      }
    }
    QELSetSystemFolder(QEL::SystemFolder::kDeployment, nullptr);
    QELSetSystemFolder(QEL::SystemFolder::kAppSettings, nullptr);
    QELGetHeadlessPresenter()->clear();
    TestFamilyReset();
  }

  // Links the built test families into this test's folder. A test that does not call this starts
  // with no families at all, which is a case of its own.
  void installFamilies() {
    std::filesystem::create_symlink(std::string(TEST_DEPLOYMENT) + "/hwaccess", deployment / "hwaccess");
  }
  // Queues the answer before start-up asks for it: 1 accepts the terms, 0 declines them.
  static void acceptTerms() {
    QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kDialog, "EULADialog", 1);
  }
  static SimpleBusDeviceHub& hub() { return *SimpleBusDeviceHub::instance(); }

  TestSupport::TemporaryFolder deployment;
  GBXApplication* application = nullptr;
};

// The identity is read back from the root component rather than from the application, which shows
// that constructing the application is enough to set it; no start-up runs here.
TEST_F(GBXApplicationTest, CarriesTheProgramsIdentity) {
  const QEL::RootComponent& root = QEL::RootComponent::instance();
  EXPECT_STREQ(root.getShortId().str(), "gearbay");
  EXPECT_STREQ(root.getPackageId().str(), "com.corvel.gearbay");
  EXPECT_EQ(utf8(root.getCompany()), "Corvel");
  EXPECT_EQ(utf8(root.getTitle()), "Gearbay");
  EXPECT_EQ(utf8(root.getVersion()), "1.1.0.110155");
  EXPECT_EQ(utf8(application->getWebsite()), "https://www.corvel.com");
  EXPECT_STREQ(QELGetHelpManager()->getHelpLocation(), "https://support.corvel.com/hc/en-us");
  EXPECT_TRUE(application->isSingleInstance());
  EXPECT_NE(application->findParameter(QEL::MutableCString("applicationMenu")), nullptr);

  QEL::String text;
  ASSERT_NE(application->findParameter(QEL::MutableCString("licenseText")), nullptr);
  application->findParameter(QEL::MutableCString("licenseText"))->toString(text);
  EXPECT_NE(utf8(text).find("zlib: (C) Jean-loup Gailly"), std::string::npos);
  // The terms lie in the same folder as the notices, so this proves that the file pattern picks by
  // name: 3rdPartyNotices.txt matches it and EULA.txt does not.
  EXPECT_EQ(utf8(text).find("Use it kindly"), std::string::npos) << "the notices, not the terms";
  ASSERT_NE(application->findParameter(QEL::MutableCString("appNameAndVersion")), nullptr);
  application->findParameter(QEL::MutableCString("appNameAndVersion"))->toString(text);
  EXPECT_EQ(utf8(text), "1.1.0");
  application->findParameter(QEL::MutableCString("appAdditionalVersion"))->toString(text);
  // This build's platform and day, not the text of another system's build.
  struct utsname machine {};
  ASSERT_EQ(uname(&machine), 0);
  // The machine name comes from the running system and is compared with the one chosen at compile
  // time. The day may begin with a space, since the compiler pads single digits: the 8th appears
  // as a space and an 8, which the class before the last digit allows.
  EXPECT_TRUE(std::regex_match(utf8(text), std::regex(std::string("Gearbay 1\\.1\\.0\\.110155 Linux ") + machine.machine +
                                                       " \\(Built on [A-Z][a-z]{2} [ 123][0-9] 20[0-9]{2}\\)")))
      << utf8(text);
  EXPECT_EQ(utf8(text), GBXApplication::buildText());
}

TEST_F(GBXApplicationTest, HelpOpensTheSupportPageAndACheckOpensNothing) {
  QEL::CommandMsg help;
  help.category = "Help";
  help.name = "Contents";
  // The same command is sent twice, first as a check and then for real, so the flag alone accounts
  // for the difference in what is recorded.
  help.flags = QEL::CommandMsg::kCheckOnly;
  EXPECT_TRUE(application->onHelpCommand(help));
  EXPECT_EQ(presenterRecords(QEL::PresenterRequest::kOpenLocation), 0);
  help.flags = 0;
  EXPECT_TRUE(application->onHelpCommand(help));
  QEL::PresenterRecord record;
  // Index 0 is enough, as the check before left no such record and the presenter was cleared in
  // the set-up.
  ASSERT_TRUE(QELGetHeadlessPresenter()->getRecord(record, 0));
  EXPECT_EQ(record.kind, QEL::PresenterRequest::kOpenLocation);
  EXPECT_STREQ(record.text, "https://support.corvel.com/hc/en-us");
}

TEST_F(GBXApplicationTest, DeclinedTermsFailStartUpBeforeAnyDeviceServiceStarts) {
  // The families are installed although none may load. Without them the zero count below would
  // hold for the wrong reason.
  installFamilies();
  QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kDialog, "EULADialog", 0);
  EXPECT_FALSE(application->startup());
  EXPECT_EQ(presenterRecords(QEL::PresenterRequest::kDialog, "EULADialog"), 1);
  EXPECT_EQ(TestFamilyCounters(0).familiesCreated, 0);
  // Asks through existing(), because instance() would make the updater whose absence is being
  // tested.
  EXPECT_EQ(SimpleFirmwareUpdater::existing(), nullptr);
  EXPECT_FALSE(QELGetServiceManager()->isStarted());
}

// A settings folder that cannot be made: the accepted terms are not stored,
// and the user is told so once, however often the save is tried.
TEST_F(GBXApplicationTest, SettingsThatCannotBeSavedAreShownToTheUserOnce) {
  // A plain file stands where a parent folder is needed, so creating the settings folder fails
  // whatever rights the user running the test has.
  std::ofstream(deployment / "blocker") << "a file where the settings folder should be";
  QELSetSystemFolder(QEL::SystemFolder::kAppSettings, (deployment / "blocker/settings").c_str());
  auto* settings = QEL::castObject<QEL::XmlSettings>(QEL::Settings::instance()->asUnknown());
  ASSERT_NE(settings, nullptr);
  settings->setLocation(nullptr);  // found anew in the folder above
  acceptTerms();
  ASSERT_TRUE(application->startup());
  EXPECT_TRUE(application->shutdown());
  // A second shut-down goes through the same steps with the services already stopped; it must
  // still return true and must not bring up a second alert.
  EXPECT_TRUE(application->shutdown());
  // Drops the location again, so the settings object shared with later tests does not keep
  // pointing into the blocked path.
  settings->setLocation(nullptr);

  int shown = 0;
  QEL::PresenterRecord record;
  for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
    if (record.kind == QEL::PresenterRequest::kAlert) {
      EXPECT_NE(std::strstr(record.text, "Gearbay could not save its settings to "), nullptr) << record.text;
      EXPECT_NE(std::strstr(record.text, "blocker/settings"), nullptr) << record.text;
      ++shown;
    }
  }
  EXPECT_EQ(shown, 1);
}

TEST_F(GBXApplicationTest, WithoutFamiliesStartUpSucceedsWithoutTheIdleTask) {
  acceptTerms();
  ASSERT_TRUE(application->startup());
  EXPECT_EQ(hub().familyManager().countFamilies(), 0);
  // Both sides of the same fact are checked, the hub's record and the polling object's own state,
  // since they are stored apart and have to agree.
  EXPECT_FALSE(hub().idleTask().registered);
  EXPECT_FALSE(BusDevicePolling::instance().isRegistered());
  EXPECT_EQ(hub().familyManager().updateDelay(), 0) << "whatever the hub's constructor set";
  EXPECT_TRUE(GBXDeviceList::instance()->isListening());
  EXPECT_TRUE(application->shutdown());
}

// Started with the test families: every device service runs; stopped, the
// worker has ended before a family was detached, and nothing is left.
TEST_F(GBXApplicationTest, StartsTheDeviceServicesAndStopsThemInReverse) {
  installFamilies();
  TestFamily::DeviceSpec spec;
  spec.deviceId = "amp-1";
  // The handle is kept so that the test can ask for the server identifier the device got.
  const int device = TestFamilyAddDevice(0, &spec);
  acceptTerms();
  ASSERT_TRUE(application->startup());

  // Both test families load, though only the first was given a device.
  EXPECT_EQ(hub().familyManager().countFamilies(), 2);
  EXPECT_EQ(hub().familyManager().updateDelay(), 0);
  EXPECT_TRUE(hub().idleTask().registered);
  EXPECT_TRUE(hub().idleTask().periodic);
  EXPECT_EQ(hub().idleTask().interval, BusDevicePolling::kPollInterval);
  EXPECT_NE(TestFamilyServerId(device), 0u) << "published at start-up";
  ASSERT_NE(SimpleFirmwareUpdater::existing(), nullptr);
  // Asserted rather than expected, because the next line calls through the pool.
  ASSERT_NE(SimpleFirmwareUpdater::existing()->getThreadPool(), nullptr);
  EXPECT_EQ(SimpleFirmwareUpdater::existing()->getThreadPool()->countThreads(), 1);
  EXPECT_TRUE(GBXDeviceList::instance()->isListening());
  EXPECT_TRUE(QELGetServiceManager()->isStarted());
  EXPECT_EQ(QELGetWindowManager()->getApplicationState(), 1);

  // The GUI's idle passes poll the families.
  const int pollsBefore = TestFamilyCounters(0).polls;
  QELGetGUI()->runPass(0);
  EXPECT_GT(TestFamilyCounters(0).polls, pollsBefore);

  // A worker task that is still running when shut-down begins.
  struct Task final : QEL::RefCountedObject<QEL::IThreadTask> {
    void run() override {
      started = true;
      // Long enough for shut-down to reach the families if it did not wait for the worker; the
      // count read afterwards would then no longer be 0.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      detachesSeen = TestFamilyCounters(0).detaches;
    }
    std::atomic<bool> started{false};
    std::atomic<int> detachesSeen{-1};
  };
  auto* task = new Task;
  ASSERT_TRUE(SimpleFirmwareUpdater::existing()->getThreadPool()->schedule(task));
  // Waits until the worker is inside run(). Otherwise shut-down could begin with the task still
  // queued, and the joining of a running task would go untested.
  while (!task->started) {
    std::this_thread::yield();
  }

  EXPECT_TRUE(application->shutdown());
  // Read without further waiting, as shut-down has joined the worker. The test's own reference,
  // released on the next line, keeps the task alive until here.
  EXPECT_EQ(task->detachesSeen, 0) << "the worker ended before the families were let go";
  task->release();
  EXPECT_EQ(TestFamilyCounters(0).detaches, 1);
  // The updater outlives shut-down and only its pool is gone; the tear-down removes the object.
  EXPECT_EQ(SimpleFirmwareUpdater::existing()->getThreadPool(), nullptr);
  EXPECT_FALSE(hub().idleTask().registered);
  EXPECT_FALSE(BusDevicePolling::instance().isRegistered());
  EXPECT_EQ(hub().familyManager().countFamilies(), 0);
  EXPECT_EQ(hub().familyManager().countBusDevices(), 0);
  EXPECT_EQ(hub().hidService(), nullptr);
  EXPECT_FALSE(GBXDeviceList::instance()->isListening());
  EXPECT_FALSE(QELGetServiceManager()->isStarted());
}

// Every device the families publish becomes a server of the network library
// and, through the library's reports, an item of the page's "NetworkList" with
// the device's name, version and identifier; an unplugged device leaves.
TEST_F(GBXApplicationTest, EveryPublishedDeviceBecomesAnItemOfThePage) {
  installFamilies();
  // Two devices share family 0 and one is in family 1, so the list has to gather from both. The
  // names include one with a slash, and a firmware version of 0 stands for a device that shows no
  // version.
  const struct {
    int family;
    const char* name;
    const char* deviceId;
    int32_t firmwareVersion;
  } devices[] = {{0, "Halbrin LTX", "amp-1", 3}, {1, "Halbrin Micro Plus", "amp-2", 0}, {0, "Pellor I/O", "io-1", 0}};
  std::vector<int> handles;
  for (const auto& d : devices) {
    TestFamily::DeviceSpec spec;
    spec.name = d.name;
    spec.deviceId = d.deviceId;
    spec.firmwareVersion = d.firmwareVersion;
    handles.push_back(TestFamilyAddDevice(d.family, &spec));
  }
  // The page lists control panels of the classes the plug-in manager knows,
  // which the program registers before the tree starts ("AppClasses").
  ASSERT_TRUE(ApplicationClasses::registerClasses());
  // Unregisters from a destructor, so that a failed ASSERT, which returns from the test early,
  // does not leave the classes registered for later tests.
  struct Unregister {
    ~Unregister() { ApplicationClasses::unregisterClasses(); }
  } unregister;
  acceptTerms();
  ASSERT_TRUE(application->startup());
  GBXDeviceList* page = GBXDeviceList::instance();
  NetworkItemCollection& list = page->getItems();
  // Items arrive over several idle passes, so the loop runs until all three are there. The limit
  // of 20 turns a missing item into a failure instead of an endless test.
  for (int pass = 0; pass < 20 && list.countItems() < 3; ++pass) {
    QELGetGUI()->runPass(0);
  }
  ASSERT_EQ(list.countItems(), 3);
  std::vector<std::string> shown;
  for (int i = 0; i < list.countItems(); ++i) {
    const ServerDescription& description = list.getItem(i)->getDescription();
    // Four fields are joined into one line per item, so a mismatch shows the whole item: the first
    // device gives Halbrin LTX|3|amp-1|AUD, and a firmware version of 0 leaves the second field
    // empty.
    shown.push_back(utf8(description.getName()) + "|" + utf8(description.getVersion()) + "|" +
                    utf8(description.getPersistentId()) + "|" + utf8(description.getCategory()));
    EXPECT_EQ(description.getServerContext(), Deziv::ServerInfoRecord::kThisProcess);
    EXPECT_TRUE(list.getItem(i)->canCast(ControlPanelItem::metaClass)) << "a control panel";
  }
  // Sorted because the order in which devices arrive is not part of what is tested.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"Halbrin LTX|3|amp-1|AUD", "Halbrin Micro Plus||amp-2|AUD",
                                             "Pellor I/O||io-1|AUD"}))
      << "a name with a slash of its own is not cut";
  QEL::Variant hasItems;
  ASSERT_TRUE(page->getProperty(hasItems, "hasItems"));
  EXPECT_TRUE(hasItems.asBool());

  TestFamilySetAvailable(handles[1], false);
  // Called directly, so the change is picked up now and not at the next poll, which may be up to
  // half a second away.
  hub().familyManager().updateDevices();
  for (int pass = 0; pass < 20 && list.countItems() > 2; ++pass) {
    QELGetGUI()->runPass(0);
  }
  ASSERT_EQ(list.countItems(), 2);
  for (int i = 0; i < list.countItems(); ++i) {
    // The count alone would also fit the loss of a wrong device; this makes sure that the one
    // unplugged is the one that left.
    EXPECT_NE(utf8(list.getItem(i)->getDescription().getPersistentId()), "amp-2");
  }
  EXPECT_TRUE(application->shutdown());
  EXPECT_EQ(list.countItems(), 0) << "the stop closes every item";
}

// The started application left alone, on a virtual clock: the loop sleeps
// until something is due, so ten idle seconds take a few waits a second (the
// families' polls), not one every idle interval. The network library's work
// is done when its descriptor says so, not polled.
class IdleApplicationTest : public GBXApplicationTest, public ::testing::WithParamInterface<int> {
 protected:
  static int64_t readClock(void*) { return clock; }
  // Stands in for the GUI's blocking wait: it counts the call, moves the virtual clock on by the
  // timeout and reports nothing ready. A wait of 500 thus costs no real time. A negative timeout
  // means no deadline and moves the clock by 1000, so the loops below still reach their end.
  static int countWait(void* context, void*, int, int timeout) {
    ++*static_cast<int*>(context);
    clock += timeout < 0 ? 1000 : timeout;
    return 0;
  }
  // Static, because the clock is read through a plain function pointer; each run sets it anew
  // before use.
  static inline int64_t clock = 0;
};

TEST_P(IdleApplicationTest, TheIdleLoopWakesAFewTimesASecond) {
  installFamilies();
  for (int i = 0; i < GetParam(); ++i) {
    TestFamily::DeviceSpec spec;
    const std::string id = "idle-" + std::to_string(i);
    spec.deviceId = id.c_str();
    // Devices alternate between the families: with three, family 0 gets the first and third and
    // family 1 the second.
    TestFamilyAddDevice(i % 2, &spec);
  }
  acceptTerms();
  // Starts from the real ticks, so that times taken before the switch do not lie in the future of
  // the virtual clock.
  clock = QELGetSystemTicks();
  QELSetTickFunction(&readClock, nullptr);
  int waits = 0;
  QELGetGUI()->setWaitFunction(&countWait, &waits);
  ASSERT_TRUE(application->startup());
  EXPECT_TRUE(GBXDeviceList::instance()->isPumpWatching());
  EXPECT_FALSE(GBXDeviceList::instance()->isIdleRegistered());
  // Start-up's own work first.
  const int64_t settled = clock + 1000;
  while (clock < settled) {
    QELGetGUI()->runPass(-1);
  }
  // Counting starts afresh after one virtual second, so start-up's own wake-ups do not weigh on
  // the limit.
  waits = 0;
  const int pollsBefore = TestFamilyCounters(0).polls;
  const int64_t end = clock + 10000;
  while (clock < end) {
    QELGetGUI()->runPass(-1);
  }
  // A poll every 500 makes about 20 wake-ups in 10000 ticks. The limit of 30 leaves room for a few
  // others, and the lower bound of 15 on the polls catches a loop that is quiet because it stopped
  // polling.
  EXPECT_LE(waits, 30) << "at most 3 wake-ups a second";
  EXPECT_GE(TestFamilyCounters(0).polls - pollsBefore, 15) << "the families are still polled";
  // The wait function writes to a local counter, so it is taken out before the test returns.
  QELGetGUI()->setWaitFunction(nullptr, nullptr);
  EXPECT_TRUE(application->shutdown());
  QELSetTickFunction(nullptr, nullptr);
}

// Runs once without devices and once with three, as the number of wake-ups must not grow with the
// devices.
INSTANTIATE_TEST_SUITE_P(Devices, IdleApplicationTest, ::testing::Values(0, 3));

TEST_F(GBXApplicationTest, ShutDownWithoutStartUpMakesWhatItStops) {
  EXPECT_TRUE(application->shutdown());
  // Shut-down reaches the page through instance(), which makes it on first use; the updater, asked
  // for through existing(), is not made that way.
  EXPECT_NE(GBXDeviceList::existing(), nullptr);
  EXPECT_FALSE(GBXDeviceList::existing()->isListening());
  EXPECT_EQ(hub().familyManager().countBusDevices(), 0);
  EXPECT_FALSE(hub().idleTask().registered);
}

TEST_F(GBXApplicationTest, TheUpdaterIsNoValueThatADocumentMayMake) {
  EXPECT_FALSE(SimpleFirmwareUpdater::metaClass.isDocumentValue());
  EXPECT_EQ(utf8(QEL::String(SimpleFirmwareUpdater::instance()->getName())), "SimpleFirmwareUpdater");
}

// What "AppClasses" registers: each model identifier resolves to a
// "MetaClass" description with the model's name, and its instances are
// empty descriptions; unregistered, none resolves.
TEST(ApplicationClassesTest, ModelIdentifiersResolveWhileRegistered) {
  ASSERT_TRUE(ApplicationClasses::registerClasses());
  // The second run finds the factory alive, so it adds no classes and no lasting reference. The
  // count of 4 and the single unregistration further down both rest on this.
  ASSERT_TRUE(ApplicationClasses::registerClasses()) << "a second run keeps one registration";
  QEL::IPlugInManager* manager = QELGetPlugInManager();
  for (const ApplicationClasses::ModelClass& model : ApplicationClasses::kModelClasses) {
    SCOPED_TRACE(model.name);
    QEL::UID id;
    ASSERT_TRUE(QEL::parseUID(id, model.classId));
    QEL::IPlugInClassDescription* description = manager->getClassDescription(id);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(utf8(description->getCategory()), "MetaClass");
    EXPECT_EQ(utf8(description->getName()), model.name);

    QEL::IClassDescriptionLookup* lookup = nullptr;
    ASSERT_EQ(manager->createInstance(id, QEL::IClassDescriptionLookup::iid, reinterpret_cast<void**>(&lookup)),
              QEL::kResultOk);
    // An instance can be made from the identifier, but it describes nothing: a lookup of any name
    // answers false and is not an error.
    EXPECT_EQ(lookup->lookup(nullptr, "anything", nullptr), QEL::kResultFalse);
    lookup->release();
  }
  QEL::PlugInVersionRecord version;
  ApplicationClasses::registeredFactory()->asClassFactory()->getVersion(version);
  EXPECT_EQ(utf8(version.title), "Gearbay");
  EXPECT_EQ(utf8(version.version), "1.1.0.110155");
  EXPECT_EQ(utf8(version.vendor), "Corvel");
  EXPECT_EQ(utf8(version.url), "https://www.corvel.com");
  EXPECT_EQ(ApplicationClasses::registeredFactory()->countClasses(), 4);

  ApplicationClasses::unregisterClasses();
  EXPECT_EQ(ApplicationClasses::registeredFactory(), nullptr);
  // One unregistration balances two registrations. A reference left over from the second would
  // keep the factory alive and this pointer set.
  EXPECT_EQ(QEL::ClassFactory::getApplicationFactory(), nullptr) << "the last reference went";
  QEL::UID first;
  ASSERT_TRUE(QEL::parseUID(first, ApplicationClasses::kModelClasses[0].classId));
  EXPECT_EQ(manager->getClassDescription(first), nullptr);
}

}  // namespace
