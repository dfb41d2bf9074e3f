// Replacing a file in one step: the road by which documents are saved
// without ever leaving a reader (or a crash) a half-written file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "filesystemfakes.h"
#include "qel/filesystem.h"
#include "qel/system.h"

namespace {

namespace fs = std::filesystem;
using QEL::IUrlBase;
using testfakes::readFile;
using testfakes::TemporaryFolder;
using testfakes::url;
using testfakes::writeFile;

// Builds small file trees in a fresh temporary folder, asks the shared file system object to
// replace or remove files in them, and then reads the disk back, so an answer of true or false is
// checked against what really happened. In replaceFile the first Url is the destination and the
// second the source, a finished file that gives up its own name on success. After a refusal the
// tests look for unchanged content, since a caller must still have both its old document and the
// new one it wrote.
class FileReplaceTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with paths built
  // on an empty folder name.
  void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

  QEL::IFileSystem* files = QELGetFileSystem();
  TemporaryFolder folder;
};

TEST_F(FileReplaceTest, NewContentTakesTheOldNameAndTheSourceIsGone) {
  writeFile(folder / "App.settings", "old");
  writeFile(folder / "tempfile-1", "new");
  // The objects from url() are temporaries that live until the end of the full expression, so both
  // references stay valid for the whole call.
  EXPECT_TRUE(files->replaceFile(*url(folder / "App.settings"), *url(folder / "tempfile-1"), 0));
  EXPECT_EQ(readFile(folder / "App.settings"), "new");
  EXPECT_FALSE(fs::exists(folder / "tempfile-1"));
}

TEST_F(FileReplaceTest, AMissingDestinationIsCreated) {
  writeFile(folder / "tempfile-1", "first");
  // With no old file there is nothing to take a mode or content from, and the call must still
  // succeed: a first save goes the same way as later ones.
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
  // The cases share their files, so a request wrongly carried out shows up in the content checks
  // below as well as in its own result. "The same file" needs a refusal of its own, because a
  // POSIX rename of a file onto itself does nothing and reports success. "Another folder" is
  // refused although the source is a plain, readable file: it has to stand beside the name that is
  // to be replaced.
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
  // This Url still answers toPosixPath with a usable path, so the refusal has to come from its not
  // being native. It serves two calls, once as destination and once as source, and is therefore
  // held by a plain pointer and released by hand.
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
  // The modes are 0600 and 0744, while the source is set to 0644 below. It differs from both, so a
  // file that merely kept the source's mode would fail in either round.
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read}) {
    writeFile(folder / "secret", "old");
    fs::permissions(folder / "secret", mode);
    writeFile(folder / "tempfile-1", "new");
    // Set outright, because the mode of a newly created file otherwise depends on the umask of
    // whoever runs the tests.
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
  // Relative targets count from the folder the link stands in: chain.settings leads to
  // link.settings, and that to real/App.settings. Replacing only the first link's target would
  // turn link.settings into a plain file.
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
    // The content names the link, so the chain.settings round can't pass on what the link.settings
    // round left in the same real file.
    writeFile(folder / "tempfile-1", std::string("via ") + c.link);
    ASSERT_TRUE(files->replaceFile(*url(folder / c.link), *url(folder / "tempfile-1"), 0)) << c.link;
    EXPECT_TRUE(fs::is_symlink(folder / c.link)) << c.link;
    EXPECT_EQ(readFile(folder / c.target), std::string("via ") + c.link);
    EXPECT_FALSE(fs::exists(folder / "tempfile-1")) << c.link;
    // The source starts beside the link while the real file is in another folder. It must not be
    // left there under its own name either.
    EXPECT_FALSE(fs::exists(folder / "real/tempfile-1")) << c.link;
  }

  // Each link leads to the other, so following them never reaches a file. The call has to give up
  // and leave the source as it was.
  fs::create_symlink("loop-b", folder / "loop-a");
  fs::create_symlink("loop-a", folder / "loop-b");
  writeFile(folder / "tempfile-1", "new");
  EXPECT_FALSE(files->replaceFile(*url(folder / "loop-a"), *url(folder / "tempfile-1"), 0));
  EXPECT_EQ(readFile(folder / "tempfile-1"), "new");
}

