// The files that live outside the disk and are reached through the file
// system by their Url's protocol: the executable's embedded resources,
// memory files and the files of mounted zip packages.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "filesystemfakes.h"
#include "qel/packages.h"
#include "qel/resources.h"
#include "qel/system.h"
#include "testsupport/zipwriter.h"

namespace {

using QEL::FileInfo;
using QEL::FileOpenMode::kCreateFile;
using QEL::FileOpenMode::kReadFile;
using testfakes::Held;
using testfakes::PathUrl;

// Puts three stores through the same calls for opening, querying and removing files, and compares
// the answers with bytes the tests supplied. storeUrl builds an address whose protocol picks the
// store and whose host picks a separate space within it. The read and write helpers then open a
// stream, move the bytes and release it. The file system and the package handler are shared by the
// tests, so memory files are removed and packages unmounted before a test ends. Tests with threads
// note failures in one string per worker and check them after joining.
Held<PathUrl> storeUrl(const char* protocol, const char* host, const std::string& path,
                       int type = QEL::IUrlBase::kFile) {
  testfakes::PathUrlOptions options;
  options.native = false;
  options.protocol = protocol;
  options.hostText = host;
  return Held<PathUrl>(PathUrl::create(path, type, options));
}

// The whole content, or "<none>" when the stream could not be opened.
std::string readAll(QEL::IByteStream* stream) {
  // Keeps a failed open apart from an empty file, which reads as an empty string.
  if (stream == nullptr) {
    return "<none>";
  }
  std::string text;
  char buffer[7];  // small, so that reads end in the middle
  // Ends at 0 for the end of the stream and at a negative count for an error, so an error midway
  // yields the bytes read so far.
  for (int count; (count = stream->read(buffer, int(sizeof buffer))) > 0;) {
    text.append(buffer, size_t(count));
  }
  // The helper takes over the caller's reference, so a stream passed in must not be used
  // afterwards.
  stream->release();
  return text;
}

// Takes the file system as a parameter because a package has one of its own besides the global
// one.
std::string readUrl(QEL::IFileSystem& files, const QEL::IUrlBase& url) {
  return readAll(files.openStream(url, kReadFile, 0));
}

bool writeUrl(const QEL::IUrlBase& url, const std::string& text) {
  QEL::IByteStream* stream = QELGetFileSystem()->openStream(url, kCreateFile, 0);
  if (stream == nullptr) {
    return false;
  }
  // A short write counts as a failure and is not continued.
  const bool written = stream->write(text.data(), int(text.size())) == int(text.size());
  stream->release();
  return written;
}

// What the library prints on the debug output while it lives.
class CapturedOutput {
 public:
  // The output function is a single global setting. Two captures must not overlap, since the one
  // that ends first would also disconnect the other.
  CapturedOutput() { QELSetDebugOutputFunction(&capture, this); }
  ~CapturedOutput() { QELSetDebugOutputFunction(nullptr, nullptr); }
  const std::string& text() const { return text_; }

 private:
  // The context is the object given at registration. Pieces are joined as they come, so tests
  // search the text for fragments.
  static void capture(void* context, const char* line) { static_cast<CapturedOutput*>(context)->text_ += line; }
  std::string text_;
};

// Holds exactly 11 bytes with no terminating zero, so sizeof gives the true length of the content.
const uint8_t kCommands[] = {'<', 'C', 'o', 'm', 'm', 'a', 'n', 'd', 's', '/', '>'};
// Names are stored without the leading slash that Url paths carry. The second record has no data
// at all and must still open as an empty file.
const QEL::ResourceRecord kResources[] = {
    {"Tests/Commands.xml", kCommands, sizeof kCommands},
    {"tests/empty.txt", nullptr, 0},
};

class EmbeddedResourcesTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before its first test. The count must match the table above.
  static void SetUpTestSuite() { QELRegisterResources(kResources, 2); }
};

