// "Core" plug-ins found in a folder: only libraries that answer a bundle for
// version 100 are taken, each once, and their classes are made through the
// plug-in manager as class-record instances.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../src/coreclassfactory.h"
#include "qel/coreplugins.h"
#include "qel/plugins.h"
#include "qel/system.h"
#include "testsupport/temporaryfolder.h"

namespace {

constexpr uint32_t kFamilyCode = 0x44464D67;  // 'DFMg'

TEST(CorePlugIns, ScanRegistersTheClassesOfBundlesOnceAndSkipsTheRest) {
  TestSupport::TemporaryFolder folder{"gearbay-core"};
  std::filesystem::copy_file(TEST_FAMILY_LIBRARY, folder / "libfamily.so");
  std::ofstream(folder / "broken.so") << "not a library";
  std::ofstream(folder / "notes.txt") << "not a library either";
  std::filesystem::create_directory(folder / "nested.so");

  EXPECT_EQ(QELScanCorePlugIns(folder.path().c_str()), 1);
  EXPECT_EQ(QELScanCorePlugIns(folder.path().c_str()), 0) << "a library is taken once";
  EXPECT_EQ(QELScanCorePlugIns((folder / "missing").c_str()), 0);
  EXPECT_EQ(QELScanCorePlugIns(nullptr), 0);

  QEL::IPlugInClassList* list = QELGetPlugInManager()->getClassesOfCategory("HardwareDeviceFamilyManager");
  ASSERT_EQ(list->count(), 2);
  QEL::IPlugInClassDescription* first = list->getClass(0);
  QEL::UID expected;
  ASSERT_TRUE(QEL::parseBracedUID("{5E3C1A7B-9D24-4F61-8B0E-2C7D9A4F1E36}", expected));
  EXPECT_TRUE(first->getClassID() == expected);

  QEL::ICoreClassInstance* instance = nullptr;
  ASSERT_EQ(QELGetPlugInManager()->createInstance(first->getClassID(), QEL::ICoreClassInstance::iid,
                                                  reinterpret_cast<void**>(&instance)),
            QEL::kResultOk);
  const QEL::CoreClassInfo* info = instance->getClassInfo();
  EXPECT_STREQ(info->displayName, "Gearbay Test Family");
  EXPECT_EQ(info->factory(0x674D4644), nullptr) << "the code with its bytes reversed is another code";
  void* family = info->factory(kFamilyCode);
  EXPECT_NE(family, nullptr);
  // The family is released by its own slot 2, as a host does; the system
  // library knows no family type, so the slot is called as a plain function.
  using Slot = void (*)(void*);
  (*static_cast<Slot**>(family))[2](family);
  instance->release();

  void* other = nullptr;
  EXPECT_EQ(QELGetPlugInManager()->createInstance(first->getClassID(), QEL::IPlugInClassList::iid, &other),
            QEL::kNoInterface);
  EXPECT_EQ(other, nullptr);
}

// Every library that is refused or fails to load leaves a word in the log
// with its path and the reason; a missing dependency must not make a family
// vanish unseen.
TEST(CorePlugIns, ARefusedOrFailedLibraryIsLoggedWithItsPathAndReason) {
  TestSupport::TemporaryFolder folder{"gearbay-core-refused"};
  std::filesystem::copy_file(TEST_PLUGIN_MISSING_DEPENDENCY, folder / "libneedsmore.so");
  std::ofstream(folder / "libbroken.so") << "not a library";
  // A library of another kind: no bundle export.
  std::filesystem::copy_file(std::string(TEST_PLUGIN_FOLDER) + "/good.so", folder / "libother.so");

  std::string logged;
  QELSetDebugOutputFunction([](void* context, const char* text) { static_cast<std::string*>(context)->append(text); },
                            &logged);
  EXPECT_EQ(QELScanCorePlugIns(folder.path().c_str()), 0);
  QELSetDebugOutputFunction(nullptr, nullptr);

  const struct {
    std::string library;
    std::string reason;
  } cases[] = {
      {"libneedsmore.so", "libqelsystem_testdependency.so: cannot open shared object file"},
      {"libbroken.so", "libbroken.so: "},  // the loader's own words follow
      {"libother.so", "it exports no CoreGetClassInfoBundle"},
  };
  for (const auto& testCase : cases) {
    const std::string line = "Plug-in " + (folder / testCase.library) + " not loaded: ";
    const size_t at = logged.find(line);
    ASSERT_NE(at, std::string::npos) << testCase.library << " in:\n" << logged;
    const std::string rest = logged.substr(at + line.size(), logged.find('\n', at) - at - line.size());
    EXPECT_NE(rest.find(testCase.reason), std::string::npos) << rest;
  }
}

TEST(CorePlugIns, ClassIdentifiersParseOnlyInTheirBracedForm) {
  QEL::UID uid;
  ASSERT_TRUE(QEL::parseBracedUID("{43436371-235B-43B4-8961-6fbfeb3a24d4}", uid));
  EXPECT_TRUE(uid == QEL::ICoreClassInstance::iid);
  for (const char* bad : {"", "43436371-235B-43B4-8961-6FBFEB3A24D4", "{43436371-235B-43B4-8961-6FBFEB3A24D}",
                          "{43436371-235B-43B4-8961_6FBFEB3A24D4}", "{4343637G-235B-43B4-8961-6FBFEB3A24D4}"}) {
    EXPECT_FALSE(QEL::parseBracedUID(bad, uid)) << bad;
  }
  EXPECT_FALSE(QEL::parseBracedUID(nullptr, uid));
}

}  // namespace
