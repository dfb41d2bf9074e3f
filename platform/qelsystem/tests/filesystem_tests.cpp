// The file system: streams over files, the file and folder operations and
// folder listings, display strings and name rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filesystemfakes.h"
#include "qel/filesystem.h"

namespace {

namespace fs = std::filesystem;
using QEL::IByteStream;
using QEL::IUrlBase;
using testfakes::Held;
using testfakes::PathUrl;
using testfakes::readFile;
using testfakes::TemporaryFolder;
using testfakes::text;
using testfakes::url;
using testfakes::writeFile;

// Runs the file system, file manager and file utilities services mostly on real files in a
// temporary folder, and checks the outcome by another road, with plain helpers and
// std::filesystem. Locations go in as PathUrl objects; streams, iterators and strings come back as
// references the test must release, for which Held or an explicit release is used. Where a written
// file is read back, its stream lives in an inner block, so that it is closed first. Calls that
// copy or move take the destination first and the source second.
constexpr int kRead = QEL::FileOpenMode::kReadFile;      // 6
constexpr int kCreate = QEL::FileOpenMode::kCreateFile;  // 19

class FileSystemTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on paths built
  // from an empty folder name.
  void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

  // Yields an empty holder when the file system refuses, so callers check get() before they use
  // the stream. The holder of the Url is a temporary that ends with the statement, so the stream
  // must not count on the caller to keep the Url.
  Held<IByteStream> open(const std::string& path, int mode) {
    return Held<IByteStream>(files->openStream(*url(path), mode, 0));
  }

  std::string readAll(const std::string& path) {
    Held<IByteStream> stream = open(path, kRead);
    if (stream.get() == nullptr) {
      return "<none>";
    }
    std::string content;
    char buffer[7];  // odd size: several reads per file
    // Any result of zero or less ends the loop, so a failed read shows up as content that is too
    // short. The 11 bytes of "<Settings/>" need at least two rounds with this buffer.
    for (int got; (got = stream->read(buffer, int(sizeof buffer))) > 0;) {
      content.append(buffer, size_t(got));
    }
    return content;
  }

  QEL::IFileSystem* files = QELGetFileSystem();
  TemporaryFolder folder;
};

TEST_F(FileSystemTest, CreatedStreamWritesWhatAReadStreamReadsBack) {
  const std::string path = folder / "new/inner/doc.xml";  // folders that do not exist yet
  {
    // The stream may keep written bytes in memory until it is released, so the block must end
    // before the file is read below.
    Held<IByteStream> stream = open(path, kCreate);
    ASSERT_NE(stream.get(), nullptr);
    EXPECT_EQ(stream->write("<Settings/>", 11), 11);
    EXPECT_EQ(stream->tell(), 11);
    EXPECT_EQ(stream->getLength(), 11);
  }
  EXPECT_EQ(readFile(path), "<Settings/>");
  EXPECT_EQ(readAll(path), "<Settings/>");
}

TEST_F(FileSystemTest, CreatingCutsAnExistingFileToNothing) {
  const std::string path = folder / "doc.txt";
  writeFile(path, "a much longer old content");
  {
    Held<IByteStream> stream = open(path, kCreate);
    ASSERT_NE(stream.get(), nullptr);
    // The old content is gone as soon as the file is opened, before the first write.
    EXPECT_EQ(stream->getLength(), 0);
    EXPECT_EQ(stream->write("new", 3), 3);
  }
  EXPECT_EQ(readFile(path), "new");
}