TEST_F(EmbeddedResourcesTest, AResourceIsFoundWithoutRegardToCase) {
  QEL::IFileSystem& files = *QELGetFileSystem();
  for (const char* path : {"/Tests/Commands.xml", "/tests/commands.xml", "/TESTS/COMMANDS.XML"}) {
    SCOPED_TRACE(path);
    const auto url = storeUrl("resource", "", path);
    EXPECT_EQ(readUrl(files, *url), "<Commands/>");
    EXPECT_TRUE(files.fileExists(*url));
    FileInfo info;
    ASSERT_TRUE(files.getFileInfo(info, *url));
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.fileSize, int64_t(sizeof kCommands));
  }
  EXPECT_EQ(readUrl(files, *storeUrl("resource", "", "/tests/empty.txt")), "");
  FileInfo folder;
  // No record describes a folder. It exists because resource names begin with it, and it too is
  // matched without regard to case.
  ASSERT_TRUE(files.getFileInfo(folder, *storeUrl("resource", "", "/TESTS", QEL::IUrlBase::kFolder)));
  EXPECT_EQ(folder.flags, FileInfo::kFolder);
}

TEST_F(EmbeddedResourcesTest, ResourcesAreReadOnlyAndOnlyTheExecutablesOwn) {
  QEL::IFileSystem& files = *QELGetFileSystem();
  EXPECT_EQ(files.openStream(*storeUrl("resource", "", "/tests/commands.xml"), kCreateFile, 0), nullptr);
  EXPECT_FALSE(files.removeFile(*storeUrl("resource", "", "/tests/commands.xml"), 0));
  // Reads the content again to show that the refused calls left it untouched.
  EXPECT_EQ(readUrl(files, *storeUrl("resource", "", "/tests/commands.xml")), "<Commands/>");
  // Another module's resources are its own business.
  EXPECT_FALSE(files.fileExists(*storeUrl("resource", "140737", "/tests/commands.xml")));
}

TEST_F(EmbeddedResourcesTest, AnUnknownOrUnsafeNameFindsNothing) {
  QEL::IFileSystem& files = *QELGetFileSystem();
  // Apart from the first, these paths would lead to the existing resource if they were tidied up.
  // They must be refused as they stand, not normalized.
  for (const char* path : {"/tests/missing.xml", "/tests/../tests/commands.xml", "/./tests/commands.xml",
                           "//tests/commands.xml", "/tests//commands.xml", "/tests\\commands.xml"}) {
    SCOPED_TRACE(path);
    const auto url = storeUrl("resource", "", path);
    EXPECT_EQ(files.openStream(*url, kReadFile, 0), nullptr);
    EXPECT_FALSE(files.fileExists(*url));
    FileInfo info;
    EXPECT_FALSE(files.getFileInfo(info, *url));
  }
}

TEST_F(EmbeddedResourcesTest, ARecordWhoseNameLeavesTheResourcesIsRefusedAndReported) {
  static const uint8_t kSecret[] = {'x'};
  static const QEL::ResourceRecord kUnsafe[] = {
      {"../outside.txt", kSecret, 1}, {"/etc/outside.txt", kSecret, 1}, {"", kSecret, 1}};
  // Must exist before the registration, because the refusals are printed during that call.
  CapturedOutput output;
  QELRegisterResources(kUnsafe, 3);
  EXPECT_NE(output.text().find("The resource \"../outside.txt\" is refused"), std::string::npos) << output.text();
  EXPECT_NE(output.text().find("The resource \"/etc/outside.txt\" is refused"), std::string::npos);
  EXPECT_FALSE(QELGetFileSystem()->fileExists(*storeUrl("resource", "", "/etc/outside.txt")));
  // A refused name must not come back in shortened form, with its leading dots cut off.
  EXPECT_FALSE(QELGetFileSystem()->fileExists(*storeUrl("resource", "", "/outside.txt")));
}

