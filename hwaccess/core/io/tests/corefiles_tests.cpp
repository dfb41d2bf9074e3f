/*
 * Runs the path, file stream, whole-file and file system code against real files in a temporary
 * folder. Content is often prepared and inspected with writeText and readText, which use the
 * standard library, so the tested code does not have to vouch for itself. Environment changes
 * process-wide variables for the folder lookups and restores them when its scope ends, because
 * later tests run in the same process.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/io/corefilestream.h"
#include "core/io/corefilesystem.h"
#include "core/io/corepath.h"
#include "core/io/corewholefile.h"
#include "testsupport/temporaryfolder.h"

namespace {

// The stream is a temporary that closes at the end of the statement, so the bytes can be read back
// as soon as this returns. Existing content is replaced.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing with "" would not tell a
// missing file from an empty one.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets or clears environment variables for one test and puts them back.
class Environment {
 public:
  // An empty optional means the variable did not exist before, so it is removed again rather than
  // set to an empty text. As a destructor this also runs when a failed ASSERT leaves the test
  // early.
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // Only the first change of a name records the old value. Setting APPDATA twice therefore still
  // restores what was there before the test, not the first test value. The old text is copied into
  // a string before setenv or unsetenv runs, since either may invalidate the pointer from getenv.
  void set(const std::string& name, const char* value) {
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value != nullptr) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  // Maps each changed variable to its value before the first change, or to nullopt if it was
  // unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

TEST(CorePath, AppendInsertsOneSeparatorAndACutPathIsNeverUsable) {
  CorePath path("/base");
  path.append("folder").append("file");
  EXPECT_EQ(path.view(), "/base/folder/file");
  CorePath trailing("/base/");
  trailing.append("x");
  EXPECT_EQ(trailing.view(), "/base/x");
  CorePath empty;
  empty.append("relative");
  EXPECT_EQ(empty.view(), "relative");

  // "/base/" and 300 letters ask for 306 characters, so the cut below happens only while kCapacity
  // is less than 306.
  const std::string longName(300, 'n');
  CorePath cut("/base");
  cut.append(longName);
  EXPECT_EQ(cut.length(), CorePath::kCapacity);
  EXPECT_TRUE(cut.isTruncated());
  EXPECT_FALSE(cut.isUsable());
  // Two names that differ only beyond the cut are equal as texts, and both
  // are refused by the file operations rather than sharing a file.
  CorePath other("/base");
  other.append(longName + "-second");
  EXPECT_EQ(cut.view(), other.view());
  CoreFileStream file;
  EXPECT_FALSE(file.create(cut));

  // The limit is inclusive: exactly kCapacity characters fit without a cut.
  std::string exact(CorePath::kCapacity, 'a');
  EXPECT_TRUE(CorePath(exact).isUsable());
  // The explicit length keeps the zero byte in the view. Calls that take C strings would stop
  // there and reach "a" instead, so such a path is unusable.
  EXPECT_FALSE(CorePath(std::string_view("a\0b", 3)).isUsable());
}

TEST(CoreFileStream, ReadsWritesSeeksAndMeasures) {
  TestSupport::TemporaryFolder folder;
  const std::string path = folder / "data.bin";
  CoreFileStream file;
  EXPECT_FALSE(file.open(path.c_str()));  // open never creates
  ASSERT_TRUE(file.create(path.c_str()));
  EXPECT_EQ(file.write("hello world", 11), 11);
  EXPECT_EQ(file.size(), 11);
  EXPECT_EQ(file.tell(), 11);  // size leaves the position where it was
  // 11 - 5 = 6, which leaves five bytes. The read below asks for eight and gets those five: a
  // short read at the end is not a failure.
  EXPECT_EQ(file.seek(-5, CoreStream::kFromEnd), 6);
  char buffer[8] = {};
  EXPECT_EQ(file.read(buffer, 8), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_TRUE(file.close());

  ASSERT_TRUE(file.open(path.c_str()));
  EXPECT_EQ(file.write("x", 1), -1);  // opened read-only
  // The stream is reopened without a close in between. Opening for writing keeps the content, so
  // "J" replaces only the first byte, whereas create starts the file anew.
  ASSERT_TRUE(file.open(path.c_str(), true));
  EXPECT_EQ(file.write("J", 1), 1);
  file.close();
  EXPECT_EQ(readText(path), "Jello world");

  EXPECT_FALSE(file.open(folder.path().c_str()));  // a folder is not a file
  EXPECT_EQ(file.read(buffer, 1), -1);
}

// Only a regular file is read or written, also at the end of a link: a FIFO
// would hold an open until its other end came, and neither it nor a device
// takes or gives a file's content. A link to a regular file is followed.
TEST(CoreFileStream, OnlyRegularFilesAreOpenedOrCreated) {
  TestSupport::TemporaryFolder folder;
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open at both ends here, so that nothing in the test waits on it.
  const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string toFifo = folder / "to-fifo";
  const std::string toDevice = folder / "to-null";
  ASSERT_EQ(symlink(fifo.c_str(), toFifo.c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", toDevice.c_str()), 0);
  // Each path is tried in all three ways, since a check made only for reading would still let a
  // writable open or a create through.
  for (const std::string& path : {fifo, toFifo, toDevice, std::string("/dev/null")}) {
    CoreFileStream file;
    EXPECT_FALSE(file.open(path.c_str())) << path;
    EXPECT_FALSE(file.open(path.c_str(), true)) << path;
    EXPECT_FALSE(file.create(path.c_str())) << path;
    // Reached only if an expectation above has failed; the write then makes the damage visible to
    // the FIFO check after the loop.
    if (file.isOpen()) file.write("settings", 8);
  }
  char buffer[16];
  // The descriptor is non-blocking and itself counts as a writer, so an empty FIFO gives -1 here
  // instead of waiting or reporting an end with 0. Eight stray bytes would give 8.
  EXPECT_EQ(::read(held, buffer, sizeof buffer), -1) << "nothing was written into the FIFO";
  ::close(held);

  const std::string plain = folder / "plain";
  const std::string toPlain = folder / "to-plain";
  writeText(plain, "old content");
  ASSERT_EQ(symlink(plain.c_str(), toPlain.c_str()), 0);
  CoreFileStream file;
  // Creating through the link empties its target and leaves the link in place: the 11 bytes of
  // "old content" become the 3 of "new", and the link still opens them.
  ASSERT_TRUE(file.create(toPlain.c_str()));
  EXPECT_EQ(file.write("new", 3), 3);
  EXPECT_TRUE(file.close());
  EXPECT_EQ(readText(plain), "new");
  ASSERT_TRUE(file.open(toPlain.c_str()));
  EXPECT_EQ(file.size(), 3);
}

TEST(CoreWholeFile, ReadsAndWritesWholeFiles) {
  TestSupport::TemporaryFolder folder;
  CoreMemoryStream source;
  source.write("settings", 8);
  // The source stands at position 8 after its write, yet the whole content must reach the file, so
  // the result may not depend on the current position.
  ASSERT_TRUE(writeWholeFile((folder / "a").c_str(), source));
  std::unique_ptr<CoreMemoryStream> back(readWholeFile((folder / "a").c_str()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tell(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->data()), back->size()), "settings");

  writeText(folder / "empty", "");
  std::unique_ptr<CoreMemoryStream> empty(readWholeFile((folder / "empty").c_str()));
  // An empty file gives a stream of size 0, while null is kept for a path that cannot be read as a
  // file.
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 0);

  EXPECT_EQ(readWholeFile((folder / "missing").c_str()), nullptr);
  EXPECT_EQ(readWholeFile(folder.path().c_str()), nullptr);
  EXPECT_FALSE(writeWholeFile((folder / "no/such/folder/file").c_str(), source));
}

TEST(CoreFileSystem, FoldersFilesTimesAndSizes) {
  TestSupport::TemporaryFolder folder;
  CoreFileSystem& fs = CoreFileSystem::instance();
  const CorePath sub((folder / "sub").c_str());
  EXPECT_TRUE(fs.createFolder(sub));
  EXPECT_FALSE(fs.createFolder(sub));  // already there
  EXPECT_TRUE(fs.isFolder(sub));
  EXPECT_FALSE(fs.fileExists(sub));

  const std::string file = folder / "sub/file";
  writeText(file, "0123456789");
  EXPECT_TRUE(fs.fileExists(file.c_str()));
  EXPECT_FALSE(fs.isFolder(file.c_str()));
  EXPECT_GT(fs.getModificationTime(file.c_str()), 1600000000);
  // A missing file reports time 0 rather than a negative error value.
  EXPECT_EQ(fs.getModificationTime((folder / "missing").c_str()), 0);

  EXPECT_TRUE(fs.setFileSize(file.c_str(), 4));
  EXPECT_EQ(readText(file), "0123");
  // Growing from 4 to 6 bytes fills the new room with zeros. The expected string needs its
  // explicit length, or it would end at the first of them.
  EXPECT_TRUE(fs.setFileSize(file.c_str(), 6));
  EXPECT_EQ(readText(file), std::string("0123\0\0", 6));
  EXPECT_FALSE(fs.setFileSize(file.c_str(), 0));
  EXPECT_FALSE(fs.setFileSize(file.c_str(), -1));
  EXPECT_FALSE(fs.setFileSize((folder / "missing").c_str(), 5));  // never creates

  const std::string other = folder / "sub/other";
  writeText(other, "new");
  EXPECT_TRUE(fs.rename(other.c_str(), file.c_str()));  // replaces the existing file
  EXPECT_EQ(readText(file), "new");
  // The rename moved "other" onto "file", so one file is left in the folder; once it is removed,
  // the folder can go too.
  EXPECT_FALSE(fs.removeFolder(sub));  // not empty
  EXPECT_TRUE(fs.removeFile(file.c_str()));
  EXPECT_FALSE(fs.removeFile(file.c_str()));
  EXPECT_TRUE(fs.removeFolder(sub));
}

TEST(CoreFileSystem, SystemFoldersFromVariablesWithLinuxFallbacks) {
  Environment environment;
  const char* names[] = {"TEMP", "TMPDIR", "APPDATA", "XDG_CONFIG_HOME", "PROGRAMDATA", "XDG_CONFIG_DIRS",
                         "PROGRAMFILES", "COMMONPROGRAMFILES", "HOMEDRIVE", "HOMEPATH", "HOME"};
  // Variables from the machine running the test would otherwise answer in place of the fallbacks,
  // so the names are cleared before the first case.
  for (const char* name : names) {
    environment.set(name, nullptr);
  }
  environment.set("HOME", "/home/tester");
  // The order of the rows matters, because a variable set by one row stays set for those after it.
  // TEMP is thus tested while TMPDIR still holds /var/tmp and must win. The relative APPDATA falls
  // through to /xdg/config, set two rows earlier. In "rel:/first:/second" the relative part is
  // skipped and the first absolute one is taken.
  const struct {
    const char* variable;
    const char* value;
    int kind;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, CoreFileSystem::kTemporary, "/tmp"},
      {"TMPDIR", "/var/tmp", CoreFileSystem::kTemporary, "/var/tmp"},
      {"TEMP", "/win/temp", CoreFileSystem::kTemporary, "/win/temp"},
      {nullptr, nullptr, CoreFileSystem::kApplicationData, "/home/tester/.config"},
      {"XDG_CONFIG_HOME", "/xdg/config", CoreFileSystem::kApplicationData, "/xdg/config"},
      {"APPDATA", "/roaming", CoreFileSystem::kApplicationData, "/roaming"},
      {"APPDATA", "relative", CoreFileSystem::kApplicationData, "/xdg/config"},  // ignored
      {nullptr, nullptr, CoreFileSystem::kCommonData, "/etc/xdg"},
      {"XDG_CONFIG_DIRS", "rel:/first:/second", CoreFileSystem::kCommonData, "/first"},
      {"PROGRAMDATA", "/programdata", CoreFileSystem::kCommonData, "/programdata"},
      {nullptr, nullptr, CoreFileSystem::kPrograms, ""},
      {"PROGRAMFILES", "/programs", CoreFileSystem::kPrograms64, "/programs"},
      {"COMMONPROGRAMFILES", "/common", CoreFileSystem::kCommonPrograms, "/common"},
      {nullptr, nullptr, CoreFileSystem::kHome, "/home/tester"},
      {"HOMEPATH", "/users/me", CoreFileSystem::kHome, "/users/me"},
  };
  for (const auto& c : cases) {
    if (c.variable != nullptr) {
      environment.set(c.variable, c.value);
    }
    // The initial text shows that a known kind without an answer empties the path: kPrograms with
    // no variable set must give "", not "unchanged".
    CorePath path("unchanged");
    CoreFileSystem::instance().getSystemFolder(path, c.kind);
    EXPECT_EQ(path.view(), c.expected) << c.kind << " " << (c.variable ? c.variable : "");
  }

  CorePath working;
  CoreFileSystem::instance().getSystemFolder(working, CoreFileSystem::kWorking);
  // These two folders depend on where the test runs, so only their existence can be checked.
  EXPECT_TRUE(CoreFileSystem::instance().isFolder(working));
  CorePath executable;
  CoreFileSystem::instance().getSystemFolder(executable, CoreFileSystem::kExecutable);
  EXPECT_TRUE(CoreFileSystem::instance().isFolder(executable));

  CorePath kept("/kept");
  // An unknown kind leaves the path as it was, unlike a known kind that finds no folder.
  CoreFileSystem::instance().getSystemFolder(kept, 9);
  EXPECT_EQ(kept.view(), "/kept");

  // A value too long for a path leaves a cut path that nothing writes to.
  const std::string longValue = "/" + std::string(300, 'd');
  environment.set("APPDATA", longValue.c_str());
  CorePath cut;
  CoreFileSystem::instance().getSystemFolder(cut, CoreFileSystem::kApplicationData);
  EXPECT_TRUE(cut.isTruncated());
  EXPECT_FALSE(CoreFileSystem::instance().createFolder(cut));
}