TEST_F(FileSystemTest, ReadStreamSeeksButNeverWrites) {
  const std::string path = folder / "data.bin";
  writeFile(path, "0123456789");
  Held<IByteStream> stream = open(path, kRead);
  ASSERT_NE(stream.get(), nullptr);
  EXPECT_TRUE(stream->isSeekable());
  EXPECT_EQ(stream->getData(), nullptr);
  // Ten bytes less three is position 7. The read asks for 8 and gets the 3 that are left, and the
  // next one gets 0 for the end. The buffer starts zeroed, so "789" is a terminated string.
  EXPECT_EQ(stream->seek(-3, IByteStream::kSeekEnd), 7);
  char buffer[8] = {};
  EXPECT_EQ(stream->read(buffer, 8), 3);
  EXPECT_STREQ(buffer, "789");
  EXPECT_EQ(stream->read(buffer, 8), 0);
  EXPECT_EQ(stream->seek(2, IByteStream::kSeekSet), 2);
  EXPECT_EQ(stream->seek(3, IByteStream::kSeekCurrent), 5);
  // A position before the start and an unknown origin are both refused with -1 and move nothing:
  // tell still gives the 5 reached by 2 + 3.
  EXPECT_EQ(stream->seek(-1, IByteStream::kSeekSet), -1);
  EXPECT_EQ(stream->seek(0, 7), -1);
  EXPECT_EQ(stream->tell(), 5);

  // Writing, cutting and reserving space are each refused on a stream opened for reading, and the
  // file keeps its ten bytes.
  EXPECT_EQ(stream->write("x", 1), -1);
  EXPECT_FALSE(stream->setLength(0));
  EXPECT_FALSE(stream->allocate(100));
  EXPECT_EQ(readFile(path), "0123456789");
}

TEST_F(FileSystemTest, WriteStreamChangesItsLength) {
  const std::string path = folder / "data.bin";
  Held<IByteStream> stream = open(path, kCreate);
  ASSERT_NE(stream.get(), nullptr);
  EXPECT_EQ(stream->write("0123456789", 10), 10);
  EXPECT_TRUE(stream->setLength(4));
  EXPECT_EQ(stream->getLength(), 4);
  // A negative length, a negative count and null data with a count are refused. Null data with a
  // count of zero is an empty write and succeeds. None of them changes the file, so the four bytes
  // left by setLength are what is read below.
  EXPECT_FALSE(stream->setLength(-1));
  EXPECT_EQ(stream->write(nullptr, 3), -1);
  EXPECT_EQ(stream->write("abc", -1), -1);
  EXPECT_EQ(stream->write(nullptr, 0), 0);
  // Mode 19 reads as well.
  EXPECT_EQ(stream->seek(0, IByteStream::kSeekSet), 0);
  char buffer[8] = {};
  EXPECT_EQ(stream->read(buffer, 8), 4);
  EXPECT_STREQ(buffer, "0123");
}

TEST_F(FileSystemTest, StreamAnswersBothOfItsInterfaceIdentifiers) {
  const std::string path = folder / "doc.txt";
  Held<IByteStream> stream = open(path, kCreate);
  ASSERT_NE(stream.get(), nullptr);
  for (const QEL::UID& iid : {IByteStream::iid, IByteStream::kAlternateUID, QEL::kIUnknownUID}) {
    void* answered = nullptr;
    ASSERT_EQ(stream->queryInterface(iid, &answered), QEL::kResultOk);
    // The query answers through a void pointer, so the addresses are compared as IUnknown: each
    // identifier must lead to the same object.
    EXPECT_EQ(answered, static_cast<QEL::IUnknown*>(stream.get()));
    // Gives back the reference that the successful query added; the holder keeps its own.
    stream->release();
  }
}

