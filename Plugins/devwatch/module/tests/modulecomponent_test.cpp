/*
 * Calls the module's two exports directly in the test process and checks what a load leaves behind
 * and what an unload takes back. The fixture's tests share the process-wide runtime registry, root
 * component and host tables, so each one starts from the unloaded state that the previous
 * tear-down restored. They load, look at the root, the tables and the configuration registry, then
 * unload and look again. The class factory test stands apart: it needs no load and follows the
 * factory's reference count instead.
 */
#include "devwatch/module/modulecomponent.h"

#include <gtest/gtest.h>

#include "app/components/rootcomponent.h"
#include "foundation/settings/configurationregistry.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/text/variant.h"
#include "hidservice/usbhidinterfaces.h"
#include "devwatch/module/moduleentry.h"
#include "devwatch/module/moduleidentity.h"
#include "qel/commands.h"
#include "qel/locale.h"
#include "qel/objecttable.h"
#include "qel/text.h"

namespace DevWatch {
namespace {

// Read by the hook at each load, so a test sets it before it calls QELModuleMain.
bool failInit = false;
bool initHook() { return !failInit; }

class ModuleTest : public ::testing::Test {
 protected:
  // The hook object is static because the registry still uses it in every later load, long after
  // this function has returned.
  static void SetUpTestSuite() {
    static QEL::InitHook hook;
    QEL::RuntimeRegistry::instance().addInitializer(hook, &initHook, "module test", 1000);
  }
  // Unloading goes by the handle stored at load, not by the argument, so null will do here. After
  // a test that has already unloaded, the stored handle is null and the call does nothing.
  void TearDown() override {
    failInit = false;
    QELModuleMain(nullptr, kModuleUnload);
  }

  // Returns a borrowed pointer, or null when the value is no object. It outlives the local variant
  // because the runtime registry holds the configuration until the module terminates.
  static QEL::IUnknown* configurationOf(ModuleComponent& component) {
    QEL::Variant value;
    EXPECT_TRUE(component.getProperty(value, "Configuration"));
    return value.valueType() == QEL::VariantRecord::kObject ? value.object : nullptr;
  }

  // Only its address is used, as a non-null module reference; the value is never read.
  int handle = 0;
};

TEST_F(ModuleTest, UnloadBeforeAnyLoadDoesNothing) {
  EXPECT_EQ(QELModuleMain(&handle, kModuleUnload), 1);
  // A reason that is neither load nor unload falls through to the final return of 1.
  EXPECT_EQ(QELModuleMain(&handle, 7), 1);
  EXPECT_EQ(getModuleComponent(), nullptr);
}

TEST_F(ModuleTest, LoadMakesTheModuleComponentUnderTheRootWithTheModulesIdentity) {
  ASSERT_EQ(QELModuleMain(&handle, kModuleLoad), 1);
  ModuleComponent* component = getModuleComponent();
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->getName(), QEL::String("Module"));
  EXPECT_EQ(component->getTitle(), QEL::String("USB Support"));
  EXPECT_TRUE(QEL::RuntimeRegistry::instance().isStarted());
  EXPECT_EQ(QEL::RuntimeRegistry::instance().countPendingInitializers(), 0u);

  // The identity is the library's root's, and the component is the root's child.
  QEL::RootComponent& root = QEL::RootComponent::instance();
  EXPECT_EQ(component->getParent(), &root);
  EXPECT_EQ(root.findChildByName(QEL::String("Module")), component);
  QEL::ApplicationIdentity identity;
  root.getIdentity(identity);
  EXPECT_EQ(identity.shortId, QEL::String("devwatch"));
  EXPECT_EQ(identity.title, QEL::String("USB Support"));
  EXPECT_EQ(identity.company, QEL::String(kModuleVendor));
  // The load passes an empty version to the component; "5.0.0" goes into the class factory's
  // description alone.
  EXPECT_TRUE(identity.version.isEmpty());

  // Tied into the process-wide tables while loaded: the root's script object
  // under the identifier, the root's handler in the command table...
  EXPECT_EQ(QELGetObjectTable()->getObjectByName("devwatch"), static_cast<QEL::IScriptObject*>(&root));
  EXPECT_EQ(QELGetCommandTable()->addHandler(root.asCommandHandler()), QEL::kResultFalse) << "registered already";
  // ...and the module has its string table, which expands the module's texts.
  QEL::IStringTable* table = nullptr;
  // The table is looked up by the module reference it was made with. The lookup gives a reference,
  // which the release below returns.
  ASSERT_EQ(QELGetLocaleManager()->getStringTable(&table, &handle), QEL::kResultOk);
  EXPECT_EQ(table, component->getStringTable());
  QEL::ITextVariables* variables = nullptr;
  ASSERT_EQ(table->queryInterface(QEL::ITextVariables::iid, reinterpret_cast<void**>(&variables)), QEL::kResultOk);
  QEL::IStringObject* expanded = nullptr;
  ASSERT_EQ(variables->expandVariables(&expanded, QEL::String("$APPNAME").object()), QEL::kResultOk);
  EXPECT_EQ(QEL::String::takeOver(expanded), QEL::String("USB Support"));
  variables->release();
  table->release();

