/*
 * Builds small zip archives in memory, some deliberately damaged, and checks what the reader
 * lists, finds and opens. The parameterised tests run once over plain bytes and once over a
 * stream, and must give the same result both ways. An archive is opened first, which reads its
 * directory; entries are then looked up by name and read as streams. Damage may therefore surface
 * at open, at openEntry or at the first read, and the tests fix which of these applies.
 */
#include "core/io/coreziparchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "ampbridge/testing/zipbuilder.h"
#include "core/io/corememorystream.h"

namespace {

// Reads an archive either in place in memory or through a stream, the two
// ways the reader takes its bytes.
enum class Source { kMemory, kStream };

// In the memory case the callers keep the vector alive for as long as they use the archive. In the
// stream case the position is at the end after the write, so the reader has to seek for itself.
std::unique_ptr<CoreZipArchive> archiveOver(const std::vector<uint8_t>& bytes, Source source) {
  if (source == Source::kMemory) {
    return std::make_unique<CoreZipArchive>(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  auto stream = std::make_unique<CoreMemoryStream>();
  stream->write(bytes.data(), static_cast<int32_t>(bytes.size()));
  return std::make_unique<CoreZipArchive>(std::move(stream));
}

// The whole content of a stream, or "<fails>" when a read fails.
std::string readAll(CoreStream& stream) {
  // Bytes already gathered are dropped when a later read fails, so partly good content cannot pass
  // for a whole entry.
  std::string out;
  char buffer[4096];
  for (;;) {
    const int32_t got = stream.read(buffer, sizeof(buffer));
    if (got < 0) {
      return "<fails>";
    }
    if (got == 0) {
      return out;
    }
    out.append(buffer, static_cast<size_t>(got));
  }
}

class CoreZipArchiveTest : public ::testing::TestWithParam<Source> {};

}  // namespace

TEST_P(CoreZipArchiveTest, ReadsStoredAndDeflatedEntries) {
  // At 4096 bytes a call this entry takes at least 25 reads, so inflating has to carry on
  // correctly from one call to the next.
  const std::string big(100000, 'p');
  const auto bytes = ZipTest::build({
      {"presets/01.preset", "first bank", 0},
      {"presets/02.preset", big, 8},
      {"Readme.TXT", "read me", 8},
  });
  auto archive = archiveOver(bytes, GetParam());
  ASSERT_TRUE(archive->open());
  ASSERT_EQ(archive->entries().size(), 3u);

  auto stored = archive->openEntry("presets/01.preset");
  ASSERT_TRUE(stored);
  EXPECT_EQ(readAll(*stored), "first bank");
  auto deflated = archive->openEntry("presets/02.preset");
  ASSERT_TRUE(deflated);
  EXPECT_EQ(readAll(*deflated), big);
  EXPECT_EQ(archive->openEntry("missing"), nullptr);
}

TEST_P(CoreZipArchiveTest, EndRecordIsFoundBehindAShortCommentOnly) {
  // The end record is 22 bytes long and is found only within the last 1024 bytes: 22 + 1002 = 1024
  // still opens, 22 + 1003 = 1025 does not.
  const struct {
    size_t comment;
    bool opens;
  } cases[] = {{0, true}, {900, true}, {1002, true}, {1003, false}, {1100, false}};
  for (const auto& c : cases) {
    const auto bytes = ZipTest::build({{"a.txt", "aaa", 8}}, c.comment);
    auto archive = archiveOver(bytes, GetParam());
    EXPECT_EQ(archive->open(), c.opens) << c.comment;
    EXPECT_EQ(archive->contains("a.txt"), c.opens) << c.comment;
  }
}

TEST_P(CoreZipArchiveTest, AnEmptyArchiveOpensAndListsNothing) {
  const auto bytes = ZipTest::build({});
  // An archive without entries is just the end record, 22 bytes.
  ASSERT_EQ(bytes.size(), 22u);
  auto archive = archiveOver(bytes, GetParam());
  EXPECT_TRUE(archive->open());
  EXPECT_TRUE(archive->entries().empty());
}

TEST_P(CoreZipArchiveTest, LookupIgnoresCaseAndBackslashes) {
  const auto bytes = ZipTest::build({
      {"banks\\b.bin", "from backslashes", 0},  // stored with a backslash, listed with a slash
      {"banks/a.bin", "lower", 0},
      {"Banks/C.BIN", "upper", 0},
      {"empty.txt", "", 0},                     // empty file: not listed
      {"folder/", "", 0},                       // folder: not listed
      {std::string("cut\0tail", 8), "zero", 0},  // a name ends at its first zero byte
  });
  auto archive = archiveOver(bytes, GetParam());
  ASSERT_TRUE(archive->open());
  std::vector<std::string> names;
  for (const auto& entry : archive->entries()) {
    names.push_back(entry.name);
  }
  // Sorting ignores case. By plain byte values "Banks/C.BIN" would come first, as 'B' is less than
  // 'b'.
  EXPECT_EQ(names, (std::vector<std::string>{"banks/a.bin", "banks/b.bin", "Banks/C.BIN", "cut"}));

  // The looked-up name is folded like the stored ones, so "BANKS\A.BIN" finds "banks/a.bin".
  const struct {
    const char* lookup;
    const char* content;
  } cases[] = {
      {"banks/a.bin", "lower"},       {"BANKS\\A.BIN", "lower"},  {"banks/c.bin", "upper"},
      {"Banks\\B.Bin", "from backslashes"}, {"cut", "zero"},
  };
  for (const auto& c : cases) {
    auto stream = archive->openEntry(c.lookup);
    ASSERT_TRUE(stream) << c.lookup;
    EXPECT_EQ(readAll(*stream), c.content) << c.lookup;
  }
  EXPECT_EQ(archive->findEntry("empty.txt"), nullptr);
  EXPECT_EQ(archive->findEntry("folder/"), nullptr);
  EXPECT_EQ(archive->findEntry("banks/"), nullptr);
}

TEST_P(CoreZipArchiveTest, EntriesThatCannotBeTrustedAreNotOpened) {
  // Each entry has one defect. Method 12 is neither stored (0) nor deflated (8), and bit 0 of the
  // flags marks encryption. Declared sizes are wrong as 4000 for 5000 bytes, 3 for 6 stored bytes,
  // and 0x7FFFFFFF for 12 bytes.
  ZipTest::File bzip{"bzip2.bin", "other method", 12};
  ZipTest::File encrypted{"secret.bin", "encrypted", 0, 0x0001};
  ZipTest::File badCrc{"bad-crc.bin", std::string(5000, 'c'), 8, 0, 1};
  ZipTest::File badStoredCrc{"bad-stored-crc.bin", "stored", 0, 0, 1};
  ZipTest::File shortDeclared{"short.bin", std::string(5000, 's'), 8, 0, 0, 4000};
  ZipTest::File storedSizes{"stored-sizes.bin", "stored", 0, 0, 0, 3};
  ZipTest::File huge{"huge.bin", "small really", 8, 0, 0, 0x7FFFFFFF};
  const auto bytes = ZipTest::build({bzip, encrypted, badCrc, badStoredCrc, shortDeclared, storedSizes, huge});
  auto archive = archiveOver(bytes, GetParam());
  ASSERT_TRUE(archive->open());
  EXPECT_TRUE(archive->contains("bzip2.bin"));  // listed, but not opened
  // Stored content needs no inflating, so its checksum and sizes can already be compared when the
  // entry is opened.
  for (const char* name : {"bzip2.bin", "secret.bin", "bad-stored-crc.bin", "stored-sizes.bin", "huge.bin"}) {
    EXPECT_EQ(archive->openEntry(name), nullptr) << name;
  }
  // Deflated entries are checked when they inflate, on first read.
  for (const char* name : {"bad-crc.bin", "short.bin"}) {
    auto stream = archive->openEntry(name);
    ASSERT_TRUE(stream) << name;
    EXPECT_EQ(readAll(*stream), "<fails>") << name;
  }
}

TEST_P(CoreZipArchiveTest, DamagedArchivesFailWithoutReadingOutsideTheBytes) {
  const auto good = ZipTest::build({{"a.bin", "alpha", 0}, {"b.bin", std::string(300, 'b'), 8}});
  // These archives carry no comment, so the end record starts exactly 22 bytes before the end.
  const size_t end = good.size() - 22;
  // The directory offset is a little-endian field at byte 16 of the end record. Its two low bytes
  // are enough because this archive is far smaller than 65536 bytes.
  const uint32_t directoryOffset = good[end + 16] | (good[end + 17] << 8);
  // Works on a fresh copy, so each case has just its own damage. The replaced range must lie
  // inside the archive.
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    auto bytes = good;
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
  };
  // Within the end record, byte 8 holds an entry count, here 3 for two entries, and byte 12 the
  // directory size. Byte 28 of a directory record is the name length. The truncated case keeps 21
  // bytes, one fewer than the shortest end record.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"directory beyond the end", patched(end + 16, {0xF0, 0xFF, 0xFF, 0x7F})},
      {"directory size beyond the end", patched(end + 12, {0xFF, 0xFF, 0, 0})},
      {"more entries than the directory holds", patched(end + 8, {3, 0})},
      {"damaged directory signature", patched(directoryOffset, {'P', 'K', 9, 9})},
      {"name longer than the directory", patched(directoryOffset + 28, {0xFF, 0xFF})},
      {"truncated before the end record", std::vector<uint8_t>(good.begin(), good.begin() + 21)},
      {"no bytes at all", {}},
  };
  for (const auto& c : cases) {
    auto archive = archiveOver(c.bytes, GetParam());
    EXPECT_FALSE(archive->open()) << c.what;
    // A failed open must not leave the entries it had read before it met the damage.
    EXPECT_TRUE(archive->entries().empty()) << c.what;
  }