TEST_F(FileSystemTest, OpeningRefusesWhatIsNoRegularFileOrNoLocalPath) {
  writeFile(folder / "file.txt", "x");
  fs::create_directory(folder / "sub");
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);

  struct Case {
    const char* name;
    Held<PathUrl> location;
    int mode;
  };
  // Two ways for a Url not to mean a local file: it is not native, or it names a host other than
  // this machine.
  PathUrl::Options remote;
  remote.native = false;
  PathUrl::Options onServer;
  onServer.host = u"server";
  // The rows with mode 0, with another protocol and with a server all name file.txt, which exists,
  // so their refusal cannot come from a missing file.
  Case cases[] = {
      {"missing file", url(folder / "missing.txt"), kRead},
      {"folder for reading", url(folder / "sub", IUrlBase::kFolder), kRead},
      {"folder for writing", url(folder / "sub", IUrlBase::kFolder), kCreate},
      // Opening a pipe without a writer would wait for ever.
      {"pipe", url(folder / "pipe"), kRead},
      {"neither read nor write", url(folder / "file.txt"), 0},
      {"relative path", url("file.txt"), kRead},
      {"empty path", url(""), kRead},
      {"another protocol", Held<PathUrl>(PathUrl::create(folder / "file.txt", IUrlBase::kFile, remote)), kRead},
      {"a server's file", Held<PathUrl>(PathUrl::create(folder / "file.txt", IUrlBase::kFile, onServer)), kRead},
  };
  for (Case& c : cases) {
    Held<IByteStream> stream(files->openStream(*c.location, c.mode, 0));
    EXPECT_EQ(stream.get(), nullptr) << c.name;
  }
}

TEST_F(FileSystemTest, ExistsAndInfoTellFilesFromFolders) {
  writeFile(folder / "five.txt", "12345");
  fs::create_directory(folder / "sub");
  // The first argument is the target, which is never created, so the link leads nowhere.
  fs::create_symlink(folder / "nowhere", folder / "dangling");

  EXPECT_TRUE(files->fileExists(*url(folder / "five.txt")));
  EXPECT_TRUE(files->fileExists(*url(folder / "sub", IUrlBase::kFolder)));
  // A dangling link still takes its name.
  EXPECT_TRUE(files->fileExists(*url(folder / "dangling")));
  EXPECT_FALSE(files->fileExists(*url(folder / "missing")));
  // file://localhost/... names this machine; any other host a server's file.
  PathUrl::Options host;
  // The mixed case shows that the host is compared without regard to case; "localhost2" below
  // shows that the whole name counts and not just its beginning.
  host.host = u"LocalHost";
  EXPECT_TRUE(files->fileExists(*Held<PathUrl>(PathUrl::create(folder / "five.txt", IUrlBase::kFile, host))));
  host.host = u"localhost2";
  EXPECT_FALSE(files->fileExists(*Held<PathUrl>(PathUrl::create(folder / "five.txt", IUrlBase::kFile, host))));

  QEL::FileInfo info;
  ASSERT_TRUE(files->getFileInfo(info, *url(folder / "five.txt")));
  EXPECT_EQ(info.flags, 0u);
  EXPECT_EQ(info.fileSize, 5);
  // No folder type is passed with this Url: the flag must come from the entry on the disk.
  ASSERT_TRUE(files->getFileInfo(info, *url(folder / "sub")));
  EXPECT_EQ(info.flags, QEL::FileInfo::kFolder);
  // The stale 99 shows that a failed query resets the size and does not leave the caller's old
  // value standing.
  info.fileSize = 99;
  EXPECT_FALSE(files->getFileInfo(info, *url(folder / "missing")));
  EXPECT_EQ(info.fileSize, 0);
  // The memory file system's root, which this system does not have.
  EXPECT_FALSE(files->getFileInfo(info, *url("")));
}

TEST_F(FileSystemTest, RemoveFileRemovesFilesAndLinksButNoFolders) {
  writeFile(folder / "a.txt", "x");
  fs::create_directory(folder / "sub");
  fs::create_directory_symlink(folder / "sub", folder / "link");

  EXPECT_TRUE(files->removeFile(*url(folder / "a.txt"), 0));
  EXPECT_FALSE(fs::exists(folder / "a.txt"));
  EXPECT_FALSE(files->removeFile(*url(folder / "a.txt"), 0));
  // An empty folder is refused too; removeFolder is the call for it.
  EXPECT_FALSE(files->removeFile(*url(folder / "sub"), 2));
  EXPECT_TRUE(fs::is_directory(folder / "sub"));
  // The link goes; the folder it leads to stays.
  EXPECT_TRUE(files->removeFile(*url(folder / "link"), 0));
  EXPECT_TRUE(fs::is_directory(folder / "sub"));
}