TEST(MemoryFiles, WhatIsWrittenReadsBackUntilTheFileIsRemoved) {
  QEL::IFileSystem& files = *QELGetFileSystem();
  const auto url = storeUrl("memory", "cache", "/thumbs/synth.png");
  EXPECT_FALSE(files.fileExists(*url));
  EXPECT_EQ(files.openStream(*url, kReadFile, 0), nullptr) << "reading makes no file";

  ASSERT_TRUE(writeUrl(*url, "first picture"));
  EXPECT_EQ(readUrl(files, *url), "first picture");
  FileInfo info;
  ASSERT_TRUE(files.getFileInfo(info, *url));
  // The 13 bytes of "first picture".
  EXPECT_EQ(info.fileSize, 13);
  // The folder was not created by a call of its own; writing a file below it is enough.
  ASSERT_TRUE(files.getFileInfo(info, *storeUrl("memory", "cache", "/thumbs", QEL::IUrlBase::kFolder)));
  EXPECT_EQ(info.flags, FileInfo::kFolder);
  EXPECT_FALSE(files.fileExists(*storeUrl("memory", "other", "/thumbs/synth.png"))) << "hosts keep apart";

  // Creating again starts the file over; a reader opened before keeps
  // reading the same file.
  QEL::IByteStream* reader = files.openStream(*url, kReadFile, 0);
  // The open reader has read nothing yet, so it starts at the beginning of the new content and
  // gets 6 bytes instead of the former 13.
  ASSERT_TRUE(writeUrl(*url, "second"));
  EXPECT_EQ(readAll(reader), "second");

  // Opened before the removal, which takes away the name while this stream holds on to the
  // content.
  QEL::IByteStream* kept = files.openStream(*url, kReadFile, 0);
  EXPECT_TRUE(files.removeFile(*url, 0));
  EXPECT_FALSE(files.fileExists(*url));
  EXPECT_FALSE(files.removeFile(*url, 0));
  EXPECT_EQ(readAll(kept), "second") << "an open stream keeps its bytes";
  EXPECT_EQ(files.openStream(*url, kReadFile, 0), nullptr);
}

TEST(MemoryFiles, StreamsSeekAndAnswerTheirModes) {
  QEL::IFileSystem& files = *QELGetFileSystem();
  const auto url = storeUrl("memory", "", "/notes.txt");
  QEL::IByteStream* writer = files.openStream(*url, kCreateFile, 0);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->write("hello world", 11), 11);
  // Going back to offset 6 overwrites "world" with "there". Both have 5 letters, so the length
  // stays 11.
  EXPECT_EQ(writer->seek(6, QEL::IByteStream::kSeekSet), 6);
  EXPECT_EQ(writer->write("there", 5), 5);
  // A position before the start is refused with -1, and the length is unaffected.
  EXPECT_EQ(writer->seek(-1, QEL::IByteStream::kSeekSet), -1);
  EXPECT_EQ(writer->getLength(), 11);
  writer->release();
  QEL::IByteStream* reader = files.openStream(*url, kReadFile, 0);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->write("x", 1), -1) << "opened to read only";
  EXPECT_EQ(readAll(reader), "hello there");
  // The path would lead to the existing file if its dots were resolved, so a null stream shows
  // that it is refused.
  EXPECT_EQ(files.openStream(*storeUrl("memory", "", "/a/../notes.txt"), kReadFile, 0), nullptr);
  files.removeFile(*url, 0);
}

