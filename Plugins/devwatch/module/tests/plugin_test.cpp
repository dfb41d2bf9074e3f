// libdevwatch.so loaded the way the host's plug-in manager loads it, on the
// simulated bus, beside the host's own copy of the framework.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/object/object.h"
#include "foundation/object/runtimeregistry.h"
#include "hidservice/usbhidinterfaces.h"
#include "qel/objecttable.h"
#include "qel/plugins.h"
#include "qel/system.h"
#include "simbus/simbus.h"

namespace {

using namespace DevWatch;
using ModuleMain = int (*)(QEL::ModuleRef, int);
using GetClassFactory = QEL::IClassFactory* (*)();

// Logs each call as text such as "added AMP-1", so one comparison checks both the events and their
// order. The serial number is copied, and the id need not outlive the call.
class Observer : public UsbHidObserverInterface {
 public:
  void deviceAdded(const HidDeviceId* id) override { log.push_back(std::string("added ") + id->serialNumber); }
  void deviceRemoved(const HidDeviceId* id) override { log.push_back(std::string("removed ") + id->serialNumber); }
  std::vector<std::string> log;
};

// One load of the plug-in: dlopen, module start, factory registered.
class LoadedPlugin {
 public:
  // A failed dlopen leaves every member null, for the test to assert on. RTLD_NOW makes an
  // unresolved symbol fail here instead of at a later call, and RTLD_LOCAL keeps the plug-in's
  // symbols from resolving those of libraries loaded afterwards.
  LoadedPlugin() {
    library = dlopen(GEARBAY_DEVWATCH_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!library)
      return;
    moduleMain = reinterpret_cast<ModuleMain>(dlsym(library, "QELModuleMain"));
    getClassFactory = reinterpret_cast<GetClassFactory>(dlsym(library, "QELGetClassFactory"));
    Dl_info info{};
    // The load address of the image that contains the entry point serves as the module reference,
    // and later tells the plug-in's own symbols from others.
    if (moduleMain && dladdr(reinterpret_cast<void*>(moduleMain), &info))
      module = info.dli_fbase;
  }
  // Closes the library without stopping the module; a test that started it sends the unload reason
  // first.
  ~LoadedPlugin() {
    if (library)
      dlclose(library);
  }
  // A copy would close the same library handle a second time.
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  void* library = nullptr;
  QEL::ModuleRef module = nullptr;
  ModuleMain moduleMain = nullptr;
  GetClassFactory getClassFactory = nullptr;
};

// Time stands still unless a test adds to it, so delays are checked exactly and without waiting.
int64_t virtualNow = 0;
int64_t readVirtualClock(void*) { return virtualNow; }

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBus::reset();
    QELSetTickFunction(readVirtualClock, nullptr);
  }
  void TearDown() override { QELSetTickFunction(nullptr, nullptr); }
};

TEST_F(PluginTest, ExportsOnlyItsTwoEntryPoints) {
  LoadedPlugin plugin;
  ASSERT_NE(plugin.library, nullptr) << dlerror();
  EXPECT_NE(plugin.moduleMain, nullptr);
  EXPECT_NE(plugin.getClassFactory, nullptr);
  for (const char* hidden : {"_ZN3QEL15RuntimeRegistry8instanceEv", "QELGetSignalHandler", "hid_init",
                             "_ZN8DevWatch16sharedHidManagerEv"}) {
    // dlsym on a library handle also searches the libraries it depends on, so a hit alone proves
    // nothing. The symbol counts as exported by the plug-in only if its image base is the
    // plug-in's.
    void* found = dlsym(plugin.library, hidden);
    Dl_info info{};
    bool fromPlugin = found && dladdr(found, &info) && info.dli_fbase == plugin.module;
    EXPECT_FALSE(fromPlugin) << hidden << " is exported by the plug-in";
  }
}

