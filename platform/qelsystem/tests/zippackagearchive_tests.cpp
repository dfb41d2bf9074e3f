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
#include "testsupport/zipwriter.h"
#include "testsupport/temporaryfolder.h"
#include "testsupport/zipendrecords.h"

namespace {

using QEL::ZipPackageArchive;
using Error = ZipPackageArchive::Error;
using Files = std::vector<std::pair<std::string, std::string>>;

// The archive's bytes; entries are stored uncompressed so that the tests
// can find and change their data.
std::vector<uint8_t> makeZip(const Files& files) {
  // libzip writes the archive to a path, so the package goes to a file in a temporary folder and
  // is read back from there.
  TestSupport::TemporaryFolder folder("gearbay-zip");
  const std::string path = std::string(folder / "package.zip");
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, contents] : files) {
    // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees it.
    // The strings in files must therefore stay alive until zip_close has written them.
    zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << name;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // Only zip_close writes the archive out, so the file must not be read before this line.
  EXPECT_EQ(zip_close(archive), 0);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Folder entries such as "pictures/" are left out of the list, the other names keep the order they
// were added in, and an empty file is a file like the others.
TEST(ZipPackageArchive, ListsAndReadsTheFilesOfAPackage) {
  Error error = Error::kNotAZip;
  auto archive = ZipPackageArchive::fromBytes(
      makeZip({{"snapshots.json", "{}"}, {"pictures/", ""}, {"pictures/synth.png", "PNG!"}, {"empty", ""}}), error);
  ASSERT_NE(archive, nullptr) << QEL::zipPackageErrorText(error);
  EXPECT_EQ(archive->fileNames(), (std::vector<std::string>{"snapshots.json", "pictures/synth.png", "empty"}));
  std::vector<uint8_t> contents;
  ASSERT_EQ(archive->read("pictures/synth.png", contents), Error::kNone);
  EXPECT_EQ(text(contents), "PNG!");
  // The buffer still holds "PNG!" from the read before, so finding it empty afterwards shows that
  // read replaces what was there.
  ASSERT_EQ(archive->read("empty", contents), Error::kNone);
  EXPECT_TRUE(contents.empty());
  // A folder cannot be read by its name without the slash, and names are compared with their case,
  // so neither of these two finds an entry.
  EXPECT_EQ(archive->read("pictures", contents), Error::kNoSuchEntry);
  EXPECT_EQ(archive->read("SNAPSHOTS.JSON", contents), Error::kNoSuchEntry);
}

TEST(ZipPackageArchive, NamesThatLeaveThePackageAreRefused) {
  // The names cover a climb at the start, a climb deeper than the folders before it, an absolute
  // path, backslashes, a drive letter and a bare "..". With backslashes read as separators,
  // a\..\evil would still end inside the package, yet it is refused as well.
  for (const char* name : {"../evil", "a/../../evil", "/etc/passwd", "a\\..\\evil", "C:/evil", ".."}) {
    Error error = Error::kNone;
    // A good entry comes first, so the null result shows that one bad name refuses the whole
    // archive instead of being passed over.
    EXPECT_EQ(ZipPackageArchive::fromBytes(makeZip({{"fine", "x"}, {name, "x"}}), error), nullptr) << name;
    EXPECT_EQ(error, Error::kUnsafeName) << name;
  }
  // Two dots matter only as a whole path part: "a..b" and "..c" merely contain them.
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
  // The end record of a zip stands at the end of the file, so the first half has none and is not
  // taken for a zip at all.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  // 300 bytes are more than the 22 an end record needs, so it is the content and not the length
  // that rules this out.
  std::vector<uint8_t> noise(300, 0x5A);
  // The limits give the number of files first, then the bytes of one file. Two files exceed {1,
  // 1000}; with {10, 8} the count is fine, but the 11 bytes of "one" are over 8.
  std::vector<Case> cases = {
      {"nothing", {}, {}, Error::kNotAZip},
      {"noise", noise, {}, Error::kNotAZip},
      {"cut in half", truncated, {}, Error::kNotAZip},
      {"more files than allowed", good, {1, 1000}, Error::kTooManyEntries},
      {"a file larger than allowed", good, {10, 8}, Error::kTooLarge},
  };
  for (Case& item : cases) {
    // Starting from kNone means the expected error can only have come from the call.
    Error error = Error::kNone;
    EXPECT_EQ(ZipPackageArchive::fromBytes(std::move(item.bytes), error, item.limits), nullptr) << item.what;
    EXPECT_EQ(error, item.expected) << item.what;
  }
}

// An end record alone, declaring `entries` and a directory the archive does
// not hold; with zip64, the record says 0xFFFF and its zip64 form (behind a
// locator) holds the count. Nothing but the count can make it "too many".
std::vector<uint8_t> endRecordDeclaring(uint64_t entries, bool zip64) {
  std::vector<uint8_t> bytes(64, 0);  // where the directory would start
  // 46 bytes is the fixed part of a directory header, so entries * 46 is the least a directory of
  // that count would take. For 2^64-1 entries the unsigned product wraps round to 2^64-46.
  TestSupport::appendZipEndRecords(bytes, entries, entries * 46, 0, zip64);
  return bytes;
}

// The count is refused from the end record, before libzip reads (and pays
// for) a directory of that size.
TEST(ZipPackageArchive, TooManyEntriesAreRefusedFromTheEndRecordBeforeTheDirectoryIsRead) {
  // This archive declares a single entry itself, so only the record placed in its comment can
  // exceed the limit of 20000.
  std::vector<uint8_t> commented = makeZip({{"one", "x"}});
  // A record in the comment of a good archive counts too.
  const std::vector<uint8_t> hidden = endRecordDeclaring(500000, true);
  // An archive without a comment ends with the two-byte comment length, low byte first. Setting it
  // to the size of the hidden record makes the bytes appended below a proper comment. This relies
  // on makeZip writing no comment.
  commented[commented.size() - 2] = static_cast<uint8_t>(hidden.size());
  commented[commented.size() - 1] = static_cast<uint8_t>(hidden.size() >> 8);
  commented.insert(commented.end(), hidden.begin(), hidden.end());
  // 65,535 is the largest count the 16-bit field holds, and also the mark for a zip64 record. The
  // first case has no such record, so the number itself must count. The last case is a real
  // archive only one file over its limit.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t maxEntries;
    Error expected;
  } cases[] = {
      {"65,535 entries", endRecordDeclaring(65535, false), 20000, Error::kTooManyEntries},
      {"2,000,000 entries, zip64", endRecordDeclaring(2000000, true), 20000, Error::kTooManyEntries},
      {"2^64-1 entries, zip64", endRecordDeclaring(~uint64_t{0}, true), 20000, Error::kTooManyEntries},
      {"500,000 in the comment", commented, 20000, Error::kTooManyEntries},
      {"three of two", makeZip({{"a", "1"}, {"b", "2"}, {"c", "3"}}), 2, Error::kTooManyEntries},
  };
  for (Case& item : cases) {
    Error error = Error::kNone;
    ZipPackageArchive::Limits limits;
    // Only the count is limited here; the other limits keep their defaults.
    limits.maxEntries = item.maxEntries;
    EXPECT_EQ(ZipPackageArchive::fromBytes(std::move(item.bytes), error, limits), nullptr) << item.what;
    EXPECT_EQ(error, item.expected) << item.what << ": " << QEL::zipPackageErrorText(error);
  }
  // The count can also be asked for without opening an archive: no bytes declare no entries, and a
  // real archive of two files declares two.
  EXPECT_EQ(QEL::zipDeclaredEntryCount(nullptr, 0), 0u);
  const std::vector<uint8_t> good = makeZip({{"a", "1"}, {"b", "2"}});
  EXPECT_EQ(QEL::zipDeclaredEntryCount(good.data(), good.size()), 2u);
}