  // Local headers: the directory reads fine, the entry does not.
  const uint32_t firstLocal = 0;
  // Opening reads the directory but does not check local headers, so these archives open and the
  // entry is refused later. Byte 26 of a local header is its name length; byte 42 of a directory
  // record is the local header offset.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } entries[] = {
      {"local signature", patched(firstLocal, {'X'})},
      {"local name length past the end", patched(firstLocal + 26, {0xFF, 0xFF})},
      {"local header offset past the end", patched(directoryOffset + 42, {0xFF, 0xFF, 0xFF, 0x7F})},
  };
  for (const auto& c : entries) {
    auto archive = archiveOver(c.bytes, GetParam());
    ASSERT_TRUE(archive->open()) << c.what;
    EXPECT_EQ(archive->openEntry("a.bin"), nullptr) << c.what;
  }
}

// As many names as a directory can count, drawn from so few letters that
// most of them are equal without regard to case. Entries inserted one by one
// behind their equals came out in name order and, among equal names, in the
// archive's order; the listing must be exactly that.
TEST_P(CoreZipArchiveTest, ManyNamesKeepTheArchiveOrderAmongEqualNames) {
  const char letters[] = {'a', 'A', 'b', 'B', '/', '\\'};
  std::vector<ZipTest::File> files;
  // A fixed seed gives the same names on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after very short
    // cycles.
    return (seed >> 16) & 0x7FFF;
  };
  // 65535 is the most a 16-bit entry count holds. Folding leaves three letters, so names of one to
  // three characters give at most 3 + 9 + 27 = 39 different ones.
  for (int i = 0; i < 65535; ++i) {
    std::string name;
    for (uint32_t length = 1 + next() % 3; length > 0; --length) name += letters[next() % 6];
    files.push_back({name, "x", 0});
  }
  const auto bytes = ZipTest::build(files);
  auto archive = archiveOver(bytes, GetParam());
  ASSERT_TRUE(archive->open());
  const std::vector<CoreZipEntry>& entries = archive->entries();
  ASSERT_EQ(entries.size(), files.size());

  auto folded = [](std::string name) {
    for (char& c : name) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  };
  // Local headers lie in archive order, so their offsets tell the order.
  std::vector<std::pair<std::string, uint32_t>> expected;
  for (const CoreZipEntry& entry : entries) expected.emplace_back(folded(entry.name), entry.localHeaderOffset);
  // The listing is copied before the sort, or the sorted list would be compared with itself. Pairs
  // sort by name and then by offset, and offsets are unique, so just one order is right.
  std::vector<std::pair<std::string, uint32_t>> listed = expected;
  std::sort(expected.begin(), expected.end());
  // Comparing inside EXPECT_TRUE keeps a failure from printing the long lists.
  EXPECT_TRUE(listed == expected);
  EXPECT_NE(archive->findEntry("A\\b"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sources, CoreZipArchiveTest, ::testing::Values(Source::kMemory, Source::kStream),
                         [](const auto& source) { return source.param == Source::kMemory ? "InMemory" : "OverStream"; });

TEST(CoreZipArchive, WithoutAStreamNothingOpens) {
  // The typed empty pointer selects the stream constructor.
  CoreZipArchive archive(std::unique_ptr<CoreStream>{});
  EXPECT_FALSE(archive.open());
  const auto bytes = ZipTest::build({{"a", "a", 0}});
  // This constructor takes over the array, and a vector cannot give up its storage, so the bytes
  // are copied first.
  std::unique_ptr<uint8_t[]> owned(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), owned.get());
  CoreZipArchive adopted(std::move(owned), static_cast<int32_t>(bytes.size()));
  ASSERT_TRUE(adopted.open());
  EXPECT_TRUE(adopted.contains("A"));
}