TEST_F(PluginTest, LoadsCreatesTheServiceAndUnloadsTwice) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Declared inside the loop, so each round opens the library and closes it again.
    LoadedPlugin plugin;
    ASSERT_NE(plugin.library, nullptr) << dlerror();
    // The literals 2 and 1 are kModuleUnload and kModuleLoad.
    EXPECT_EQ(plugin.moduleMain(plugin.module, 2), 1) << "unload before load does nothing";
    ASSERT_EQ(plugin.moduleMain(plugin.module, 1), 1);
    // The module component publishes the library's root under the module's identifier.
    QEL::IUnknown* root = QELGetObjectTable()->getObjectByName("devwatch");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(QEL::castObject<QEL::Object>(root), nullptr) << "the plug-in's own root, not the host's";

    QEL::IClassFactory* factory = plugin.getClassFactory();
    ASSERT_NE(factory, nullptr);
    QEL::IClassFactory* again = plugin.getClassFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(factory->countClasses(), 1);
    again->release();

    QEL::IPlugInManager* manager = QELGetPlugInManager();
    ASSERT_EQ(manager->registerClassFactory(factory), QEL::kResultOk);
    QEL::IPlugInClassDescription* description = manager->getClassDescription(kUsbSupportClassId);
    ASSERT_NE(description, nullptr);

    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(manager->createInstance(kUsbSupportClassId, UsbHidStaticsInterface::iid, &first), QEL::kResultOk);
    ASSERT_EQ(manager->createInstance(kUsbSupportClassId, UsbHidStaticsInterface::iid, &second), QEL::kResultOk);
    auto* service = static_cast<UsbHidStaticsInterface*>(first);
    // Both requests yield the same object, but each adds a reference, hence the two releases
    // through one pointer below.
    EXPECT_EQ(second, first) << "one service";
    EXPECT_NE(service->getManager(), nullptr);
    EXPECT_EQ(service->getManager(), service->getManager());
    service->release();
    service->release();

    // The manager has to let go of the factory before the library closes, since the factory's code
    // lives in it.
    EXPECT_EQ(manager->unregisterClassFactory(factory), QEL::kResultOk);
    factory->release();
    EXPECT_EQ(plugin.moduleMain(plugin.module, 2), 1);
    // The table belongs to the host and outlives the plug-in, so an entry left here would point
    // into a closed library.
    EXPECT_EQ(QELGetObjectTable()->getObjectByName("devwatch"), nullptr);
  }
}

TEST_F(PluginTest, ThePluginsRegistriesAreNotTheHosts) {
  // Static because the host's registry goes on referring to the record after the test.
  static QEL::MetaClass hostOnly(&QEL::Object::metaClass, nullptr, "HostOnlyClass");
  QEL::registerClassRecord(hostOnly);
  QEL::RuntimeRegistry& host = QEL::RuntimeRegistry::instance();
  // Taken before the plug-in loads, as the baseline for the comparison at the end.
  const size_t hostObjects = host.countObjects(false) + host.countObjects(true);

  LoadedPlugin plugin;
  ASSERT_NE(plugin.library, nullptr) << dlerror();
  ASSERT_EQ(plugin.moduleMain(plugin.module, 1), 1);
  QEL::IClassFactory* factory = plugin.getClassFactory();
  QEL::IUnknown* made = nullptr;
  ASSERT_EQ(factory->createInstance(kUsbSupportClassId, QEL::IScriptObject::iid, reinterpret_cast<void**>(&made)),
            QEL::kResultOk);
  // The factory wrote an IScriptObject pointer through the void**, so the cast restores its type
  // and must not adjust the address.
  auto* script = reinterpret_cast<QEL::IScriptObject*>(made);

  // The plug-in registered its class in its own registry, not in the host's...
  EXPECT_EQ(host.getClassRegistry().findClass("UsbHidStatics"), nullptr);
  // Shows that the lookup does find a class registered with the host.
  EXPECT_NE(host.getClassRegistry().findClass("HostOnlyClass"), nullptr);
  // ...its class records descend from its own Object, not the host's...
  const QEL::MetaClass& record = script->getTypeInfo();
  EXPECT_STREQ(record.getClassName(), "WindowsUsbHidStatics");
  ASSERT_NE(record.getParentClass(), nullptr);
  EXPECT_STREQ(record.getParentClass()->getClassName(), "Object");
  // Same class name, different record: each copy of the framework has its own Object.
  EXPECT_NE(record.getParentClass(), &QEL::Object::metaClass);
  // ...the host cannot cast its objects...
  EXPECT_EQ(QEL::castObject<QEL::Object>(made), nullptr);
  // ...and the service singleton it keeps for release is not in the host's registry.
  EXPECT_EQ(host.countObjects(false) + host.countObjects(true), hostObjects);

  script->release();
  factory->release();
  EXPECT_EQ(plugin.moduleMain(plugin.module, 2), 1);
}