// A file's size comes from the directory, without inflating it: its data
// need not even be sound for the size to be told (reading it still fails).
TEST(ZipPackageArchive, TellsAFilesSizeFromTheDirectory) {
  std::vector<uint8_t> bytes = makeZip({{"one", "hello world"}, {"folder/two", "2"}});
  // The entry is stored, so its text stands in the archive as it is. Changing the first letter
  // leaves the headers and their checksum alone, so the archive still opens and only reading "one"
  // finds the damage.
  const std::string data = "hello world";
  *std::search(bytes.begin(), bytes.end(), data.begin(), data.end()) = 'J';
  Error error = Error::kNotAZip;
  auto archive = ZipPackageArchive::fromBytes(std::move(bytes), error);
  ASSERT_NE(archive, nullptr) << QEL::zipPackageErrorText(error);
  uint64_t size = 0;
  ASSERT_TRUE(archive->declaredSize("one", size));
  EXPECT_EQ(size, 11u);
  ASSERT_TRUE(archive->declaredSize("folder/two", size));
  EXPECT_EQ(size, 1u);
  // "folder" is only a part of the name "folder/two" and has no entry of its own, so it has no
  // size to tell.
  EXPECT_FALSE(archive->declaredSize("folder", size));
  EXPECT_FALSE(archive->declaredSize("missing", size));
  std::vector<uint8_t> contents;
  EXPECT_EQ(archive->read("one", contents), Error::kDamaged);
}

