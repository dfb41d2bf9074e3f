/*
 * Saves, damages and reloads settings files in a temporary folder that stands in for the user's
 * application data. Each test builds one CoreSettingsFile to write and usually a fresh one to
 * read, so that what is checked comes from disk and not from memory. Twin tests set modification
 * times by hand between the saves and the next setPath(), because the choice of the current file
 * is made there. The fixture changes the process environment and puts it back after each test.
 */
#include "core/settings/coresettingsfile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/temporaryfolder.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so its absence shows up as a failed
// comparison in the caller.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Ages a file by whole seconds, which makes any file just written the newer one without touching
// it.
void setModificationTime(const std::string& path, int secondsAgo) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Sets an exact time. A failed ASSERT returns from this helper alone: the failure is recorded, but
// the calling test goes on.
void setModificationTime(const std::string& path, int64_t seconds, int64_t nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Whether the file system of the path keeps user extended attributes.
bool keepsExtendedAttributes(const std::string& path) {
  // The probe file is created and then removed, so the path must not name a file that a test still
  // needs.
  writeText(path, "");
  const bool kept = setxattr(path.c_str(), "user.probe", "1", 1, 0) == 0;
  std::remove(path.c_str());
  return kept;
}

// Points the application-data folder at a fresh temporary folder.
class CoreSettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("APPDATA");
    if (old != nullptr) {
      // Copied before setenv() runs, since changing the variable may invalidate the pointer that
      // getenv() returned.
      saved_ = old;
      hadValue_ = true;
    }
    setenv("APPDATA", folder_.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadValue_) {
      setenv("APPDATA", saved_.c_str(), 1);
    } else {
      // A variable that was not set before is removed again rather than left behind as an empty
      // one.
      unsetenv("APPDATA");
    }
  }

  std::string under(const std::string& relative) const { return folder_ / ("Orvanto/" + relative); }

  // Built before SetUp() runs, so its path is ready when the environment is pointed at it.
  TestSupport::TemporaryFolder folder_;

 private:
  std::string saved_;
  // Tells a variable that was set to nothing from one that was not set at all.
  bool hadValue_ = false;
};

}  // namespace

TEST_F(CoreSettingsFileTest, PathsFollowFormatAndOptions) {
  const struct {
    const char* folder;
    const char* file;
    int32_t format;
    int32_t options;
    const char* main;
    const char* twin;
  } cases[] = {
      {"Amp", "Amp-123", 0, 0, "Amp/Amp-123.settings", "Amp/Amp-123_alt.settings"},
      {"Amp", "Amp-123", 2, 0, "Amp/Amp-123.settings", "Amp/Amp-123_alt.settings"},
      {"Amp", "Amp-123", 1, 0, "Amp/Amp-123.bsettings", "Amp/Amp-123_alt.bsettings"},
      {"Amp", "x", 1, CoreSettingsFile::kCompressed, "Amp/x.bsettings.zz", "Amp/x_alt.bsettings.zz"},
      {"Amp", "", 0, 0, "Amp/Amp.settings", "Amp/Amp_alt.settings"},
      // A name never leaves its folder.
      {"..", "a/b", 0, 0, "_/a_b.settings", "_/a_b_alt.settings"},
  };
  for (const auto& c : cases) {
    CoreSettingsFile settings;
    // The twin flag is passed in on purpose: it is state that setPath() works out itself, so a
    // caller's value must be dropped and the main file must be current.
    settings.setPath(c.folder, c.file, c.format, c.options | CoreSettingsFile::kTwinIsCurrent);
    EXPECT_EQ(settings.mainPath().view(), under(c.main));
    EXPECT_EQ(settings.twinPath().view(), under(c.twin));
    EXPECT_EQ(settings.currentPath().view(), settings.mainPath().view());
    EXPECT_EQ(settings.options() & CoreSettingsFile::kTwinIsCurrent, 0);
    // No save has run yet, so the folder can only come from setPath().
    EXPECT_TRUE(fs::is_directory(fs::path(std::string(settings.mainPath().view())).parent_path())) << c.main;
  }
}

