// Which folder the application scans for plug-ins and which of its modules
// the filter documents among the resources let through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/application/application.h"
#include "app/components/rootcomponent.h"
#include "foundation/urls/url.h"
#include "qel/plugins.h"
#include "qel/systemservice.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using TestSupport::TemporaryFolder;

std::string filterDocument(const char* mode, const char* rules) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FileFilter filtermode=\"") + mode + "\">" + rules +
         "</FileFilter>";
}

const std::string kWithoutBeta = filterDocument("exclude", "<FileFilter.File name=\"beta*\"/>");
// An include rule counts for the application the identity names (its short
// identifier, which the application hands to the filters).
const std::string kOnlyAlpha = filterDocument(
    "include", "<FileFilter.File name=\"alpha.so\" key=\"Application.identity\" include=\"scantest\"/>");
const std::string kOnlyGamma = filterDocument(
    "include", "<FileFilter.File name=\"gamma.so\" key=\"Application.identity\" include=\"scantest\"/>");

// An application, its resources as files, and two folders that modules are
// put into: "given" (what the caller names) and "system" (the system's
// plug-in folder). Every module loaded is unloaded at the end.
class PlugInScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "resources");
    const Url resources = folderUrl(folder / "resources");
    Application::setResourceFolder(&resources);
    QELSetSystemFolder(SystemFolder::kPlugIns, (folder / "system").c_str());
    application = new Application("scantest", String(), String("Scan Test"));
  }
  void TearDown() override {
    RootComponent::instance().removeChild(application);
    application->release();
    QELGetPlugInManager()->unloadModules();
    QELSetSystemFolder(SystemFolder::kPlugIns, nullptr);
    Application::setResourceFolder(nullptr);
  }

  static Url folderUrl(const std::string& path) {
    Url url;
    url.fromPosixPath(path.c_str(), IUrlBase::kFolder);
    return url;
  }
  // A copy of the test module under the name; the folder is made as needed.
  void addModule(const char* where, const char* name) {
    std::filesystem::create_directories(folder / where);
    std::filesystem::copy_file(TEST_PLUGIN_MODULE, std::filesystem::path(folder / where) / name);
  }
  void writeResource(const char* name, const std::string& text) { std::ofstream(std::filesystem::path(folder / "resources") / name) << text; }
  Url given() const { return folderUrl(folder / "given"); }

  TemporaryFolder folder;
  Application* application = nullptr;
};

TEST_F(PlugInScanTest, TheGivenFolderOrElseTheSystemsPlugInFolder) {
  struct Case {
    const char* name;
    bool givenExists;
    bool givenHasModule;
    bool systemExists;
    bool systemHasModule;
    bool emptyUrl;
    bool expected;
  };
  const Case cases[] = {
      {"the given folder", true, true, true, false, false, true},
      {"an existing folder without modules is still the one scanned", true, false, true, true, false, false},
      {"no folder given: the system's", false, false, true, true, true, true},
      {"a missing folder: the system's", false, false, true, true, false, true},
      {"neither exists", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder / "given");
    std::filesystem::remove_all(folder / "system");
    QELGetPlugInManager()->unloadModules();
    if (c.givenExists) {
      std::filesystem::create_directories(folder / "given");
    }
    if (c.givenHasModule) {
      addModule("given", "alpha.so");
    }
    if (c.systemExists) {
      std::filesystem::create_directories(folder / "system");
    }
    if (c.systemHasModule) {
      addModule("system", "beta.so");
    }
    EXPECT_EQ(application->scanPlugIns(c.emptyUrl ? Url() : given()), c.expected);
  }
}

TEST_F(PlugInScanTest, PlugInFilterKeepsModulesOutAndADamagedOneFiltersNothing) {
  struct Case {
    const char* name;
    const char* module;
    const char* filter;  // null: no "pluginfilter.xml"
    bool expected;
  };
  const Case cases[] = {
      {"no filter", "beta.so", nullptr, true},
      {"filtered out", "beta.so", kWithoutBeta.c_str(), false},
      {"let through", "alpha.so", kWithoutBeta.c_str(), true},
      {"a damaged filter: scanned without one", "beta.so", "<FileFilter filtermode=", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder / "given");
    std::filesystem::remove(folder / "resources/pluginfilter.xml");
    QELGetPlugInManager()->unloadModules();
    addModule("given", c.module);
    if (c.filter != nullptr) {
      writeResource("pluginfilter.xml", c.filter);
    }
    EXPECT_EQ(application->scanPlugIns(given()), c.expected);
  }
}

TEST_F(PlugInScanTest, PlugInListLoadsOnlyWhatItNamesFromTheSystemsFolder) {
  addModule("system", "alpha.so");
  addModule("system", "beta.so");

  // Without the list nothing is loaded: both modules are still new to a scan.
  EXPECT_FALSE(application->loadPlugInList());
  writeResource("qelplugins.xml", kOnlyGamma);
  EXPECT_FALSE(application->loadPlugInList());

  writeResource("qelplugins.xml", kOnlyAlpha);
  EXPECT_TRUE(application->loadPlugInList());
  EXPECT_FALSE(application->loadPlugInList());  // loaded already: nothing new
  // beta.so was left alone: a scan of everything still finds it new.
  EXPECT_TRUE(application->scanPlugIns(Url()));
  EXPECT_FALSE(application->scanPlugIns(Url()));
}

TEST_F(PlugInScanTest, PlugInListWithoutTheSystemsFolderLoadsNothing) {
  writeResource("qelplugins.xml", kOnlyAlpha);
  addModule("given", "alpha.so");
  EXPECT_FALSE(application->loadPlugInList());
}

}  // namespace
}  // namespace QEL
