#include "devwatch/module/modulecomponent.h"

#include <gtest/gtest.h>

#include "foundation/settings/configurationregistry.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/text/variant.h"
#include "devwatch/interfaces/usbhidinterfaces.h"
#include "devwatch/module/moduleentry.h"
#include "qel/locale.h"
#include "qel/text.h"

namespace DevWatch {
namespace {

bool failInit = false;
bool initHook() { return !failInit; }

class ModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static QEL::InitHook hook;
    QEL::RuntimeRegistry::instance().addInitializer(hook, &initHook, "module test", 1000);
  }
  void TearDown() override {
    failInit = false;
    QELModuleMain(nullptr, kModuleUnload);
  }

  static QEL::IUnknown* configurationOf(ModuleComponent& component) {
    QEL::Variant value;
    EXPECT_TRUE(component.getProperty(value, "Configuration"));
    return value.valueType() == QEL::VariantRecord::kObject ? value.object : nullptr;
  }

  int handle = 0;
};

TEST_F(ModuleTest, UnloadBeforeAnyLoadDoesNothing) {
  EXPECT_EQ(QELModuleMain(&handle, kModuleUnload), 1);
  EXPECT_EQ(QELModuleMain(&handle, 7), 1);
  EXPECT_EQ(getModuleComponent(), nullptr);
}

TEST_F(ModuleTest, LoadMakesTheModuleComponentWithTheModulesIdentity) {
  ASSERT_EQ(QELModuleMain(&handle, kModuleLoad), 1);
  ModuleComponent* component = getModuleComponent();
  ASSERT_NE(component, nullptr);
  EXPECT_STREQ(component->getName(), "Module");
  EXPECT_STREQ(component->getIdentifier().str(), "devwatch");
  EXPECT_EQ(component->getTitle(), QEL::String("USB Support"));
  EXPECT_TRUE(component->getVersion().isEmpty());
  EXPECT_TRUE(QEL::RuntimeRegistry::instance().isStarted());
  EXPECT_EQ(QEL::RuntimeRegistry::instance().countPendingInitializers(), 0u);

  // The module has its string table until it unloads.
  QEL::IStringTable* table = nullptr;
  ASSERT_EQ(QELGetLocaleManager()->getStringTable(&table, &handle), QEL::kResultOk);
  table->release();
  ASSERT_EQ(QELModuleMain(&handle, kModuleUnload), 1);
  EXPECT_EQ(QELGetLocaleManager()->getStringTable(&table, &handle), QEL::kResultFalse);
}

TEST_F(ModuleTest, ConfigurationIsOneRegistryUntilUnloadAndANewOneAfter) {
  ASSERT_EQ(QELModuleMain(&handle, kModuleLoad), 1);
  QEL::IUnknown* first = configurationOf(*getModuleComponent());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(configurationOf(*getModuleComponent()), first);
  void* registry = nullptr;
  EXPECT_EQ(first->queryInterface(QEL::IConfigurationRegistry::iid, &registry), QEL::kResultOk);
  static_cast<QEL::IConfigurationRegistry*>(registry)->release();

  ASSERT_EQ(QELModuleMain(&handle, kModuleUnload), 1);
  EXPECT_EQ(getModuleComponent(), nullptr);
  ASSERT_EQ(QELModuleMain(&handle, kModuleLoad), 1);
  QEL::IUnknown* second = configurationOf(*getModuleComponent());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(configurationOf(*getModuleComponent()), second);
}

TEST_F(ModuleTest, AFailingInitHookFailsTheLoadAndMakesNoComponent) {
  failInit = true;
  EXPECT_EQ(QELModuleMain(&handle, kModuleLoad), 0);
  EXPECT_EQ(getModuleComponent(), nullptr);
  EXPECT_EQ(QEL::RuntimeRegistry::instance().countPendingInitializers(), 1u);
}

TEST(ModuleClassFactory, IsOneFactoryWithOneClassUntilItsLastReferenceGoes) {
  QEL::IClassFactory* first = QELGetClassFactory();
  ASSERT_NE(first, nullptr);
  QEL::IClassFactory* second = QELGetClassFactory();
  EXPECT_EQ(second, first);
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
  first->release();
  QEL::IClassFactory* again = QELGetClassFactory();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->countClasses(), 1);
  again->release();
}

}  // namespace
}  // namespace DevWatch