// One stored file whose headers declare `declared` bytes (in their zip64
// form) while the archive holds only `data`, checksum and all.
std::vector<uint8_t> storedFileDeclaring(const std::string& name, const std::string& data, uint64_t declared) {
  // The checksum is that of the real data, so a wrong declared size is the only thing a read can
  // object to.
  const uint32_t crc = TestSupport::zipCrc32(data);
  std::vector<uint8_t> bytes;
  // The zip64 extra field: its id, the 16 bytes that follow, then the unpacked size and the packed
  // size. Only the unpacked size carries the claim; the packed one is true. Both headers use the
  // field, and it takes 2 + 2 + 8 + 8 = 20 bytes.
  const auto sizes = [&](std::vector<uint8_t>& out) {
    TestSupport::putLittleEndian(out, 0x0001, 2);
    TestSupport::putLittleEndian(out, 16, 2);
    TestSupport::putLittleEndian(out, declared, 8);
    TestSupport::putLittleEndian(out, data.size(), 8);
  };
  // The local header, with method 0 for stored data. Every field is written in the order and width
  // the zip format sets, so none can be left out or moved.
  TestSupport::putLittleEndian(bytes, 0x04034B50, 4);
  TestSupport::putLittleEndian(bytes, 45, 2);
  TestSupport::putLittleEndian(bytes, 0, 2);
  TestSupport::putLittleEndian(bytes, 0, 2);
  TestSupport::putLittleEndian(bytes, 0, 4);
  TestSupport::putLittleEndian(bytes, crc, 4);
  // All ones in both 32-bit sizes send the reader to the zip64 extra field for the real values.
  TestSupport::putLittleEndian(bytes, 0xFFFFFFFF, 4);
  TestSupport::putLittleEndian(bytes, 0xFFFFFFFF, 4);
  TestSupport::putLittleEndian(bytes, name.size(), 2);
  // The length of the extra field; it must match what sizes() writes.
  TestSupport::putLittleEndian(bytes, 20, 2);
  bytes.insert(bytes.end(), name.begin(), name.end());
  sizes(bytes);
  bytes.insert(bytes.end(), data.begin(), data.end());
  // Taken once the data is in place: for "one" and "hello world" that is 30 + 3 + 20 + 11 = 64.
  const uint64_t directoryAt = bytes.size();
  // The directory header repeats the checksum, the name and the size claim, so the two headers
  // agree with each other.
  TestSupport::putLittleEndian(bytes, 0x02014B50, 4);
  TestSupport::putLittleEndian(bytes, 45, 2);
  TestSupport::putLittleEndian(bytes, 45, 2);
  TestSupport::putLittleEndian(bytes, 0, 2);
  TestSupport::putLittleEndian(bytes, 0, 2);
  TestSupport::putLittleEndian(bytes, 0, 4);
  TestSupport::putLittleEndian(bytes, crc, 4);
  TestSupport::putLittleEndian(bytes, 0xFFFFFFFF, 4);
  TestSupport::putLittleEndian(bytes, 0xFFFFFFFF, 4);
  TestSupport::putLittleEndian(bytes, name.size(), 2);
  TestSupport::putLittleEndian(bytes, 20, 2);
  TestSupport::putLittleEndian(bytes, 0, 2);
  TestSupport::putLittleEndian(bytes, 0, 2);
  TestSupport::putLittleEndian(bytes, 0, 2);
  TestSupport::putLittleEndian(bytes, 0, 4);
  // The local header starts at the first byte of the archive, hence offset 0.
  TestSupport::putLittleEndian(bytes, 0, 4);
  bytes.insert(bytes.end(), name.begin(), name.end());
  sizes(bytes);
  // Must be taken before the end record is added: for the name "one" it is 46 + 3 + 20 = 69.
  const uint64_t directorySize = bytes.size() - directoryAt;
  // A plain end record is enough, since the count, directory size and offset fit its fields; only
  // the file sizes need the zip64 form.
  TestSupport::putLittleEndian(bytes, 0x06054B50, 4);
  TestSupport::putLittleEndian(bytes, 0, 2);
  TestSupport::putLittleEndian(bytes, 0, 2);
  TestSupport::putLittleEndian(bytes, 1, 2);
  TestSupport::putLittleEndian(bytes, 1, 2);
  TestSupport::putLittleEndian(bytes, directorySize, 4);
  TestSupport::putLittleEndian(bytes, directoryAt, 4);
  TestSupport::putLittleEndian(bytes, 0, 2);
  return bytes;
}