  // Unloading stops and drops the component and unties the root.
  ASSERT_EQ(QELModuleMain(&handle, kModuleUnload), 1);
  EXPECT_EQ(getModuleComponent(), nullptr);
  // The root itself survives the unload and may still be asked; it has merely lost its child.
  EXPECT_EQ(root.countChildren(), 0);
  EXPECT_EQ(QELGetObjectTable()->getObjectByName("devwatch"), nullptr);
  EXPECT_EQ(QELGetCommandTable()->removeHandler(root.asCommandHandler()), QEL::kResultFalse) << "removed at terminate";
  EXPECT_EQ(QELGetLocaleManager()->getStringTable(&table, &handle), QEL::kResultFalse);
}

TEST_F(ModuleTest, LoadsAndUnloadsTwice) {
  QEL::RootComponent& root = QEL::RootComponent::instance();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(QELModuleMain(&handle, kModuleLoad), 1);
    ASSERT_NE(getModuleComponent(), nullptr);
    // A component left over from the first round would make this 2 in the second.
    EXPECT_EQ(root.countChildren(), 1);
    EXPECT_NE(QELGetObjectTable()->getObjectByName("devwatch"), nullptr);
    ASSERT_EQ(QELModuleMain(&handle, kModuleUnload), 1);
    EXPECT_EQ(root.countChildren(), 0);
    EXPECT_EQ(QELGetObjectTable()->getObjectByName("devwatch"), nullptr);
  }
}

TEST_F(ModuleTest, ConfigurationIsOneRegistryUntilUnloadAndANewOneAfter) {
  ASSERT_EQ(QELModuleMain(&handle, kModuleLoad), 1);
  QEL::IUnknown* first = configurationOf(*getModuleComponent());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(configurationOf(*getModuleComponent()), first);
  void* registry = nullptr;
  EXPECT_EQ(first->queryInterface(QEL::IConfigurationRegistry::iid, &registry), QEL::kResultOk);
  // Gives back the reference that queryInterface added.
  static_cast<QEL::IConfigurationRegistry*>(registry)->release();

  ASSERT_EQ(QELModuleMain(&handle, kModuleUnload), 1);
  EXPECT_EQ(getModuleComponent(), nullptr);
  ASSERT_EQ(QELModuleMain(&handle, kModuleLoad), 1);
  // Not compared with the first pointer: that registry is gone, and the new one may get the same
  // address.
  QEL::IUnknown* second = configurationOf(*getModuleComponent());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(configurationOf(*getModuleComponent()), second);
}

TEST_F(ModuleTest, AFailingInitHookFailsTheLoadAndMakesNoComponent) {
  failInit = true;
  EXPECT_EQ(QELModuleMain(&handle, kModuleLoad), 0);
  EXPECT_EQ(getModuleComponent(), nullptr);
  // The failing hook stays pending. The module handle was stored before the hooks ran, so the
  // tear-down's unload still terminates the registry.
  EXPECT_EQ(QEL::RuntimeRegistry::instance().countPendingInitializers(), 1u);
}

TEST(ModuleClassFactory, IsOneFactoryWithOneClassUntilItsLastReferenceGoes) {
  QEL::IClassFactory* first = QELGetClassFactory();
  ASSERT_NE(first, nullptr);
  QEL::IClassFactory* second = QELGetClassFactory();
  EXPECT_EQ(second, first);
  // Still 1 after two requests, because the class is described only while the factory has none.
  EXPECT_EQ(first->countClasses(), 1);

  QEL::PlugInClassRecord record;
  ASSERT_TRUE(first->getClassDescription(record, 0));
  EXPECT_EQ(record.kind, 2u);
  EXPECT_EQ(record.classId, kUsbSupportClassId);
  char text[64];
  record.category->writeBytes(QEL::kEncodingUtf8, text, sizeof text, 0);
  EXPECT_STREQ(text, "Component");
  record.name->writeBytes(QEL::kEncodingUtf8, text, sizeof text, 0);
  EXPECT_STREQ(text, "USB Support");
  EXPECT_TRUE(record.subCategory->isEmpty());
  EXPECT_TRUE(record.description->isEmpty());
  QEL::PlugInVersionRecord version;
  first->getVersion(version);
  version.title->writeBytes(QEL::kEncodingUtf8, text, sizeof text, 0);
  EXPECT_STREQ(text, "USB Support");
  version.version->writeBytes(QEL::kEncodingUtf8, text, sizeof text, 0);
  EXPECT_STREQ(text, "5.0.0");

  // Once the host let go of it, the next request gets a working factory.
  second->release();
  // The last reference goes here; the destructor clears the global pointer, so the next request
  // makes and describes a new factory.
  first->release();
  QEL::IClassFactory* again = QELGetClassFactory();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->countClasses(), 1);
  again->release();
}

}  // namespace
}  // namespace DevWatch
