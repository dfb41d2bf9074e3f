// Zip packages arrive from outside: the tests build real archives with
// libzip, then damage them the ways a hostile or broken file would.
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../src/zippackagearchive.h"
#include "testsupport/temporaryfolder.h"

namespace {

using QEL::ZipPackageArchive;
using Error = ZipPackageArchive::Error;
using Files = std::vector<std::pair<std::string, std::string>>;

// The archive's bytes; entries are stored uncompressed so that the tests
// can find and change their data.
std::vector<uint8_t> makeZip(const Files& files) {
  TestSupport::TemporaryFolder folder("gearbay-zip");
  const std::string path = std::string(folder / "package.zip");
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, contents] : files) {
    zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << name;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ZipPackageArchive, ListsAndReadsTheFilesOfAPackage) {
  Error error = Error::kNotAZip;
  auto archive = ZipPackageArchive::fromBytes(
      makeZip({{"snapshots.json", "{}"}, {"pictures/", ""}, {"pictures/synth.png", "PNG!"}, {"empty", ""}}), error);
  ASSERT_NE(archive, nullptr) << QEL::zipPackageErrorText(error);
  EXPECT_EQ(archive->fileNames(), (std::vector<std::string>{"snapshots.json", "pictures/synth.png", "empty"}));
  std::vector<uint8_t> contents;
  ASSERT_EQ(archive->read("pictures/synth.png", contents), Error::kNone);
  EXPECT_EQ(text(contents), "PNG!");
  ASSERT_EQ(archive->read("empty", contents), Error::kNone);
  EXPECT_TRUE(contents.empty());
  EXPECT_EQ(archive->read("pictures", contents), Error::kNoSuchEntry);
  EXPECT_EQ(archive->read("SNAPSHOTS.JSON", contents), Error::kNoSuchEntry);
}

TEST(ZipPackageArchive, NamesThatLeaveThePackageAreRefused) {
  for (const char* name : {"../evil", "a/../../evil", "/etc/passwd", "a\\..\\evil", "C:/evil", ".."}) {
    Error error = Error::kNone;
    EXPECT_EQ(ZipPackageArchive::fromBytes(makeZip({{"fine", "x"}, {name, "x"}}), error), nullptr) << name;
    EXPECT_EQ(error, Error::kUnsafeName) << name;
  }
  Error error = Error::kNotAZip;
  EXPECT_NE(ZipPackageArchive::fromBytes(makeZip({{"a..b/..c", "x"}}), error), nullptr) << "dots inside a name are fine";
}

TEST(ZipPackageArchive, DamagedOrOversizedArchivesGiveAnError) {
  const std::vector<uint8_t> good = makeZip({{"one", "hello world"}, {"two", "second"}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ZipPackageArchive::Limits limits;
    Error expected;
  };
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> noise(300, 0x5A);
  std::vector<Case> cases = {
      {"nothing", {}, {}, Error::kNotAZip},
      {"noise", noise, {}, Error::kNotAZip},
      {"cut in half", truncated, {}, Error::kNotAZip},
      {"more files than allowed", good, {1, 1000}, Error::kTooManyEntries},
      {"a file larger than allowed", good, {10, 8}, Error::kTooLarge},
  };
  for (Case& item : cases) {
    Error error = Error::kNone;
    EXPECT_EQ(ZipPackageArchive::fromBytes(std::move(item.bytes), error, item.limits), nullptr) << item.what;
    EXPECT_EQ(error, item.expected) << item.what;
  }
}

TEST(ZipPackageArchive, DataThatDoesNotMatchItsChecksumIsNotHandedOut) {
  std::vector<uint8_t> bytes = makeZip({{"one", "hello world"}});
  const std::string data = "hello world";
  auto found = std::search(bytes.begin(), bytes.end(), data.begin(), data.end());
  ASSERT_NE(found, bytes.end());
  *found = 'J';
  Error error = Error::kNotAZip;
  auto archive = ZipPackageArchive::fromBytes(std::move(bytes), error);
  ASSERT_NE(archive, nullptr) << QEL::zipPackageErrorText(error);
  std::vector<uint8_t> contents{1, 2, 3};
  EXPECT_EQ(archive->read("one", contents), Error::kDamaged);
  EXPECT_TRUE(contents.empty());
}

}  // namespace