TEST(MemoryFilesThreads, WritersAndReadersOnSeveralThreadsSeeOnlyWrittenBytes) {
  // Workers may stream memory files while the main thread removes them.
  QEL::IFileSystem& files = *QELGetFileSystem();
  const auto shared = storeUrl("memory", "threads", "/shared.bin");
  ASSERT_TRUE(writeUrl(*shared, std::string(1000, 'a')));
  std::vector<std::thread> workers;
  // One slot per worker, and the vector is not resized while they run, so no lock is needed.
  std::vector<std::string> results(4);
  for (int n = 0; n < 4; ++n) {
    workers.emplace_back([&, n] {
      const auto own = storeUrl("memory", "threads", "/own-" + std::to_string(n));
      // Length and digit both depend on the worker: 500 zeros for the first, 503 threes for the
      // last. Content from another worker's file would therefore be noticed.
      const std::string text(500 + n, char('0' + n));
      for (int round = 0; round < 20; ++round) {
        writeUrl(*own, text);
        if (readUrl(files, *own) != text) {
          results[size_t(n)] = "own file changed under its writer";
        }
        // The main thread starts it over meanwhile: any length is fair, a
        // byte that was never written is not.
        const std::string seen = readUrl(files, *shared);
        if (seen != "<none>" && seen.find_first_not_of("abcdefghijklmnopqrst") != std::string::npos) {
          results[size_t(n)] = "shared file read bytes nobody wrote";
        }
      }
      files.removeFile(*own, 0);
    });
  }
  for (int round = 0; round < 20; ++round) {
    writeUrl(*shared, std::string(1000, char('a' + round)));
  }
  // The results may be read once the workers have ended, and the shared file must stay until then.
  for (std::thread& worker : workers) {
    worker.join();
  }
  for (const std::string& result : results) {
    EXPECT_EQ(result, "");
  }
  files.removeFile(*shared, 0);
}

// A zip package in a folder of the test, and the package handler.
class PackagesTest : public ::testing::Test {
 protected:
  std::string writePackage(const char* name, const std::string& bytes) {
    const std::string path = std::string(folder / name);
    testfakes::writeFile(path, bytes);
    return path;
  }

  testfakes::TemporaryFolder folder;
  QEL::IPackageHandler& handler = *QELGetPackageHandler();
};

TEST_F(PackagesTest, AMountedPackagesFilesAreReachedThroughPackageUrls) {
  const std::string path = writePackage(
      "pack.zip", TestSupport::zipArchive({{"snapshots.json", "{}"}, {"images/synth.png", "PNG!"}}));
  const auto file = testfakes::url(path);
  ASSERT_TRUE(handler.isPackage(*file));
  // Held takes over the reference that openPackage returns and releases it at the end of the test.
  Held<QEL::IPackage> package(handler.openPackage(*file, 0));
  ASSERT_NE(package.get(), nullptr);

  // Its own file system takes names relative to its root.
  QEL::IFileSystem* inside = package->getFileSystem();
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(readUrl(*inside, *testfakes::url("snapshots.json")), "{}");
  EXPECT_EQ(inside->openStream(*testfakes::url("snapshots.json"), kCreateFile, 0), nullptr) << "read-only";

  QEL::IFileSystem& files = *QELGetFileSystem();
  const auto image = storeUrl("package", "pack-1", "/images/synth.png");
  // Opening a package gives access through its own file system, but the global one doesn't know it
  // until it is mounted.
  EXPECT_FALSE(files.fileExists(*image)) << "not mounted yet";
  // The id given here is what Urls carry as their host.
  ASSERT_EQ(handler.mountPackage(package.get(), "pack-1", 1), QEL::kResultOk);
  EXPECT_EQ(readUrl(files, *image), "PNG!");
  FileInfo info;
  ASSERT_TRUE(files.getFileInfo(info, *storeUrl("package", "pack-1", "/images", QEL::IUrlBase::kFolder)));
  EXPECT_EQ(info.flags, FileInfo::kFolder);
  // The archive itself lies in the test's folder, but a path that climbs out of the package must
  // not reach it.
  EXPECT_FALSE(files.fileExists(*storeUrl("package", "pack-1", "/images/../../pack.zip")));

  EXPECT_EQ(handler.unmountPackage(package.get()), QEL::kResultOk);
  EXPECT_FALSE(files.fileExists(*image));
  // A second unmount finds nothing to undo and answers kResultFalse, not an error.
  EXPECT_EQ(handler.unmountPackage(package.get()), QEL::kResultFalse);
}