TEST_F(FileSystemTest, RemoveFolderEmptiesItOnlyWhenAskedTo) {
  writeFile(folder / "full/inner/a.txt", "x");
  fs::create_directory(folder / "empty");
  writeFile(folder / "file.txt", "x");

  EXPECT_TRUE(files->removeFolder(*url(folder / "empty", IUrlBase::kFolder), 0));
  EXPECT_FALSE(fs::exists(folder / "empty"));
  // Without kRecursive a folder that holds anything is refused and left whole. The next removal
  // differs only in that flag.
  EXPECT_FALSE(files->removeFolder(*url(folder / "full", IUrlBase::kFolder), 2));
  EXPECT_TRUE(fs::exists(folder / "full/inner/a.txt"));
  EXPECT_TRUE(files->removeFolder(*url(folder / "full", IUrlBase::kFolder), QEL::FileRemoveMode::kRecursive | 2));
  EXPECT_FALSE(fs::exists(folder / "full"));
  EXPECT_FALSE(files->removeFolder(*url(folder / "file.txt"), 0));
  EXPECT_TRUE(fs::exists(folder / "file.txt"));
  EXPECT_FALSE(files->removeFolder(*url(folder / "missing", IUrlBase::kFolder), 0));
  // The root is refused, also when it is spelled "/tmp/..", which a plain comparison with "/"
  // would miss. These calls name the real root of the machine, so never add kRecursive to them.
  EXPECT_FALSE(files->removeFolder(*url("/", IUrlBase::kFolder), 0));
  EXPECT_FALSE(files->removeFolder(*url("/tmp/..", IUrlBase::kFolder), 0));
}

TEST_F(FileSystemTest, RenameGivesANewNameInTheSameFolder) {
  writeFile(folder / "tempfile", "new settings");
  // The new name is a bare string and not a Url, so the entry stays in its folder.
  EXPECT_TRUE(files->renameFile(*url(folder / "tempfile"), text("App.settings").get(), 0));
  EXPECT_EQ(readFile(folder / "App.settings"), "new settings");
  EXPECT_FALSE(fs::exists(folder / "tempfile"));

  fs::create_directory(folder / "sub");
  EXPECT_TRUE(files->renameFile(*url(folder / "sub", IUrlBase::kFolder), text("renamed").get(), 0));
  EXPECT_TRUE(fs::is_directory(folder / "renamed"));
}

