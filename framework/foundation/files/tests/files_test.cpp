// File, FileDescriptor and File::findFiles against a real temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tests/containerfakes.h"
#include "foundation/storage/attributes.h"
#include "foundation/files/file.h"
#include "foundation/files/filedescriptor.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/urls/urlfiletype.h"
#include "foundation/urls/urliterator.h"
#include "foundation/text/variant.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using ContainerTesting::FakeMessage;
using ContainerTesting::intValue;
using ContainerTesting::objectValue;
using ContainerTesting::textValue;
using UrlTesting::TemporaryFolder;
using UrlTesting::textOf;
using UrlTesting::utf8;

// Checks what a descriptor reports about a file, what script calls do to files on disk, and what a
// folder search returns. The descriptor tests work in memory, while the others use a temporary
// folder created for each test. Script tests go through invokeMethod and the path property, then
// compare two things that have to agree: the entries on disk and the path held by the File object.
// Search results are read through an iterator whose list is made when the search runs.
constexpr int kFile = IUrlBase::kFile;
constexpr int kFolder = IUrlBase::kFolder;

// ---------------------------------------------------------------------------
// FileDescriptor

SharedPtr<FileDescriptor> describe(const char* name, const char* title = "") {
  // The default title is empty, which the descriptor treats like no title at all, so tests can
  // leave it out to reach the fallback to the file name.
  auto descriptor = SharedPtr<FileDescriptor>::adopt(new FileDescriptor);
  descriptor->setFileName(utf8(name));
  descriptor->setTitle(utf8(title));
  return descriptor;
}

TEST(FileDescriptor, NewDescriptorKnowsNothing) {
  auto descriptor = SharedPtr<FileDescriptor>::adopt(new FileDescriptor);
  IFileDescriptor* file = nullptr;
  ASSERT_EQ(queryInterfaceOf(descriptor->asUnknown(), &file), kResultOk);
  // The outputs start with recognisable values, so the checks can tell an untouched output from an
  // overwritten one. The size keeps its 7 after the failed call, while the time is replaced by the
  // default date.
  int64_t size = 7;
  DateTime time;
  time.year = 2024;
  FileType type(nullptr, "keep", nullptr);
  String text;
  Attributes meta;
  EXPECT_FALSE(file->getFileSize(size));
  EXPECT_EQ(size, 7);
  EXPECT_FALSE(file->getFileTime(time));
  EXPECT_EQ(time.year, 1900);  // copied all the same
  EXPECT_FALSE(file->getFileType(type));
  EXPECT_FALSE(file->getMetaInfo(meta));
  EXPECT_FALSE(file->getTitle(text));
  // An empty name still counts as an answer here, whereas the title call above reports failure
  // when it has nothing to give.
  EXPECT_TRUE(file->getFileName(text));
  EXPECT_TRUE(text.isEmpty());
  file->release();
}

TEST(FileDescriptor, TitleFallsBackToTheNameWithoutExtension) {
  // Only the last extension is cut, so archive.tar.gz keeps its .tar. A title that was set is
  // returned as it stands, and with neither title nor name the call fails and the text stays
  // empty.
  const struct {
    const char* name;
    const char* title;
    const char* expected;
    bool result;
  } cases[] = {
      {"notes.txt", "", "notes", true},
      {".profile", "", ".profile", true},  // a leading dot is no extension
      {"archive.tar.gz", "", "archive.tar", true},
      {"README", "", "README", true},
      {"notes.txt", "My Notes", "My Notes", true},
      {"", "", "", false},
  };
  for (const auto& c : cases) {
    String title;
    EXPECT_EQ(describe(c.name, c.title)->getTitle(title), c.result) << c.name;
    EXPECT_EQ(textOf(title), c.expected) << c.name;
  }
}

TEST(FileDescriptor, FileTypeComesFromTheExtension) {
  FileType type;
  ASSERT_TRUE(describe("Settings.XML")->getFileType(type));
  EXPECT_EQ(textOf(type.mimeType), "text/xml");  // registered types compare ignoring case
  // The same type object still holds text/xml from the lookup before. The empty MIME type below
  // therefore also shows that an unregistered extension overwrites old contents instead of leaving
  // them.
  ASSERT_TRUE(describe("take.gbxunknown")->getFileType(type));
  EXPECT_EQ(textOf(type.extension), "gbxunknown");
  EXPECT_TRUE(type.mimeType.isEmpty());
  EXPECT_TRUE(type.description.isEmpty());
  // No dot, or a dot with nothing after it, means there is no extension and so no type.
  EXPECT_FALSE(describe("Makefile")->getFileType(type));
  EXPECT_FALSE(describe("trailing.")->getFileType(type));
}

