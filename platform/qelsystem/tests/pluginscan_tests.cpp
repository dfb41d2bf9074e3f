// Scanning a folder for plug-in modules: what is loaded, what the filter
// keeps out, and what a module that refuses or lacks a factory leaves.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "filesystemfakes.h"
#include "qel/plugins.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"

using testfakes::PathUrl;

namespace {

namespace fs = std::filesystem;

// Must be the same UID as in the test plug-in's source; the module is built separately, so nothing
// but this equality connects the two.
constexpr QEL::UID kTestClass = QEL::makeUID(0x6A1D3F20, 0x1C4B, 0x4E77, 0x9A0E, 0x5D2B7C81F309);

// Keeps out every file and folder whose name holds "skip".
class SkipFilter final : public QEL::RefCountedObject<QEL::IFileFilterBase> {
 public:
  // Only the last part of the path is compared, so the folder "skipped" is refused by its own
  // name, while a file "good.so" inside it would pass if it were asked about.
  bool matches(const QEL::IUrlBase& url) const override {
    char path[4096];
    url.toPosixPath(path, sizeof path);
    ++asked;
    return std::strstr(fs::path(path).filename().c_str(), "skip") == nullptr;
  }
  // Mutable because matches() is const; it shows that the scan really consulted the filter.
  mutable int asked = 0;
};

class PlugInScanTest : public ::testing::Test {
 protected:
  // Lays out a fresh tree for each test: two loadable modules in the folder itself, one two levels
  // down, one in a folder the filter refuses, and four files that must not count as loaded.
  void SetUp() override {
    const fs::path built(TEST_PLUGIN_FOLDER);
    const fs::path base(folder.path());
    fs::create_directories(base / "sub" / "deeper");
    fs::create_directories(base / "skipped");
    fs::copy_file(built / "good.so", base / "good.so");
    fs::copy_file(built / "refusing.so", base / "refusing.so");
    fs::copy_file(built / "nofactory.so", base / "nofactory.so");
    // This is a real copy under another name, so the scan counts it as a module of its own beside
    // good.so.
    fs::copy_file(built / "good.so", base / "sub" / "deeper" / "good-copy.so");
    fs::copy_file(built / "good.so", base / "skipped" / "good.so");
    fs::copy_file(built / "good.so", base / "skip-me.so");
    std::ofstream(base / "readme.txt") << "not a module";
    std::ofstream(base / "damaged.so") << "not an ELF file";
  }
  // The manager outlives the test, so its modules are unloaded here, before the fixture's
  // temporary folder is destroyed; a module left loaded would also carry over into the next test.
  void TearDown() override { manager->unloadModules(); }

  // A folder Url of the path (the test's reference).
  static PathUrl* url(const std::string& path) { return PathUrl::create(path, QEL::IUrlBase::kFolder); }