// A link with a relative target that climbs out of a folder reached through
// another link: ".." is the linked folder's parent, as the kernel resolves
// it, not the parent of the link's name.
TEST_F(FileReplaceTest, ALinkThatClimbsOutOfALinkedFolderIsWrittenThroughToItsRealEnd) {
  writeFile(folder / "store/App.settings", "old");
  fs::create_directories(folder / "store/profile");
  // Traced from home/profile/link.settings: home/profile leads to store/profile, the link there
  // says "../App.settings", and the parent of store/profile is store, which gives
  // store/App.settings. Shortening the path as text would give home/App.settings instead.
  fs::create_symlink("../App.settings", folder / "store/profile/link.settings");
  fs::create_directories(folder / "home");
  fs::create_symlink(folder / "store/profile", folder / "home/profile");
  writeFile(folder / "home/profile/tempfile-1", "new");
  ASSERT_TRUE(files->replaceFile(*url(folder / "home/profile/link.settings"),
                                 *url(folder / "home/profile/tempfile-1"), 0));
  EXPECT_EQ(readFile(folder / "home/profile/link.settings"), "new");
  EXPECT_EQ(readFile(folder / "store/App.settings"), "new");
  EXPECT_FALSE(fs::exists(folder / "home/App.settings")) << "written beside the link's name instead";
  EXPECT_TRUE(fs::is_symlink(folder / "store/profile/link.settings"));
}

// What stands at a link's end (or at the name itself) decides: only a plain
// file of the user's is replaced; a pipe, a socket, a device or another
// user's file fails the save with a message and stays as it was.
TEST_F(FileReplaceTest, NothingButAPlainFileOfTheUsersIsReplaced) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    const char* name;  // what the save is asked to replace
    std::string end;   // what stands at the link's end
    // Makes the thing at the given path and returns false when the system doesn't allow it. The
    // lambdas capture nothing, so they convert to this plain function pointer.
    bool (*make)(const std::string& end);
  };
  const Case cases[] = {
      {"a link to a pipe", "pipe.settings", folder / "pipe", [](const std::string& end) {
         return mkfifo(end.c_str(), 0600) == 0;
       }},
      {"a pipe", "pipe2.settings", folder / "pipe2.settings", [](const std::string& end) {
         return mkfifo(end.c_str(), 0600) == 0;
       }},
      {"a link to a socket", "socket.settings", folder / "socket", [](const std::string& end) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, end.c_str(), sizeof(address.sun_path) - 1);
         const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
         // Closing the descriptor doesn't remove the socket file that bind made, and that file is
         // what the case needs.
         close(fd);
         return bound;
       }},
      {"a link to a device", "device.settings", folder / "device", [](const std::string& end) {
         return mknod(end.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;  // what /dev/null is
       }},
      {"a link to another user's file", "foreign.settings", folder / "other/foreign", [](const std::string& end) {
         writeFile(end, "theirs");
         return chown(end.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : cases) {
    // Making a device or giving a file to another user takes rights that an ordinary user lacks,
    // so such a case is skipped for them. For root a failure here counts as a failed test.
    if (!c.make(c.end)) {
      EXPECT_FALSE(root) << c.what << ": root can make this";
      continue;
    }
    const fs::path name = folder / c.name;
    // symlink_status looks at the name itself and doesn't follow it. The plain pipe already stands
    // at its own name, so it gets no link.
    if (!fs::exists(fs::symlink_status(name))) {
      fs::create_symlink(c.end, name);
    }
    // lstat describes the end itself. A file renamed over it would bring another inode, and
    // st_mode holds the file type along with the permissions.
    struct stat before {};
    ASSERT_EQ(lstat(c.end.c_str(), &before), 0) << c.what;
    writeFile(folder / "tempfile-1", "new");
    std::string output;
    QELSetDebugOutputFunction([](void* context, const char* text) { static_cast<std::string*>(context)->append(text); },
                              &output);
    EXPECT_FALSE(files->replaceFile(*url(name), *url(folder / "tempfile-1"), 0)) << c.what;
    // Taken out again before the string goes out of scope, or a later message would be appended to
    // a dead object.
    QELSetDebugOutputFunction(nullptr, nullptr);
    // The message must give the name the save was asked for and not the link's end: for the first
    // case pipe.settings, which the path of the pipe alone doesn't contain.
    EXPECT_NE(output.find(name.string()), std::string::npos) << c.what << ": " << output;
    struct stat after {};
    ASSERT_EQ(lstat(c.end.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    EXPECT_EQ(readFile(folder / "tempfile-1"), "new") << c.what;
  }
  if (root) {
    EXPECT_EQ(readFile(folder / "other/foreign"), "theirs");
  }
}

TEST_F(FileReplaceTest, OnlyFilesOldEnoughAreRemovedAsStale) {
  writeFile(folder / "tempfile-old", "left behind");
  writeFile(folder / "tempfile-new", "being written");
  // Two hours is well past the limit of 600 used below, and a file just written is well under it.
  // The folder is made equally old, so its age can't be what saves it from removal.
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