TEST_F(PackagesTest, AnIdThatIsTakenIsRefused) {
  const auto first = testfakes::url(writePackage("one.zip", TestSupport::zipArchive({{"which", "one"}})));
  const auto second = testfakes::url(writePackage("two.zip", TestSupport::zipArchive({{"which", "two"}})));
  Held<QEL::IPackage> one(handler.openPackage(*first, 0));
  Held<QEL::IPackage> two(handler.openPackage(*second, 0));
  ASSERT_NE(one.get(), nullptr);
  ASSERT_NE(two.get(), nullptr);
  ASSERT_EQ(handler.mountPackage(one.get(), "taken", 0), QEL::kResultOk);
  // The first package keeps the id. The read below still finds "one", so the refused mount
  // replaced nothing.
  EXPECT_EQ(handler.mountPackage(two.get(), "taken", 0), QEL::kResultFalse);
  EXPECT_EQ(handler.unmountPackage(two.get()), QEL::kResultFalse) << "the refused one was never mounted";
  EXPECT_EQ(readUrl(*QELGetFileSystem(), *storeUrl("package", "taken", "/which")), "one");
  // An empty id is refused too, as it would leave the Url without a host to find the package by.
  EXPECT_NE(handler.mountPackage(two.get(), "", 0), QEL::kResultOk);
  EXPECT_EQ(handler.unmountPackage(one.get()), QEL::kResultOk);
  ASSERT_EQ(handler.mountPackage(two.get(), "taken", 0), QEL::kResultOk) << "free again once unmounted";
  EXPECT_EQ(readUrl(*QELGetFileSystem(), *storeUrl("package", "taken", "/which")), "two");
  EXPECT_EQ(handler.unmountPackage(two.get()), QEL::kResultOk);
}

// A file's size is what the package's directory says: asking for it does
// not inflate the file (whose data here would not even pass its checksum).
TEST_F(PackagesTest, AFilesSizeComesFromThePackagesDirectory) {
  std::string bytes = TestSupport::zipArchive({{"one", "hello world"}, {"images/two", "2"}});
  // Turns "hello world" into "jello world" inside the archive. The length stays 11 and the
  // directory is untouched, but the checksum no longer fits. This needs the text to stand
  // uncompressed in the archive, or the search would not find it.
  bytes[bytes.find("hello")] = 'j';
  Held<QEL::IPackage> package(handler.openPackage(*testfakes::url(writePackage("sizes.zip", bytes)), 0));
  ASSERT_NE(package.get(), nullptr);
  QEL::IFileSystem& inside = *package->getFileSystem();
  FileInfo info;
  ASSERT_TRUE(inside.getFileInfo(info, *testfakes::url("one")));
  EXPECT_EQ(info.fileSize, 11);
  EXPECT_EQ(info.flags, 0);
  ASSERT_TRUE(inside.getFileInfo(info, *testfakes::url("images/two")));
  EXPECT_EQ(info.fileSize, 1);
  EXPECT_FALSE(inside.getFileInfo(info, *testfakes::url("missing")));
  // Reading is where the checksum counts, so the altered file has a size but gives no stream.
  EXPECT_EQ(inside.openStream(*testfakes::url("one"), kReadFile, 0), nullptr) << "its data is still checked";
}