TEST(FileDescriptor, SizeTimeAndMetaInformation) {
  SharedPtr<FileDescriptor> descriptor = describe("a.wav");
  int64_t size = -5;
  // Zero is a known size, unlike a size that was never set, so the call succeeds and replaces the
  // -5.
  descriptor->setFileSize(0);
  EXPECT_TRUE(descriptor->getFileSize(size));
  EXPECT_EQ(size, 0);

  DateTime time;
  time.millisecond = 500;  // milliseconds alone do not make a time
  descriptor->setFileTime(time);
  // The call writes into the same object that was just stored, so the 500 milliseconds survive and
  // only the second has to be added for the next step.
  EXPECT_FALSE(descriptor->getFileTime(time));
  time.second = 1;
  descriptor->setFileTime(time);
  DateTime out;
  EXPECT_TRUE(descriptor->getFileTime(out));
  EXPECT_EQ(out.second, 1);
  EXPECT_EQ(out.millisecond, 500);

  auto meta = SharedPtr<Attributes>::adopt(new Attributes);
  meta->setString("artist", "someone");
  descriptor->setMetaInfo(meta.get());

  // A clone shares the meta information and copies the rest.
  auto clone = SharedPtr<Object>::adopt(descriptor->clone());
  // With the descriptor and the local reference both gone, the clone alone keeps the meta
  // information alive. A clone that held a bare pointer would now read freed memory.
  descriptor = nullptr;
  meta = nullptr;
  auto* copy = castObject<FileDescriptor>(clone->asUnknown());
  ASSERT_NE(copy, nullptr);
  Attributes received;
  // Fills the caller's Attributes object, so what is read below comes from the clone's contents.
  ASSERT_TRUE(copy->getMetaInfo(received));
  EXPECT_EQ(textOf(received.getString("artist")), "someone");
  String name;
  copy->getFileName(name);
  EXPECT_EQ(textOf(name), "a.wav");
  EXPECT_TRUE(copy->getFileSize(size));
  EXPECT_TRUE(copy->getFileTime(out));
}

// ---------------------------------------------------------------------------
// File

class FileScript : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test builds paths from an empty
  // folder name.
  void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

  // Builds an absolute path as text only. The entry need not exist, which lets tests name missing
  // files and future destinations.
  Url at(const std::string& name, int type = kFile) const {
    Url url;
    url.fromPosixPath((folder.path() + "/" + name).c_str(), type);
    return url;
  }

  SharedPtr<File> fileAt(const std::string& name, int type = kFile) const {
    return SharedPtr<File>::adopt(new File(at(name, type)));
  }

  // Runs the method; a call the File does not answer gives "unanswered".
  static std::string call(File& file, const char* method, std::vector<Variant> arguments = {}) {
    // The arguments move into the message, which lives until the method has returned.
    FakeMessage message(method, std::move(arguments));
    Variant result;
    if (!file.invokeMethod(result, message)) {
      return "unanswered";
    }
    return result.asBool() ? "true" : "false";
  }

  // The true asks for the name with its extension, so the results can be compared with names such
  // as a.txt.
  std::string nameOf(const File& file) const {
    String name;
    file.getPath().getName(name, true);
    return textOf(name);
  }

  TemporaryFolder folder;
};

TEST_F(FileScript, ExistsAndRemove) {
  folder.write("a.txt");
  std::filesystem::create_directories(folder.path() + "/full/inner");
  folder.write("full/inner/b.txt");
  std::filesystem::create_directories(folder.path() + "/empty");

  EXPECT_EQ(call(*fileAt("a.txt"), "exists"), "true");
  EXPECT_EQ(call(*fileAt("missing.txt"), "exists"), "false");
  EXPECT_EQ(call(*fileAt("full", kFolder), "exists"), "true");

  // Without the second flag a folder goes only when it is empty.
  EXPECT_EQ(call(*fileAt("full", kFolder), "remove", {intValue(1), intValue(0)}), "false");
  EXPECT_TRUE(folder.exists("full/inner/b.txt"));
  EXPECT_EQ(call(*fileAt("empty", kFolder), "remove", {intValue(1), intValue(0)}), "true");
  EXPECT_FALSE(folder.exists("empty"));
  // Left out, both flags count as set: the folder goes with its content.
  EXPECT_EQ(call(*fileAt("full", kFolder), "remove"), "true");
  EXPECT_FALSE(folder.exists("full"));

  EXPECT_EQ(call(*fileAt("a.txt"), "remove"), "true");
  EXPECT_FALSE(folder.exists("a.txt"));
  // Removing a file that is already gone reports false, so a script can tell it from a removal
  // that took place.
  EXPECT_EQ(call(*fileAt("a.txt"), "remove"), "false");
}

