// The HID service plug-in in the application, on the simulated HID bus:
// libdevwatch.so found in a test deployment's "Plugins" folder by the plug-in
// manager's scan with the plug-in filter, the bus-device hub enabling HID
// support, the host services answering 'UHIM' with the plug-in's HID manager,
// and a device plugged into the bus reaching a family's observer through the
// main loop's watch of the manager's change descriptor.
#include <poll.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/simplebusdevicehub.h"
#include "devices/usbhidservice.h"
#include "hidservice/usbhidinterfaces.h"
#include "foundation/files/filefilter.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/urls/url.h"
#include "hostinterfaces/valuerequest.h"
#include "qel/gui.h"
#include "qel/objecttable.h"
#include "qel/plugins.h"
#include "qel/system.h"
#include "simbus/simbus.h"
#include "testsupport/temporaryfolder.h"

namespace {

constexpr uint16_t kVendor = 0x1234;
constexpr uint16_t kProduct = 0x0101;

// Plug-ins in folders named "Disabled" stay out of the scan.
constexpr const char* kPlugInFilter = R"(<?xml version="1.0" encoding="UTF-8"?>
<FileFilter filtermode="exclude">
  <FileFilter.Folder name="Disabled"/>
  <FileFilter.File name="*.txt"/>
</FileFilter>)";

// Moves a virtual clock instead of sleeping: the descriptors are polled
// without waiting, and when none is ready the loop's timeout has passed.
int64_t virtualNow = 0;
int64_t readVirtualClock(void*) { return virtualNow; }
int waitVirtually(void*, void* descriptors, int count, int timeout) {
  const int ready = ::poll(static_cast<pollfd*>(descriptors), nfds_t(count), 0);
  if (ready == 0 && timeout > 0) {
    virtualNow += timeout;
  }
  return ready;
}

int countThreads() {
  int threads = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ++threads;
  }
  return threads;
}

// What a device family does with the HID manager it was answered.
class FamilyObserver final : public DevWatch::UsbHidObserverInterface {
 public:
  void deviceAdded(const DevWatch::HidDeviceId* id) override {
    log.push_back("added " + std::string(id->serialNumber) + " at " + std::to_string(virtualNow - start));
  }
  void deviceRemoved(const DevWatch::HidDeviceId* id) override {
    log.push_back("removed " + std::string(id->serialNumber) + " at " + std::to_string(virtualNow - start));
  }
  std::vector<std::string> log;
  int64_t start = 0;
};

// The plug-in manager asks its own filter interface; the framework's filter
// answers the same slot for the framework's Urls, which is what the scan
// hands it (clones of the folder's Url). Passed through this face so that
// every call is made on the type it was declared for.
class ScanFilter final : public QEL::IFileFilterBase {
 public:
  explicit ScanFilter(QEL::FileFilter& rules) : rules_(rules) {}
  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override {
    if (interfaceId == QEL::IFileFilterBase::iid || interfaceId == QEL::kIUnknownUID) {
      *obj = static_cast<QEL::IFileFilterBase*>(this);
      return QEL::kResultOk;
    }
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  bool matches(const QEL::IUrlBase& url) const override { return rules_.matches(static_cast<const QEL::IUrl&>(url)); }

 private:
  QEL::FileFilter& rules_;
};

// A test deployment: "Plugins" with the plug-in, a disabled copy the filter
// keeps out, and a text file.
class Deployment {
 public:
  Deployment() {
    const std::filesystem::path plugins = std::filesystem::path(folder.path()) / "Plugins";
    std::filesystem::create_directories(plugins / "Disabled");
    std::filesystem::copy_file(GEARBAY_DEVWATCH_PLUGIN, plugins / "libdevwatch.so");
    std::filesystem::copy_file(GEARBAY_DEVWATCH_PLUGIN, plugins / "Disabled" / "libdevwatch.so");
    std::ofstream(plugins / "readme.txt") << "not a plug-in\n";
    pluginFolder.fromPosixPath(plugins.c_str(), QEL::IUrlBase::kFolder);
  }