// The sizes a directory declares are claims: a read holds no more memory
// than the data it truly got, whatever the limit lets an entry claim.
TEST(ZipPackageArchive, ADeclaredSizeTheDataDoesNotBackIsNeverAllocated) {
  ZipPackageArchive::Limits limits;
  // The limit equals the largest size declared below, so no case is turned down by the limit and
  // each one gets as far as the read.
  limits.maxEntrySize = uint64_t{1} << 50;
  // A size that is off by one in either direction is damage: at 12 the data ends too early, at 10
  // it holds more than was declared.
  struct Case {
    const char* what;
    uint64_t declared;
    Error expected;
    const char* kept;
  } cases[] = {
      {"as declared", 11, Error::kNone, "hello world"},
      {"one byte more", 12, Error::kDamaged, ""},
      {"one byte less", 10, Error::kDamaged, ""},
      {"32 TiB", uint64_t{1} << 45, Error::kDamaged, ""},
      {"a petabyte", uint64_t{1} << 50, Error::kDamaged, ""},
  };
  for (const Case& item : cases) {
    Error error = Error::kNotAZip;
    auto archive = ZipPackageArchive::fromBytes(storedFileDeclaring("one", "hello world", item.declared), error, limits);
    ASSERT_NE(archive, nullptr) << item.what << ": " << QEL::zipPackageErrorText(error);
    uint64_t size = 0;
    ASSERT_TRUE(archive->declaredSize("one", size)) << item.what;
    // declaredSize repeats the claim even when only 11 bytes stand behind it, so its answer says
    // nothing about how much data a read will give.
    EXPECT_EQ(size, item.declared) << item.what;
    // The buffer starts with three bytes so that an empty result proves a failed read clears it.
    std::vector<uint8_t> contents{1, 2, 3};
    EXPECT_EQ(archive->read("one", contents), item.expected) << item.what;
    EXPECT_EQ(text(contents), item.kept) << item.what;
  }
}

TEST(ZipPackageArchive, DataThatDoesNotMatchItsChecksumIsNotHandedOut) {
  std::vector<uint8_t> bytes = makeZip({{"one", "hello world"}});
  const std::string data = "hello world";
  auto found = std::search(bytes.begin(), bytes.end(), data.begin(), data.end());
  // Without a match the write below would go to the end iterator, so the test has to stop here.
  ASSERT_NE(found, bytes.end());
  *found = 'J';
  Error error = Error::kNotAZip;
  auto archive = ZipPackageArchive::fromBytes(std::move(bytes), error);
  ASSERT_NE(archive, nullptr) << QEL::zipPackageErrorText(error);
  // Old content in the buffer shows that a failed read leaves neither it nor the damaged text
  // behind.
  std::vector<uint8_t> contents{1, 2, 3};
  EXPECT_EQ(archive->read("one", contents), Error::kDamaged);
  EXPECT_TRUE(contents.empty());
}

}  // namespace