TEST_F(FileScript, RenameKeepsTheFileInStep) {
  folder.write("a.txt", "content");
  folder.write("taken.txt");
  SharedPtr<File> file = fileAt("a.txt");

  // A name that is taken, a missing argument and a number are all refused. After each refusal the
  // file must still be a.txt, or the successful rename below would start from the wrong path.
  EXPECT_EQ(call(*file, "rename", {textValue("taken.txt")}), "false");
  EXPECT_EQ(nameOf(*file), "a.txt");
  EXPECT_EQ(call(*file, "rename"), "false");
  EXPECT_EQ(call(*file, "rename", {intValue(3)}), "false");
  EXPECT_TRUE(folder.exists("a.txt"));

  // On success the object takes the new path itself, so the exists call at the end asks about
  // b.txt without a new File being made.
  EXPECT_EQ(call(*file, "rename", {textValue("b.txt")}), "true");
  EXPECT_EQ(nameOf(*file), "b.txt");
  EXPECT_EQ(file->getPath().getType(), kFile);
  EXPECT_FALSE(folder.exists("a.txt"));
  EXPECT_EQ(call(*file, "exists"), "true");
}

TEST_F(FileScript, MoveAndCopyTakeAUrlDestination) {
  folder.write("a.txt", "content");
  SharedPtr<File> file = fileAt("a.txt");
  // The destinations are shared objects on the heap because they travel to the method inside a
  // Variant as object values.
  auto copyTarget = SharedPtr<Url>::adopt(new Url(at("copy.txt")));
  auto moveTarget = SharedPtr<Url>::adopt(new Url(at("moved.txt")));

  // Copying leaves the object on its source, a.txt. Moving, further down, makes it follow the file
  // to moved.txt.
  EXPECT_EQ(call(*file, "copyTo", {objectValue(copyTarget.get())}), "true");
  EXPECT_EQ(nameOf(*file), "a.txt");
  EXPECT_TRUE(folder.exists("a.txt"));
  EXPECT_TRUE(folder.exists("copy.txt"));
  // The destination must not exist.
  EXPECT_EQ(call(*file, "copyTo", {objectValue(copyTarget.get())}), "false");

  // Tries each method with no argument, with text and with an object that is not a Url. All are
  // refused as false, meaning that the method is known but its argument is not usable.
  for (const char* method : {"moveTo", "copyTo"}) {
    EXPECT_EQ(call(*file, method), "false") << method;
    EXPECT_EQ(call(*file, method, {textValue("moved.txt")}), "false") << method;
    auto notAUrl = SharedPtr<Attributes>::adopt(new Attributes);
    EXPECT_EQ(call(*file, method, {objectValue(notAUrl.get())}), "false") << method;
  }

  EXPECT_EQ(call(*file, "moveTo", {objectValue(moveTarget.get())}), "true");
  EXPECT_EQ(nameOf(*file), "moved.txt");
  EXPECT_FALSE(folder.exists("a.txt"));
  EXPECT_TRUE(folder.exists("moved.txt"));

  // A name the File does not know is reported as not handled, which differs from a known method
  // that failed.
  EXPECT_EQ(call(*file, "unknownMethod"), "unanswered");
}

TEST_F(FileScript, PathPropertyIsACopyEitherWay) {
  SharedPtr<File> file = fileAt("a.txt");
  Variant value;
  ASSERT_TRUE(file->getProperty(value, "path"));
  IUrl* read = nullptr;
  ASSERT_EQ(value.valueType(), VariantRecord::kObject);
  ASSERT_EQ(queryInterfaceOf(value.object, &read), kResultOk);
  EXPECT_TRUE(read->isEqual(file->getPath(), true));
  // read and value refer to the same object, so this edit also changes what is handed to
  // setProperty below. The File keeps a.txt because the property gave out a copy.
  read->setName(utf8("changed.txt"), IUrlBase::kKeep);
  EXPECT_EQ(nameOf(*file), "a.txt");

  ASSERT_TRUE(file->setProperty("path", value));
  EXPECT_EQ(nameOf(*file), "changed.txt");
  // Editing the Url after it was set must not reach the File, which shows that setting the
  // property copies as well.
  read->setName(utf8("later.txt"), IUrlBase::kKeep);
  EXPECT_EQ(nameOf(*file), "changed.txt");
  read->release();

  // Anything but a Url empties the path.
  ASSERT_TRUE(file->setProperty("path", textValue("/tmp/a.txt")));
  EXPECT_TRUE(file->getPath().isEmpty());

  EXPECT_FALSE(file->getProperty(value, "size"));

  // A clone has its own copy of the path.
  auto other = SharedPtr<Url>::adopt(new Url(at("x.txt")));
  file->setProperty("path", objectValue(other.get()));
  auto clone = SharedPtr<Object>::adopt(file->clone());
  // Emptying the original's path shows that the clone does not share it, since the clone still
  // answers x.txt.
  file->setProperty("path", intValue(0));
  EXPECT_EQ(nameOf(*castObject<File>(clone->asUnknown())), "x.txt");
}