  // The scan the application's start-up makes: recursive, with the filter.
  int scan() {
    auto* filter = new QEL::FileFilter;
    std::string document(kPlugInFilter);
    QEL::MemoryStreamObject stream(document.data(), static_cast<int>(document.size()));
    EXPECT_TRUE(filter->load(*stream.asByteStream()));
    ScanFilter face(*filter);
    const int loaded = QELGetPlugInManager()->scanFolder(pluginFolder, "Native", QEL::IPlugInManager::kScanRecursive,
                                                          0, static_cast<QEL::IFileFilterBase*>(&face));
    filter->release();
    return loaded;
  }

  TestSupport::TemporaryFolder folder{"gearbay-hid-e2e"};
  QEL::Url pluginFolder;
};

class HidSupportEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBus::reset();
    virtualNow = 0;
    QELSetTickFunction(readVirtualClock, nullptr);
    QELGetGUI()->reset();
    QELGetGUI()->setWaitFunction(&waitVirtually, nullptr);
  }
  void TearDown() override {
    QELGetPlugInManager()->unloadModules();
    QELGetGUI()->setWaitFunction(nullptr, nullptr);
    QELSetTickFunction(nullptr, nullptr);
    SimBus::reset();
  }

  // Main-loop passes until the observer has heard as much, at most a second
  // of virtual time.
  static void runUntil(const std::vector<std::string>& log, size_t entries) {
    const int64_t end = virtualNow + 1000;
    for (int passes = 0; log.size() < entries && virtualNow < end && passes < 1000; ++passes) {
      QELGetGUI()->runPass(-1);
    }
  }
  // Main-loop passes until no rescan is queued any more: the retries of the
  // pending rescan run out.
  static void settle() {
    for (int passes = 0; QELGetSignalHandler()->millisecondsUntilNextPost() >= 0 && passes < 1000; ++passes) {
      QELGetGUI()->runPass(-1);
    }
  }

  static DevWatch::UsbHidManagerInterface* askHostServices(Gearbay::SimpleBusDeviceHub& hub) {
    void* answer = nullptr;
    Gearbay::Host::InterfaceRequest request(Gearbay::Host::kUsbHidManagerCode, &answer);
    hub.getHostServices()->getValue(&request.header);
    return static_cast<DevWatch::UsbHidManagerInterface*>(answer);
  }

  Deployment deployment;
};

