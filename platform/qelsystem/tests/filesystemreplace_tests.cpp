// Replacing a file in one step: the road by which documents are saved
// without ever leaving a reader (or a crash) a half-written file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "filesystemfakes.h"
#include "qel/filesystem.h"

namespace {

namespace fs = std::filesystem;
using QEL::IUrlBase;
using testfakes::readFile;
using testfakes::TemporaryFolder;
using testfakes::url;
using testfakes::writeFile;

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

  QEL::IFileSystem* files = QELGetFileSystem();
  TemporaryFolder folder;
};

TEST_F(FileReplaceTest, NewContentTakesTheOldNameAndTheSourceIsGone) {
  writeFile(folder / "App.settings", "old");
  writeFile(folder / "tempfile-1", "new");
  EXPECT_TRUE(files->replaceFile(*url(folder / "App.settings"), *url(folder / "tempfile-1"), 0));
  EXPECT_EQ(readFile(folder / "App.settings"), "new");
  EXPECT_FALSE(fs::exists(folder / "tempfile-1"));
}

TEST_F(FileReplaceTest, AMissingDestinationIsCreated) {
  writeFile(folder / "tempfile-1", "first");
  EXPECT_TRUE(files->replaceFile(*url(folder / "App.settings"), *url(folder / "tempfile-1"), 0));
  EXPECT_EQ(readFile(folder / "App.settings"), "first");
}

TEST_F(FileReplaceTest, RefusedRequestsLeaveBothFilesAsTheyWere) {
  writeFile(folder / "target", "old");
  writeFile(folder / "source", "new");
  writeFile(folder / "sub/other", "elsewhere");
  fs::create_directories(folder / "folder");
  fs::create_directories(folder / "sourcefolder");

  struct Case {
    const char* label;
    std::string destination;
    std::string source;
  };
  const Case cases[] = {
      {"missing source", folder / "target", folder / "missing"},
      {"source is a folder", folder / "target", folder / "sourcefolder"},
      {"destination is a folder", folder / "folder", folder / "source"},
      {"another folder", folder / "target", folder / "sub/other"},
      {"the same file", folder / "source", folder / "source"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(files->replaceFile(*url(c.destination), *url(c.source), 0)) << c.label;
  }
  EXPECT_EQ(readFile(folder / "target"), "old");
  EXPECT_EQ(readFile(folder / "source"), "new");
  EXPECT_EQ(readFile(folder / "sub/other"), "elsewhere");
  EXPECT_TRUE(fs::is_directory(folder / "folder"));
}

TEST_F(FileReplaceTest, UrlsWithoutALocalPathAreRefused) {
  writeFile(folder / "source", "new");
  testfakes::PathUrlOptions remote;
  remote.native = false;
  auto* elsewhere = testfakes::PathUrl::create(folder / "target", IUrlBase::kFile, remote);
  EXPECT_FALSE(files->replaceFile(*elsewhere, *url(folder / "source"), 0));
  EXPECT_FALSE(files->replaceFile(*url(folder / "target"), *elsewhere, 0));
  elsewhere->release();
  EXPECT_EQ(readFile(folder / "source"), "new");
  EXPECT_FALSE(fs::exists(folder / "target"));
}

}  // namespace