TEST_F(PluginTest, TellsAnObserverOfDevicesPluggedIntoTheSimulatedBus) {
  SimBus::DeviceSpec amp;
  amp.vendorId = 0x1234;
  amp.productId = 0x0101;
  amp.serialNumber = L"AMP-1";
  amp.path = "/dev/hidraw4";
  amp.product = L"Amp";
  // Plugged without a notice before the plug-in starts, so AMP-1 has to be found by enumeration.
  SimBus::plug(amp, SimBus::Notify::no);

  LoadedPlugin plugin;
  ASSERT_NE(plugin.library, nullptr) << dlerror();
  ASSERT_EQ(plugin.moduleMain(plugin.module, 1), 1);
  QEL::IClassFactory* factory = plugin.getClassFactory();
  void* made = nullptr;
  ASSERT_EQ(factory->createInstance(kUsbSupportClassId, UsbHidStaticsInterface::iid, &made), QEL::kResultOk);
  auto* service = static_cast<UsbHidStaticsInterface*>(made);
  UsbHidManagerInterface* hid = service->getManager();

  UsbHidChangeWatchInterface* watch = nullptr;
  InterfaceRequest request(kCodeChangeWatch, reinterpret_cast<void**>(&watch));
  hid->getValue(&request.header);
  ASSERT_NE(watch, nullptr);

  ASSERT_EQ(hid->init(), kHidOk);
  Observer observer;
  HidIdPair pair{0x1234, 0x0101};
  // Both amps share this vendor and product id and pass the filter. The device already present is
  // reported during this call, before the clock moves.
  ASSERT_EQ(hid->addObserver(&observer, HidDeviceFilter{&pair, 1}), kHidOk);
  EXPECT_EQ(observer.log, std::vector<std::string>{"added AMP-1"});

  UsbHidDeviceInterface* device = nullptr;
  HidDeviceId id{0x1234, 0x0101, "AMP-1"};
  ASSERT_EQ(hid->openDevice(&device, &id), kHidOk);
  char product[16] = {};
  HidTextBuffer text{product, sizeof product};
  device->getProduct(&text);
  EXPECT_STREQ(product, "Amp");

  // The host's loop: the watch's descriptor wakes it, servicing posts the rescan,
  // the signal handler delivers it once due.
  amp.serialNumber = L"AMP-2";
  amp.path = "/dev/hidraw5";
  // The same spec with a new serial number and path is a second device; AMP-1 stays plugged, so no
  // removal is logged.
  SimBus::plug(amp);
  EXPECT_EQ(watch->service(), 2);
  // With a rescan delay of 10, the message is not yet due at 9 and is delivered at 10.
  virtualNow += 9;
  QELGetSignalHandler()->dispatch();
  EXPECT_EQ(observer.log.size(), 1u) << "the rescan is due 10 ms after the notice";
  virtualNow += 1;
  QELGetSignalHandler()->dispatch();
  // The rescan sees both amps, but AMP-1 is already known and is not reported again.
  EXPECT_EQ(observer.log, (std::vector<std::string>{"added AMP-1", "added AMP-2"}));

  EXPECT_EQ(hid->closeDevice(device), kHidOk);
  // The manager keeps a plain pointer to this stack object, so it is removed before it goes out of
  // scope.
  EXPECT_EQ(hid->removeObserver(&observer), kHidOk);
  EXPECT_EQ(hid->exit(), kHidOk);
  service->release();
  factory->release();
  EXPECT_EQ(plugin.moduleMain(plugin.module, 2), 1);
  // Empties the host's message queue while the library is still open, so nothing posted here
  // reaches a later test.
  while (QELGetSignalHandler()->dispatch() > 0) {
  }
}

}  // namespace