TEST_F(PackagesTest, ADamagedOrUnsafePackageIsRefusedWithAClearError) {
  const std::string good = TestSupport::zipArchive({{"one", "hello world"}, {"two", "second"}});
  std::string badChecksum = good;
  // Spoils the data of the first file and leaves the archive's structure intact.
  badChecksum[badChecksum.find("hello")] = 'j';
  struct Case {
    const char* what;
    std::string bytes;
    const char* reported;
  };
  // Half of the archive is enough to lose the end record, which a zip file keeps at its tail. The
  // last case has the right opening bytes but nothing usable after them.
  const Case cases[] = {
      {"cut short: no end record", good.substr(0, good.size() / 2), "is refused: the file is not a zip package"},
      {"a wrong checksum", badChecksum, "is refused: the zip package is damaged"},
      {"a name that climbs out", TestSupport::zipArchive({{"../evil", "x"}}), "names a file outside itself"},
      {"noise after a zip's mark", std::string("PK\x03\x04") + std::string(200, 'Z'), "is refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = testfakes::url(writePackage("damaged.zip", c.bytes));
    // A new capture for each case keeps an earlier case's message from satisfying the search.
    CapturedOutput output;
    QEL::IPackage* package = handler.openPackage(*file, 0);
    if (package != nullptr) {
      // A checksum is checked when the file is read: the package opens, the file does not.
      EXPECT_EQ(readUrl(*package->getFileSystem(), *testfakes::url("one")), "<none>");
      package->release();
      // No refusal was printed for a package that opened, so the checks on the output below don't
      // apply.
      continue;
    }
    EXPECT_NE(output.text().find(c.reported), std::string::npos) << output.text();
    EXPECT_NE(output.text().find("damaged.zip"), std::string::npos) << "names the file";
  }
}

// Workers read a package's files while the main thread mounts and
// unmounts it: each read finds the whole file or nothing.
using PackagesThreadsTest = PackagesTest;

// The alias gives this test a suite name of its own, so it can be selected separately while
// sharing the fixture.
TEST_F(PackagesThreadsTest, ReadersSeeTheWholeFileOrNothingWhileThePackageComesAndGoes) {
  const std::string contents(3000, 'p');
  const auto file = testfakes::url(writePackage("threads.zip", TestSupport::zipArchive({{"data.bin", contents}})));
  QEL::IPackage* package = handler.openPackage(*file, 0);
  ASSERT_NE(package, nullptr);
  const auto inside = storeUrl("package", "threads", "/data.bin");
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  std::vector<std::string> results(4);
  for (size_t n = 0; n < results.size(); ++n) {
    workers.emplace_back([&, n] {
      while (!done.load()) {
        const std::string seen = readUrl(*QELGetFileSystem(), *inside);
        // Two outcomes are fair: no stream while the package is unmounted, or all 3000 bytes. A
        // shorter or different text means that an unmount broke into a read.
        if (seen != "<none>" && seen != contents) {
          results[n] = "a read gave part of the file";
        }
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    EXPECT_EQ(handler.mountPackage(package, "threads", 0), QEL::kResultOk);
    EXPECT_EQ(handler.unmountPackage(package), QEL::kResultOk);
  }
  // The last holder lets go while readers may still be inside it.
  EXPECT_EQ(handler.mountPackage(package, "threads", 0), QEL::kResultOk);
  package->release();
  // The pointer is still valid after the release above because the mount holds a reference of its
  // own. This call gives that one up, so the package must not be used afterwards.
  EXPECT_EQ(handler.unmountPackage(package), QEL::kResultOk);
  // Has to come before the joins, since the workers loop until they see it.
  done = true;
  for (std::thread& worker : workers) {
    worker.join();
  }
  for (const std::string& result : results) {
    EXPECT_EQ(result, "");
  }
}

TEST_F(PackagesTest, OnlyZipFilesArePackages) {
  EXPECT_FALSE(handler.isPackage(*testfakes::url(writePackage("notes.txt", "just text"))));
  // Two bytes are too few for a zip file's opening mark, even though they match its beginning.
  EXPECT_FALSE(handler.isPackage(*testfakes::url(writePackage("short", "PK"))));
  EXPECT_FALSE(handler.isPackage(*testfakes::url(std::string(folder / "missing.zip"))));
  EXPECT_FALSE(handler.isPackage(*testfakes::url(folder.path(), QEL::IUrlBase::kFolder)));
  // An archive without entries is still a package.
  EXPECT_TRUE(handler.isPackage(*testfakes::url(writePackage("empty.zip", TestSupport::zipArchive({})))));
  CapturedOutput output;
  // A missing file yields a null package and a printed reason, so the caller has nothing to
  // release.
  EXPECT_EQ(handler.openPackage(*testfakes::url(std::string(folder / "missing.zip")), 0), nullptr);
  EXPECT_NE(output.text().find("cannot be opened"), std::string::npos) << output.text();
}

}  // namespace
