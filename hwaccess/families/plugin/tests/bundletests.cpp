// The built plug-in, loaded as the host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "hostinterfaces/classinfobundle.h"
#include "hostinterfaces/devicefamilymanagerinterface.h"
#include "hostinterfaces/valuerequest.h"

using namespace Gearbay::Host;

namespace {

// Owns one dlopen handle. Bundles, class records and factories obtained through it live in the
// library, so they may be used only while this object exists. A failed load leaves the handle
// null, and symbol() and bundle() then answer null.
class LoadedPlugin {
public:
  // RTLD_NOW makes a missing symbol fail the load itself instead of a later call; RTLD_LOCAL keeps
  // two loaded builds from resolving against each other's names.
  explicit LoadedPlugin(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedPlugin() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  void* symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }
  const ClassInfoBundle* bundle(int32_t version) const {
    auto entry = reinterpret_cast<const ClassInfoBundle* (*)(int32_t)>(symbol("CoreGetClassInfoBundle"));
    return entry != nullptr ? entry(version) : nullptr;
  }
  bool loaded() const { return handle_ != nullptr; }

private:
  void* handle_;
};

TEST(AmpbridgeBundle, AnswersOnlyVersion100WithTheSameConstantBundle) {
  LoadedPlugin plugin(AMPBRIDGE_PRODUCT);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  // The neighbours 99 and 101 rule out a minimum or maximum check: the version has to match
  // exactly.
  for (int32_t version : {99, 101, 0, -100}) EXPECT_EQ(plugin.bundle(version), nullptr) << version;
  const ClassInfoBundle* bundle = plugin.bundle(100);
  ASSERT_NE(bundle, nullptr);
  // The same address twice shows that the bundle is static data, not built per call.
  EXPECT_EQ(plugin.bundle(100), bundle);
  EXPECT_STREQ(bundle->attributes, "vendor=Corvel");
  ASSERT_EQ(bundle->count, 2);
  const char* names[] = {"Corvel USB Hardware Access (USB DFU)", "Corvel USB Hardware Access (CorvelMessage)"};
  const char* ids[] = {"{39BB4880-A5E9-4BEF-B19C-3CDAD9600DC2}", "{7DFED632-61DB-4C18-B748-DD9BC6465230}"};
  for (int i = 0; i < 2; ++i) {
    const ClassInfo* info = bundle->classes[i];
    EXPECT_EQ(info->value, 0);
    EXPECT_STREQ(info->category, "HardwareDeviceFamilyManager");
    EXPECT_STREQ(info->displayName, names[i]);
    EXPECT_STREQ(info->classId, ids[i]);
    EXPECT_STREQ(info->extra, "");
  }
  // Nothing but the entry point is visible.
  for (const char* hidden : {"createUsbDfuFamily", "createCorvelMessageFamily", "embeddedImage", "classInfoBundle"}) {
    // A function that exists in the library but is not exported gives null here too.
    EXPECT_EQ(plugin.symbol(hidden), nullptr) << hidden;
  }
}

TEST(AmpbridgeBundle, FactoriesMakeAFamilyPerCallForDFMgOnly) {
  LoadedPlugin plugin(AMPBRIDGE_PRODUCT);
  const ClassInfoBundle* bundle = plugin.bundle(100);
  ASSERT_NE(bundle, nullptr);
  // The four letters are 44 46 4D 67, so a factory that read them in the wrong byte order would
  // accept this value.
  const uint32_t reversed = 0x674D4644;  // 'DFMg' with its bytes the other way round
  for (int i = 0; i < 2; ++i) {
    ClassFactoryFunction factory = bundle->classes[i]->factory;
    EXPECT_EQ(factory(reversed), nullptr);
    EXPECT_EQ(factory(kInterfaceRequestKind), nullptr);
    // The factory's void pointer holds a DeviceFamilyManagerInterface pointer, so the cast has to
    // name exactly that type.
    auto* first = static_cast<DeviceFamilyManagerInterface*>(factory(kDeviceFamilyManagerCode));
    auto* second = static_cast<DeviceFamilyManagerInterface*>(factory(kDeviceFamilyManagerCode));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getDeviceCount(), 0);
    EXPECT_EQ(first->getFlags(), 0u);
    EXPECT_EQ(first->getModelName(0), nullptr);
    // Each family is released on its own, and before the plug-in goes out of scope, since
    // release() runs code inside the library.
    first->release();
    second->release();
  }
}

// The product carries no images unless its build was given them; the test
// variant carries generated ones. Both answer through the same entry.
TEST(AmpbridgeBundle, ProductAndTestVariantLoadSideBySide) {
  LoadedPlugin product(AMPBRIDGE_PRODUCT);
  LoadedPlugin variant(AMPBRIDGE_TESTIMAGES);
  ASSERT_TRUE(variant.loaded()) << dlerror();
  ASSERT_NE(variant.bundle(100), nullptr);
  EXPECT_NE(variant.bundle(100), product.bundle(100));
  EXPECT_STREQ(variant.bundle(100)->classes[1]->displayName, product.bundle(100)->classes[1]->displayName);
}

}  // namespace