TEST_F(CoreSettingsFileTest, EveryFormatSavesAndLoadsBack) {
  const struct {
    int32_t format;
    int32_t options;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {0, CoreSettingsFile::kCompressed}, {1, CoreSettingsFile::kCompressed}};
  // Formats 0 and 2 share the name trip.settings, so the later case replaces the earlier file;
  // each load still reads what its own case has just saved.
  for (const auto& c : cases) {
    CoreSettingsFile saved;
    saved.setPath("Round", "trip", c.format, c.options);
    saved.setInteger("volume", 7);
    // The quotation marks check that text is escaped on the way out and restored on the way in.
    saved.setString("name", "Clean \"Lead\"");
    // 0.5 is exact in binary, so the loaded value can be compared without a tolerance.
    saved.setFloat("gain", 0.5);
    CoreAttributes* nested = saved.append("eq")->makeObject();
    nested->setInteger("bass", -3);
    ASSERT_TRUE(saved.save()) << c.format << "/" << c.options;

    CoreSettingsFile loaded;
    loaded.setPath("Round", "trip", c.format, c.options);
    ASSERT_TRUE(loaded.load()) << c.format << "/" << c.options;
    EXPECT_EQ(loaded.getInteger("volume"), 7);
    EXPECT_EQ(loaded.getString("name"), "Clean \"Lead\"");
    EXPECT_EQ(loaded.getFloat("gain"), 0.5);
    // ASSERT rather than EXPECT, because the next check dereferences the object.
    ASSERT_NE(loaded.getObject("eq"), nullptr);
    EXPECT_EQ(loaded.getObject("eq")->getInteger("bass"), -3);
    EXPECT_FALSE(fs::exists(std::string(loaded.mainPath().view()) + ".tmp"));  // no temporary left behind
  }
}

TEST_F(CoreSettingsFileTest, FilesAreTextWithWindowsLineBreaksOrCompleteZlibStreams) {
  CoreSettingsFile settings;
  settings.setPath("Text", "t", 0, 0);
  settings.setInteger("a", 1);
  ASSERT_TRUE(settings.save());
  const std::string text = readText(settings.mainPath().c_str());
  // The eleven characters are the brace, CR, LF, tab, the six of "a": 1, and the CR of the next
  // line break.
  EXPECT_EQ(text.substr(0, 11), "{\r\n\t\"a\": 1\r");

  CoreSettingsFile packed;
  packed.setPath("Text", "t", 0, CoreSettingsFile::kCompressed);
  packed.setInteger("a", 1);
  ASSERT_TRUE(packed.save());
  const std::string compressed = readText(packed.mainPath().c_str());
  std::string inflated(1024, '\0');
  // Goes in as the room in the buffer and comes back as the inflated length. A stream that is cut
  // short does not give Z_OK, so the call also proves that the stream is complete.
  uLongf size = inflated.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                       reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  // Compression must change the packaging alone: the inflated document equals the plain file byte
  // for byte.
  EXPECT_EQ(inflated.substr(0, size), text);
}

TEST_F(CoreSettingsFileTest, AFailedLoadKeepsTheTree) {
  CoreSettingsFile settings;
  settings.setPath("Keep", "k", 0, 0);
  // Held in memory and never saved, so it can only survive a failed load by being left alone.
  settings.setInteger("kept", 1);
  EXPECT_FALSE(settings.load());  // missing
  EXPECT_EQ(settings.getInteger("kept"), 1);

  const struct {
    const char* what;
    std::string content;
  } damaged[] = {
      {"truncated", "{\r\n\t\"a\": 1,\r\n\t\"b\": "},
      {"not a document", "garbage"},
      {"empty", ""},
  };
  for (const auto& c : damaged) {
    writeText(settings.mainPath().c_str(), c.content);
    EXPECT_FALSE(settings.load()) << c.what;
    // The truncated document has a readable "a" before the cut; a count of 1 shows that not even
    // that member slipped into the tree.
    EXPECT_EQ(settings.count(), 1) << c.what;
    EXPECT_EQ(settings.getInteger("kept"), 1) << c.what;
  }

  CoreSettingsFile packed;
  // The compressed file has its own name ending in ".zz", so the damaged plain file above plays no
  // part here.
  packed.setPath("Keep", "k", 0, CoreSettingsFile::kCompressed);
  packed.setInteger("kept", 2);
  writeText(packed.mainPath().c_str(), "not zlib");
  EXPECT_FALSE(packed.load());
  EXPECT_EQ(packed.getInteger("kept"), 2);
}