TEST_F(FileSystemTest, RenameRefusesTakenNamesAndNamesThatLeaveTheFolder) {
  writeFile(folder / "a.txt", "a");
  writeFile(folder / "b.txt", "b");
  // A new name must be a single path element that is still free. "b.txt" is taken, the empty name
  // and the dots name no new entry, and a slash would lead to another folder. Each round uses
  // a.txt again, so a rename that wrongly succeeded would also upset the rounds after it.
  for (const char* name : {"b.txt", "", ".", "..", "../a.txt", "sub/a.txt", "/tmp/a.txt"}) {
    EXPECT_FALSE(files->renameFile(*url(folder / "a.txt"), text(name).get(), 0)) << name;
  }
  EXPECT_FALSE(files->renameFile(*url(folder / "a.txt"), nullptr, 0));
  EXPECT_FALSE(files->renameFile(*url(folder / "missing.txt"), text("c.txt").get(), 0));
  EXPECT_EQ(readFile(folder / "a.txt"), "a");
  EXPECT_EQ(readFile(folder / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(folder / "c.txt"));
}

TEST_F(FileSystemTest, MoveAndCopyTakeTheFullDestination) {
  writeFile(folder / "a.txt", "A");
  writeFile(folder / "tree/x/y.txt", "Y");

  EXPECT_TRUE(files->copyFile(*url(folder / "copy.txt"), *url(folder / "a.txt"), 0, nullptr));
  EXPECT_EQ(readFile(folder / "copy.txt"), "A");
  EXPECT_EQ(readFile(folder / "a.txt"), "A");

  // The 2 is the folder type. The whole tree is copied, down to a file in a subfolder, and tree2
  // need not exist beforehand.
  EXPECT_TRUE(files->copyFile(*url(folder / "tree2", 2), *url(folder / "tree", 2), 0, nullptr));
  EXPECT_EQ(readFile(folder / "tree2/x/y.txt"), "Y");
  EXPECT_EQ(readFile(folder / "tree/x/y.txt"), "Y");

  // The moves come after the copies because they take their sources away.
  EXPECT_TRUE(files->moveFile(*url(folder / "moved.txt"), *url(folder / "a.txt"), 0, nullptr));
  EXPECT_EQ(readFile(folder / "moved.txt"), "A");
  EXPECT_FALSE(fs::exists(folder / "a.txt"));

  EXPECT_TRUE(files->moveFile(*url(folder / "tree3", 2), *url(folder / "tree", 2), 0, nullptr));
  EXPECT_EQ(readFile(folder / "tree3/x/y.txt"), "Y");
  EXPECT_FALSE(fs::exists(folder / "tree"));
}

TEST_F(FileSystemTest, MoveAndCopyNeverOverwriteNorGoIntoThemselves) {
  writeFile(folder / "a.txt", "A");
  writeFile(folder / "b.txt", "B");
  writeFile(folder / "tree/x.txt", "X");

  // A taken destination makes both calls fail, and neither file may have changed afterwards.
  EXPECT_FALSE(files->moveFile(*url(folder / "b.txt"), *url(folder / "a.txt"), 0, nullptr));
  EXPECT_FALSE(files->copyFile(*url(folder / "b.txt"), *url(folder / "a.txt"), 0, nullptr));
  EXPECT_EQ(readFile(folder / "a.txt"), "A");
  EXPECT_EQ(readFile(folder / "b.txt"), "B");

  // The destination lies inside the source: a copy could meet its own output, and a move would put
  // the folder below itself. The refusal must come before anything is created, so "inner" must not
  // exist afterwards.
  EXPECT_FALSE(files->copyFile(*url(folder / "tree/inner", 2), *url(folder / "tree", 2), 0, nullptr));
  EXPECT_FALSE(files->moveFile(*url(folder / "tree/inner", 2), *url(folder / "tree", 2), 0, nullptr));
  EXPECT_FALSE(fs::exists(folder / "tree/inner"));
  EXPECT_EQ(readFile(folder / "tree/x.txt"), "X");

  EXPECT_FALSE(files->moveFile(*url(folder / "c.txt"), *url(folder / "missing.txt"), 0, nullptr));
  EXPECT_FALSE(files->copyFile(*url(folder / "c.txt"), *url(folder / "missing.txt"), 0, nullptr));
}

TEST_F(FileSystemTest, IteratorListsEntriesSortedAsClonesOfTheFolderUrl) {
  // The files are made in the order b, a, so the expected lists show sorting and not the order of
  // creation.
  writeFile(folder / "b.txt", "b");
  writeFile(folder / "a.txt", "a");
  fs::create_directory(folder / "c-folder");

  struct Case {
    int mode;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {QEL::FileIteratorMode::kAll, {"a.txt:1", "b.txt:1", "c-folder:2"}},
      {QEL::FileIteratorMode::kFiles, {"a.txt:1", "b.txt:1"}},
      {QEL::FileIteratorMode::kFolders, {"c-folder:2"}},
  };
  // Counts the clones made from root that are still alive. It must be back at zero after each
  // mode, which is why the iterator lives in an inner block.
  int liveClones = 0;
  Held<PathUrl> root(PathUrl::create(folder.path(), IUrlBase::kFolder, {}, &liveClones));
  for (const Case& c : cases) {
    std::vector<std::string> listed;
    {
      Held<QEL::IFileIterator> iterator(files->newIterator(*root, c.mode));
      ASSERT_NE(iterator.get(), nullptr);
      // The iterator owns the entries it hands out: the loop releases none of them, and still no
      // clone is left at the end.
      while (const IUrlBase* entry = iterator->nextUrl()) {
        // The cast holds because entries are clones of root, which is itself a PathUrl.
        const auto* path = static_cast<const PathUrl*>(entry);
        listed.push_back(fs::path(path->path()).filename().string() + ":" + std::to_string(entry->getType()));
        EXPECT_EQ(path->path(), folder / fs::path(path->path()).filename().string());
      }
      // Asking again after the end keeps giving null.
      EXPECT_EQ(iterator->nextUrl(), nullptr);
    }
    EXPECT_EQ(listed, c.expected) << "mode " << c.mode;
    EXPECT_EQ(liveClones, 0) << "every entry and the iterator's own clone are released";
  }
}

TEST_F(FileSystemTest, IteratorIsMissingForWhatCannotBeListed) {
  writeFile(folder / "file.txt", "x");
  PathUrl::Options remote;
  remote.native = false;
  EXPECT_EQ(files->newIterator(*url(folder / "missing", 2), 3), nullptr);
  EXPECT_EQ(files->newIterator(*url(folder / "file.txt"), 3), nullptr);
  // The memory file system's root (an empty Url), which this system does not have.
  EXPECT_EQ(files->newIterator(*Held<PathUrl>(PathUrl::create("", 2, remote)), 3), nullptr);

  // A folder with nothing to list still gets an iterator, which ends at once; null is kept for
  // locations that cannot be listed. Here the folder holds a file, but only folders are asked for.
  Held<QEL::IFileIterator> empty(files->newIterator(*url(folder.path(), 2), QEL::FileIteratorMode::kFolders));
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_EQ(empty->nextUrl(), nullptr);
}

TEST_F(FileSystemTest, CaseSwitchOnlyChangesWhatIsReported) {
  EXPECT_FALSE(files->hasCaseInsensitiveNames());
  files->setCaseInsensitiveNames(true);
  EXPECT_TRUE(files->hasCaseInsensitiveNames());
  writeFile(folder / "a.txt", "x");
  // The switch is on, yet the lookup still goes by the exact name, as the disk does.
  EXPECT_FALSE(files->fileExists(*url(folder / "A.TXT")));
  // The switch belongs to the service and not to this fixture, so it is put back for the tests
  // that follow.
  files->setCaseInsensitiveNames(false);
  EXPECT_FALSE(files->hasCaseInsensitiveNames());
}

TEST_F(FileSystemTest, ServicesAnswerTheirInterfaces) {
  void* answered = nullptr;
  EXPECT_EQ(files->queryInterface(QEL::IFileSystem::iid, &answered), QEL::kResultOk);
  EXPECT_EQ(answered, files);
  EXPECT_EQ(QELGetFileManager()->queryInterface(QEL::IFileManager::iid, &answered), QEL::kResultOk);
  EXPECT_EQ(QELGetFileUtilities()->queryInterface(QEL::IFileUtilities::iid, &answered), QEL::kResultOk);
  // The pointer still holds the answer of the query before, so the null expected next proves that
  // a refused query clears it.
  EXPECT_EQ(files->queryInterface(QEL::IFileManager::iid, &answered), QEL::kNoInterface);
  EXPECT_EQ(answered, nullptr);
}

TEST(FileManager, DisplayStringIsTheNativePathOrItsLastName) {
  PathUrl::Options resource;
  resource.native = false;
  struct Case {
    Held<PathUrl> location;
    int mode;
    const char* expected;
  };
  // Mode 0 shows the whole path and mode 1 its last name. None of these files has to exist, since
  // only the text of the Url is used. A Url that is not native shows its path as it stands, and an
  // empty one gives an empty string, not null.
  Case cases[] = {
      {url("/home/u/Snapshots/a b.png"), 0, "/home/u/Snapshots/a b.png"},
      {url("/home/u/Snapshots/a b.png"), 1, "a b.png"},
      {url("/home/u/Snapshots", 2), 1, "Snapshots"},
      {Held<PathUrl>(PathUrl::create("skins/default.xml", 1, resource)), 0, "skins/default.xml"},
      {url(""), 0, ""},
  };
  for (Case& c : cases) {
    QEL::IStringObject* shown = QELGetFileManager()->createDisplayString(*c.location, c.mode);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(testfakes::utf8Of(shown), c.expected) << c.location->path() << " mode " << c.mode;
    shown->release();
  }
}

TEST_F(FileSystemTest, MakeUniqueFindsTheFirstFreeSuffix) {
  QEL::IFileUtilities* utilities = QELGetFileUtilities();
  // With the plain name and number 2 both taken, the search has to go on to "shot 3.png".
  writeFile(folder / "shot.png", "x");
  writeFile(folder / "shot 2.png", "x");
  writeFile(folder / ".profile", "x");

  struct Case {
    std::string name;
    bool force;
    std::string expected;
  };
  // Numbers begin at 2 and go before the last extension, so "archive.tar.gz" becomes "archive.tar
  // 2.gz". A leading dot starts no extension, hence ".profile 2". With force set, even a free name
  // gets a number.
  const Case cases[] = {
      {"free.png", false, "free.png"},  // unchanged
      {"free.png", true, "free 2.png"},
      {"shot.png", false, "shot 3.png"},
      {".profile", false, ".profile 2"},
      {"archive.tar.gz", true, "archive.tar 2.gz"},
  };
  for (const Case& c : cases) {
    Held<PathUrl> location = url(folder / c.name);
    EXPECT_TRUE(utilities->makeUnique(*files, *location, c.force)) << c.name;
    EXPECT_EQ(location->path(), folder / c.expected) << c.name;
    // A name that may stay must leave the Url untouched, not set it to the same value again; a new
    // name is set in one change.
    EXPECT_EQ(location->changes(), c.expected == c.name ? 0 : 1) << c.name;
  }
  PathUrl::Options remote;
  remote.native = false;
  Held<PathUrl> resource(PathUrl::create("x.png", 1, remote));
  // A Url that is not native is refused even with force, and keeps its path.
  EXPECT_FALSE(utilities->makeUnique(*files, *resource, true));
  EXPECT_EQ(resource->path(), "x.png");
}

TEST(FileUtilities, LegalFileNameReplacesWhatNoFileNameHolds) {
  // Each forbidden character becomes one underscore, so ">?" turns into two. Dots and spaces are
  // cut from the end only: "trailing. . " loses four characters, "." and ".." lose everything, and
  // ".hidden" keeps its dot. Callers must therefore be ready for an empty name.
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Gearbay", "Gearbay"},
      {"Acme: Amp/Cab <v2>?", "Acme_ Amp_Cab _v2__"},
      {"back\\slash|pipe*star\"quote", "back_slash_pipe_star_quote"},
      {"trailing. . ", "trailing"},
      {"..", ""},
      {".", ""},
      {".hidden", ".hidden"},
      {"Größe", "Größe"},
      {"", ""},
  };
  for (const auto& c : cases) {
    QEL::IStringObject* legal = QELGetFileUtilities()->createLegalFileName(text(c.name).get());
    ASSERT_NE(legal, nullptr);
    EXPECT_EQ(testfakes::utf8Of(legal), c.expected) << c.name;
    legal->release();
  }
  // Null gives an empty string object and not null, so the result can be used and released like
  // any other.
  QEL::IStringObject* none = QELGetFileUtilities()->createLegalFileName(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(testfakes::utf8Of(none), "");
  none->release();
}

}  // namespace