// ---------------------------------------------------------------------------
// File::findFiles

std::vector<std::string> namesOf(UrlIterator& iterator) {
  // Runs the iterator to its end, where nextUrl returns null. The Urls are not released here, as
  // the loop only borrows them.
  std::vector<std::string> names;
  while (IUrl* url = iterator.nextUrl()) {
    String name;
    url->getName(name, true);
    names.push_back(textOf(name));
  }
  return names;
}

TEST_F(FileScript, FindFilesListsTheMatchingEntries) {
  // B.TXT shows that case is ignored, and notes.txt.bak that a wildcard has to cover the whole
  // name.
  for (const char* name : {"a.txt", "B.TXT", "c.wav", "notes.txt.bak", "Notices-3rd-Party.txt"}) {
    folder.write(name);
  }
  std::filesystem::create_directories(folder.path() + "/old.txt");  // folders are listed as well
  std::filesystem::create_directories(folder.path() + "/sub");
  folder.write("sub/deep.txt");  // but not what they hold

  auto all = SharedPtr<UrlIterator>::adopt(File::findFiles(folder.url(), utf8("*.txt")));
  ASSERT_NE(all.get(), nullptr);
  std::vector<std::string> names = namesOf(*all);
  // The order of folder entries is not fixed, so the names are sorted before comparing. Sorting
  // goes by character code, which puts the capitals B and N before a and o.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "Notices-3rd-Party.txt", "a.txt", "old.txt"}));

  auto notices = SharedPtr<UrlIterator>::adopt(File::findFiles(folder.url(), utf8("*3rd*.txt")));
  EXPECT_EQ(namesOf(*notices), (std::vector<std::string>{"Notices-3rd-Party.txt"}));

  // A plain pattern is a piece of the name.
  auto plain = SharedPtr<UrlIterator>::adopt(File::findFiles(folder.url(), utf8("TXT.")));
  EXPECT_EQ(namesOf(*plain), (std::vector<std::string>{"notes.txt.bak"}));
}

TEST_F(FileScript, FoundUrlsOutliveTheFolderAndServeTheIteratorInterface) {
  folder.write("a.wav");
  auto found = SharedPtr<UrlIterator>::adopt(File::findFiles(folder.url(), utf8("*.wav")));
  // Deleting the file after the search shows that the iterator serves a list made earlier and does
  // not read the folder again.
  std::filesystem::remove(folder.path() + "/a.wav");

  IIterator* iterator = nullptr;
  // The query adds a reference through the interface, so the list has an owner when the shared
  // pointer is cleared on the next line.
  ASSERT_EQ(queryInterfaceOf(static_cast<IIterator*>(found.get()), &iterator), kResultOk);
  found = nullptr;  // the interface alone keeps the list
  ASSERT_FALSE(iterator->done());
  // The item is borrowed from the iterator and not released, while the Url interface queried from
  // it is a reference of its own and is.
  IScriptObject* item = iterator->nextObject();
  IUrl* url = nullptr;
  ASSERT_EQ(queryInterfaceOf(item, &url), kResultOk);
  EXPECT_EQ(url->getType(), kFile);
  char path[512];
  ASSERT_TRUE(url->toPosixPath(path, int(sizeof path)));
  EXPECT_EQ(std::string(path), folder.path() + "/a.wav");
  url->release();
  EXPECT_TRUE(iterator->done());
  // Reading past the end gives null and stays harmless when repeated after done has turned true.
  EXPECT_EQ(iterator->nextObject(), nullptr);
  iterator->release();
}

TEST_F(FileScript, FolderThatCannotBeListedGivesAnEmptyIterator) {
  Url missing = at("missing", kFolder);
  auto none = SharedPtr<UrlIterator>::adopt(File::findFiles(missing, utf8("*")));
  // A failed listing still gives an iterator, so callers can loop over the result without testing
  // for null first.
  ASSERT_NE(none.get(), nullptr);
  EXPECT_TRUE(none->done());
  EXPECT_EQ(none->nextUrl(), nullptr);

  // This Url does not name a folder on disk, yet it gives the same empty result as a missing
  // folder.
  Url notAFile(utf8("resource://module/x"));
  auto other = SharedPtr<UrlIterator>::adopt(File::findFiles(notAFile, utf8("*")));
  ASSERT_NE(other.get(), nullptr);
  EXPECT_TRUE(other->done());
}

}  // namespace
}  // namespace QEL