TEST_F(CoreSettingsFileTest, AnInterruptedSaveLeavesTheLastGoodFile) {
  CoreSettingsFile settings;
  settings.setPath("Safe", "s", 0, 0);
  settings.setInteger("generation", 1);
  ASSERT_TRUE(settings.save());
  const std::string good = readText(settings.mainPath().c_str());

  // The temporary file cannot be made: the save fails before it touches
  // the old file.
  fs::create_directory(std::string(settings.mainPath().view()) + ".tmp");
  settings.setInteger("generation", 2);
  EXPECT_FALSE(settings.save());
  EXPECT_EQ(readText(settings.mainPath().c_str()), good);
  // The folder has to go before a temporary file can be made under the same name again.
  fs::remove(std::string(settings.mainPath().view()) + ".tmp");

  // A stale temporary file from an earlier crash is simply replaced.
  writeText(std::string(settings.mainPath().view()) + ".tmp", "half written");
  // The tree still holds generation 2 from the save that failed, so it is written now without
  // being set again.
  ASSERT_TRUE(settings.save());
  CoreSettingsFile loaded;
  loaded.setPath("Safe", "s", 0, 0);
  ASSERT_TRUE(loaded.load());
  EXPECT_EQ(loaded.getInteger("generation", 0), 2);
}

TEST_F(CoreSettingsFileTest, TwinFilesAlternateAndTheNewestGoodOneIsRead) {
  const int32_t twin = CoreSettingsFile::kTwinFiles;
  CoreSettingsFile writer;
  writer.setPath("Twin", "t", 0, twin);
  writer.setInteger("generation", 1);
  // With neither file present the stamps tie and the main file is current; this save then makes
  // the twin current for the next one.
  ASSERT_TRUE(writer.save());  // main
  writer.setInteger("generation", 2);
  ASSERT_TRUE(writer.save());  // twin
  const std::string main = writer.mainPath().c_str();
  const std::string alt = writer.twinPath().c_str();

  // The twin newer: it is read first.
  setModificationTime(main, 60);
  CoreSettingsFile newer;
  // The current file is chosen here from the times on disk, so they must be set before this call.
  newer.setPath("Twin", "t", 0, twin);
  ASSERT_TRUE(newer.load());
  EXPECT_EQ(newer.getInteger("generation"), 2);

  // The newest file damaged: the older one is read, and the damaged one is
  // what the next save overwrites.
  writeText(alt, "{ damaged");
  setModificationTime(main, 60);
  CoreSettingsFile fallback;
  fallback.setPath("Twin", "t", 0, twin);
  // The damaged twin is still the newer file and is tried first; success means the load went on to
  // the main file.
  ASSERT_TRUE(fallback.load());
  EXPECT_EQ(fallback.getInteger("generation"), 1);
  EXPECT_EQ(fallback.currentPath().view(), alt);
  fallback.setInteger("generation", 3);
  ASSERT_TRUE(fallback.save());
  // The damaged text contains no 3, so finding one shows that the save replaced the twin.
  EXPECT_NE(readText(alt).find("3"), std::string::npos);

  // Both damaged: false, and the tree is kept.
  writeText(main, "x");
  writeText(alt, "y");
  CoreSettingsFile broken;
  broken.setPath("Twin", "t", 0, twin);
  broken.setInteger("kept", 9);
  EXPECT_FALSE(broken.load());
  EXPECT_EQ(broken.getInteger("kept"), 9);
}

TEST_F(CoreSettingsFileTest, TwinsSavedWithinOneSecondLoadTheLastSave) {
  const int32_t twin = CoreSettingsFile::kTwinFiles;
  CoreSettingsFile writer;
  writer.setPath("Twin", "t", 0, twin);
  writer.setInteger("generation", 1);
  ASSERT_TRUE(writer.save());  // main
  writer.setInteger("generation", 2);
  ASSERT_TRUE(writer.save());  // twin
  const std::string main = writer.mainPath().c_str();
  const std::string alt = writer.twinPath().c_str();

  // Within one second the nanoseconds decide; on equal times the file
  // saved last, by the number each save gives its file.
  const bool numbered = keepsExtendedAttributes(folder_ / "probe");
  // One fixed second for both files leaves only the nanoseconds and the save numbers to decide.
  const int64_t second = 1700000000;
  // The two saves number main 1 and the twin 2. On equal times the twin therefore wins with 2 over
  // 1; without extended attributes both count as 0 and the main file is read.
  const struct {
    int64_t mainNanoseconds;
    int64_t twinNanoseconds;
    int64_t read;
  } cases[] = {
      {200000000, 700000000, 2},
      {700000000, 200000000, 1},
      {500000000, 500000000, numbered ? 2 : 1},
  };
  for (const auto& c : cases) {
    setModificationTime(main, second, c.mainNanoseconds);
    setModificationTime(alt, second, c.twinNanoseconds);
    // The readers only load, so contents and save numbers stay the same from one case to the next.
    CoreSettingsFile reader;
    reader.setPath("Twin", "t", 0, twin);
    ASSERT_TRUE(reader.load());
    EXPECT_EQ(reader.getInteger("generation"), c.read) << c.mainNanoseconds << " " << c.twinNanoseconds;
    // The next save leaves the file just read alone.
    EXPECT_EQ(reader.currentPath().view(), c.read == 2 ? main : alt);
  }
  // A third save goes to the main file again, which then wins the tie.
  writer.setInteger("generation", 3);
  // Main gets max(1, 2) + 1 = 3 and beats the twin's 2 on equal times. Without numbers a full tie
  // also goes to main, so the expected result is the same on either kind of file system.
  ASSERT_TRUE(writer.save());
  setModificationTime(main, second, 0);
  setModificationTime(alt, second, 0);
  CoreSettingsFile third;
  third.setPath("Twin", "t", 0, twin);
  ASSERT_TRUE(third.load());
  EXPECT_EQ(third.getInteger("generation"), 3);
}

