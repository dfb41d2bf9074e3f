// Replacing a file in one step: the road by which documents are saved
// without ever leaving a reader (or a crash) a half-written file.
#include <gtest/gtest.h>

#include <chrono>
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

// A private file stays private, and the new file is not left with the
// mode of whoever saved it last.
TEST_F(FileReplaceTest, TheNewFileKeepsTheOldFilesMode) {
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read}) {
    writeFile(folder / "secret", "old");
    fs::permissions(folder / "secret", mode);
    writeFile(folder / "tempfile-1", "new");
    fs::permissions(folder / "tempfile-1", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read);
    ASSERT_TRUE(files->replaceFile(*url(folder / "secret"), *url(folder / "tempfile-1"), 0));
    EXPECT_EQ(readFile(folder / "secret"), "new");
    EXPECT_EQ(fs::status(folder / "secret").permissions(), mode);
  }
}

// The link stays a link; the file it leads to gets the new content, in its
// own folder or in another one, also through a chain of links.
TEST_F(FileReplaceTest, ASymbolicLinkIsWrittenThrough) {
  writeFile(folder / "real/App.settings", "old");
  fs::create_symlink("real/App.settings", folder / "link.settings");
  fs::create_symlink("link.settings", folder / "chain.settings");
  writeFile(folder / "nearby.settings", "old");
  fs::create_symlink("nearby.settings", folder / "near.settings");

  struct Case {
    const char* link;
    const char* target;
  };
  const Case cases[] = {
      {"link.settings", "real/App.settings"},
      {"chain.settings", "real/App.settings"},
      {"near.settings", "nearby.settings"},
  };
  for (const Case& c : cases) {
    writeFile(folder / "tempfile-1", std::string("via ") + c.link);
    ASSERT_TRUE(files->replaceFile(*url(folder / c.link), *url(folder / "tempfile-1"), 0)) << c.link;
    EXPECT_TRUE(fs::is_symlink(folder / c.link)) << c.link;
    EXPECT_EQ(readFile(folder / c.target), std::string("via ") + c.link);
    EXPECT_FALSE(fs::exists(folder / "tempfile-1")) << c.link;
    EXPECT_FALSE(fs::exists(folder / "real/tempfile-1")) << c.link;
  }

  fs::create_symlink("loop-b", folder / "loop-a");
  fs::create_symlink("loop-a", folder / "loop-b");
  writeFile(folder / "tempfile-1", "new");
  EXPECT_FALSE(files->replaceFile(*url(folder / "loop-a"), *url(folder / "tempfile-1"), 0));
  EXPECT_EQ(readFile(folder / "tempfile-1"), "new");
}

TEST_F(FileReplaceTest, OnlyFilesOldEnoughAreRemovedAsStale) {
  writeFile(folder / "tempfile-old", "left behind");
  writeFile(folder / "tempfile-new", "being written");
  fs::last_write_time(folder / "tempfile-old", fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::create_directories(folder / "tempfile-folder");
  fs::last_write_time(folder / "tempfile-folder", fs::file_time_type::clock::now() - std::chrono::hours(2));

  EXPECT_TRUE(files->removeStaleFile(*url(folder / "tempfile-old"), 600));
  EXPECT_FALSE(files->removeStaleFile(*url(folder / "tempfile-new"), 600));
  EXPECT_FALSE(files->removeStaleFile(*url(folder / "tempfile-folder"), 600));
  EXPECT_FALSE(files->removeStaleFile(*url(folder / "missing"), 600));
  EXPECT_FALSE(fs::exists(folder / "tempfile-old"));
  EXPECT_TRUE(fs::exists(folder / "tempfile-new"));
  EXPECT_TRUE(fs::is_directory(folder / "tempfile-folder"));
}

}  // namespace