TEST_F(HidSupportEndToEnd, APluggedDeviceReachesTheFamilyThroughTheMainLoop) {
  SimBus::DeviceSpec amp;
  amp.vendorId = kVendor;
  amp.productId = kProduct;
  amp.serialNumber = L"AMP-1";
  amp.path = "/dev/hidraw4";
  amp.product = L"Amp";
  SimBus::plug(amp, SimBus::Notify::no);

  ASSERT_EQ(deployment.scan(), 1) << "the plug-in, not its disabled copy";
  ASSERT_NE(QELGetPlugInManager()->getClassDescription(Gearbay::kUsbSupportClassId), nullptr);
  // The plug-in's classes live in its own registry, not in the application's.
  EXPECT_EQ(QEL::RuntimeRegistry::instance().getClassRegistry().findClass("UsbHidStatics"), nullptr);
  EXPECT_NE(QELGetObjectTable()->getObjectByName("devwatch"), nullptr) << "the plug-in's root is published";

  const int threadsBefore = countThreads();
  auto* hub = new Gearbay::SimpleBusDeviceHub;
  hub->enableHidSupport(true);
  ASSERT_NE(hub->hidService(), nullptr);
  ASSERT_TRUE(hub->hidChangeWatch().isWatching());
  const int descriptor = hub->hidChangeWatch().descriptor();

  DevWatch::UsbHidManagerInterface* hid = askHostServices(*hub);
  ASSERT_NE(hid, nullptr);
  EXPECT_EQ(hid, hub->hidService()->getManager());
  ASSERT_EQ(hid->init(), DevWatch::kHidOk);
  FamilyObserver family;
  const DevWatch::HidIdPair pair{kVendor, kProduct};
  ASSERT_EQ(hid->addObserver(&family, DevWatch::HidDeviceFilter{&pair, 1}), DevWatch::kHidOk);
  EXPECT_EQ(family.log, std::vector<std::string>{"added AMP-1 at 0"}) << "a device present is told at once";

  // Plugged: the udev event wakes the loop on the watched descriptor, the
  // rescan follows 10 ms later.
  amp.serialNumber = L"AMP-2";
  amp.path = "/dev/hidraw5";
  family.start = virtualNow;
  SimBus::DeviceHandle second = SimBus::plug(amp);
  runUntil(family.log, 2);
  ASSERT_EQ(family.log.size(), 2u);
  EXPECT_EQ(family.log[1], "added AMP-2 at 10");

  settle();
  EXPECT_EQ(family.log.size(), 2u) << "the retries find nothing new";

  // The family opens what it was told of.
  DevWatch::UsbHidDeviceInterface* device = nullptr;
  const DevWatch::HidDeviceId id{kVendor, kProduct, "AMP-2"};
  ASSERT_EQ(hid->openDevice(&device, &id), DevWatch::kHidOk);
  char product[16] = {};
  DevWatch::HidTextBuffer text{product, sizeof product};
  device->getProduct(&text);
  EXPECT_STREQ(product, "Amp");

  // Unplugged: told as soon as the loop services udev's removal of the node;
  // the open device fails until closed.
  family.start = virtualNow;
  SimBus::unplug(second);
  runUntil(family.log, 3);
  ASSERT_EQ(family.log.size(), 3u);
  EXPECT_EQ(family.log[2], "removed AMP-2 at 0");
  uint8_t report[8] = {};
  EXPECT_EQ(device->read(report, sizeof report, 0), -1);
  EXPECT_EQ(hid->closeDevice(device), DevWatch::kHidOk);
  EXPECT_EQ(SimBus::openHandleCount(), 0);

  EXPECT_EQ(countThreads(), threadsBefore) << "the HID service made no thread";

  // The family lets go, then the hub: the loop no longer watches the descriptor.
  EXPECT_EQ(hid->removeObserver(&family), DevWatch::kHidOk);
  EXPECT_EQ(hid->exit(), DevWatch::kHidOk);
  EXPECT_FALSE(SimBus::hidInitialised());
  hub->enableHidSupport(false);
  EXPECT_FALSE(hub->hidChangeWatch().isWatching());
  EXPECT_EQ(QELGetGUI()->removeDescriptor(descriptor), QEL::kResultFalse);
  void* none = nullptr;
  Gearbay::Host::InterfaceRequest request(Gearbay::Host::kUsbHidManagerCode, &none);
  hub->getHostServices()->getValue(&request.header);
  EXPECT_EQ(none, nullptr) << "'UHIM' is unanswered without the service";
  hub->release();

  // Rescans still queued are dropped with the manager when the plug-in unloads.
  QELGetPlugInManager()->unloadModules();
  EXPECT_EQ(QELGetPlugInManager()->getClassDescription(Gearbay::kUsbSupportClassId), nullptr);
  EXPECT_EQ(QELGetObjectTable()->getObjectByName("devwatch"), nullptr);
  for (int i = 0; i < 10; ++i) {
    QELGetGUI()->runPass(0);
  }
}

TEST_F(HidSupportEndToEnd, ThePlugInIsScannedEnabledAndUnloadedTwice) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(deployment.scan(), 1);
    auto* hub = new Gearbay::SimpleBusDeviceHub;
    hub->enableHidSupport(true);
    ASSERT_NE(hub->hidService(), nullptr);
    EXPECT_TRUE(hub->hidChangeWatch().isWatching());
    EXPECT_NE(askHostServices(*hub), nullptr);
    hub->release();
    QELGetPlugInManager()->unloadModules();
    EXPECT_EQ(QELGetPlugInManager()->getClassDescription(Gearbay::kUsbSupportClassId), nullptr);
    EXPECT_EQ(QELGetObjectTable()->getObjectByName("devwatch"), nullptr);
  }
}

TEST_F(HidSupportEndToEnd, WithoutThePlugInTheHubHoldsNoServiceAndLeavesUHIMUnanswered) {
  auto* hub = new Gearbay::SimpleBusDeviceHub;
  hub->enableHidSupport(true);
  EXPECT_EQ(hub->hidService(), nullptr);
  EXPECT_FALSE(hub->hidChangeWatch().isWatching());
  EXPECT_EQ(askHostServices(*hub), nullptr);
  hub->release();
}

}  // namespace