// A twin that is no plain file (a FIFO, which would hold an open until some
// writer came; a link to a device that never ends) is no settings document:
// the other twin is read, and nothing waits.
TEST_F(CoreSettingsFileTest, ATwinThatIsNoPlainFileIsPassedOver) {
  const int32_t twin = CoreSettingsFile::kTwinFiles;
  CoreSettingsFile writer;
  writer.setPath("Odd", "o", 0, twin);
  writer.setInteger("generation", 1);
  ASSERT_TRUE(writer.save());  // main
  const std::string main = writer.mainPath().c_str();
  const std::string alt = writer.twinPath().c_str();
  // Aged so that a FIFO made now has the later time, and would be taken as the current file by
  // time alone.
  setModificationTime(main, 60);

  const struct {
    const char* what;
    bool (*make)(const std::string& path);
  } cases[] = {
      {"FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
      {"link to /dev/zero", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
  };
  for (const auto& c : cases) {
    // mkfifo() and symlink() both fail on an existing path, so the previous case's twin is removed
    // first. On the first pass there is none, because only one save was made.
    std::remove(alt.c_str());
    ASSERT_TRUE(c.make(alt)) << c.what;
    CoreSettingsFile reader;
    reader.setPath("Odd", "o", 0, twin);
    ASSERT_TRUE(reader.load()) << c.what;
    EXPECT_EQ(reader.getInteger("generation"), 1) << c.what;
  }
}

TEST_F(CoreSettingsFileTest, LongNamesStayDistinctAndWithinThePathLimit) {
  // Both names share their first 300 characters and differ in the last digit, so shortening to a
  // prefix alone would make them collide.
  const std::string prefix(300, 'n');
  CoreSettingsFile first;
  first.setPath("Amp", prefix + "-serial-0001", 0, CoreSettingsFile::kTwinFiles);
  CoreSettingsFile second;
  second.setPath("Amp", prefix + "-serial-0002", 0, CoreSettingsFile::kTwinFiles);
  EXPECT_TRUE(first.mainPath().isUsable());
  EXPECT_TRUE(second.twinPath().isUsable());
  EXPECT_NE(first.mainPath().view(), second.mainPath().view());
  // The twin path is the longer of the two because of "_alt", so it is the one to hold against the
  // limit.
  EXPECT_LE(first.twinPath().length(), CorePath::kCapacity);

  first.setInteger("unit", 1);
  second.setInteger("unit", 2);
  ASSERT_TRUE(first.save());
  ASSERT_TRUE(second.save());
  CoreSettingsFile reread;
  // A new object must shorten the name to the same path, or the file could not be found again. The
  // first save went to the main file, so the twin option is not needed to read it.
  reread.setPath("Amp", prefix + "-serial-0001", 0, 0);
  ASSERT_TRUE(reread.load());
  EXPECT_EQ(reread.getInteger("unit"), 1);

  // A long folder name is shortened the same way.
  CoreSettingsFile longFolder;
  // The empty file name falls back to the folder name, so both parts of the path are too long at
  // once.
  longFolder.setPath(prefix, "", 0, 0);
  EXPECT_TRUE(longFolder.mainPath().isUsable());
  longFolder.setInteger("x", 1);
  EXPECT_TRUE(longFolder.save());
}