  QEL::IPlugInManager* manager = QELGetPlugInManager();
  TestSupport::TemporaryFolder folder{"gearbay-plugins"};
};

TEST_F(PlugInScanTest, LoadsTheModulesTheFilterPassesAndRegistersTheirFactories) {
  TestSupport::Held<PathUrl> root(url(folder.path()));
  SkipFilter filter;
  // The two are good.so and sub/deeper/good-copy.so. The filter keeps out skip-me.so and the
  // folder "skipped"; refusing.so, nofactory.so and damaged.so pass it but fail to load.
  EXPECT_EQ(manager->scanFolder(*root, "Native", QEL::IPlugInManager::kScanRecursive, 0, &filter), 2);
  EXPECT_GT(filter.asked, 0);
  // Both loaded modules offer this same class, so one description is found whichever of them was
  // registered first.
  QEL::IPlugInClassDescription* description = manager->getClassDescription(kTestClass);
  ASSERT_NE(description, nullptr);
  // A second scan finds the same modules loaded already.
  EXPECT_EQ(manager->scanFolder(*root, "Native", QEL::IPlugInManager::kScanRecursive, 0, &filter), 0);

  manager->unloadModules();
  EXPECT_EQ(manager->getClassDescription(kTestClass), nullptr);
}

TEST_F(PlugInScanTest, WithoutRecursionOrFilterOnlyTheFolderItselfIsScanned) {
  TestSupport::Held<PathUrl> root(url(folder.path()));
  // good.so and skip-me.so; refusing, nofactory, damaged and the text file are not counted.
  EXPECT_EQ(manager->scanFolder(*root, "Native", 0, 0, nullptr), 2);
}

TEST_F(PlugInScanTest, ARefusingModuleIsNotKeptLoaded) {
  TestSupport::Held<PathUrl> root(url(folder.path()));
  manager->scanFolder(*root, "Native", 0, 0, nullptr);
  const std::string refusing = (fs::path(folder.path()) / "refusing.so").string();
  // With RTLD_NOLOAD, dlopen loads nothing and returns a handle only for a module that is already
  // in the process, so null proves that the refusing one was closed again.
  EXPECT_EQ(dlopen(refusing.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  const std::string good = (fs::path(folder.path()) / "good.so").string();
  // A successful dlopen adds a reference to the module even with RTLD_NOLOAD, hence the dlclose at
  // the end; without it the module would stay loaded after unloadModules().
  void* handle = dlopen(good.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto state = reinterpret_cast<int (*)(int)>(dlsym(handle, "TestPlugInState"));
  EXPECT_EQ(state(0), 1);  // started once
  // The module's factory starts at 0: QELGetClassFactory retains it once and the registration a
  // second time.
  EXPECT_EQ(state(2), 2);  // the reference handed out and the registration's
  dlclose(handle);
}

TEST_F(PlugInScanTest, EveryModuleNotLoadedIsLoggedWithItsPathAndReason) {
  TestSupport::Held<PathUrl> root(url(folder.path()));
  std::string logged;
  QELSetDebugOutputFunction([](void* context, const char* text) { static_cast<std::string*>(context)->append(text); },
                            &logged);
  manager->scanFolder(*root, "Native", 0, 0, nullptr);
  // Logging is switched off before the checks, since a failed ASSERT leaves the test and logged is
  // destroyed while the manager still unloads in TearDown.
  QELSetDebugOutputFunction(nullptr, nullptr);

  const struct {
    const char* module;
    const char* reason;
  } cases[] = {
      {"refusing.so", "its start refused"},
      {"nofactory.so", "it exports no QELGetClassFactory"},
      {"damaged.so", "damaged.so: "},  // the loader's own words follow
  };
  for (const auto& testCase : cases) {
    // The canonical path is used because the log names the file that way; a temporary folder
    // reached through a symbolic link would otherwise not match.
    const std::string line = "Plug-in " + fs::canonical(fs::path(folder.path()) / testCase.module).string() +
                             " not loaded: ";
    const size_t at = logged.find(line);
    ASSERT_NE(at, std::string::npos) << testCase.module << " in:\n" << logged;
    // Cuts out what follows the prefix up to the line's end. With the line found at 100, a prefix
    // of 60 characters and the newline at 185, it takes 25 characters from position 160.
    const std::string rest = logged.substr(at + line.size(), logged.find('\n', at) - at - line.size());
    EXPECT_NE(rest.find(testCase.reason), std::string::npos) << rest;
  }
  EXPECT_EQ(logged.find("good.so"), std::string::npos) << "what loads is not logged";
}

TEST_F(PlugInScanTest, OtherCategoriesAndFiltersThatAreNoFiltersLoadNothing) {
  TestSupport::Held<PathUrl> root(url(folder.path()));
  EXPECT_EQ(manager->scanFolder(*root, "Script", 0, 0, nullptr), 0);
  EXPECT_EQ(manager->scanFolder(*root, nullptr, 0, 0, nullptr), 0);
  // A Url is a valid object but no filter. The scan must then load nothing, as going on without a
  // filter would let in modules the caller meant to keep out.
  TestSupport::Held<PathUrl> notAFilter(url("/"));
  EXPECT_EQ(manager->scanFolder(*root, "Native", 0, 0, notAFilter.get()), 0);
  TestSupport::Held<PathUrl> missing(url(folder / "missing"));
  EXPECT_EQ(manager->scanFolder(*missing, "Native", 0, 0, nullptr), 0);
}

}  // namespace
