// The single-instance lock against another local user: the folder the lock
// lives in, a lock file or socket that someone else made, and a listener of
// another user at the socket. Owners other than ours need root (chown,
// setuid); those cases are skipped otherwise.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "qel/instance.h"
#include "qel/system.h"
#include "testsupport/temporaryfolder.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // "nobody"
constexpr const char* kName = "gearbay";

// The effective id is asked because chown and setuid go by it, and ownFolder() builds the folder
// name from the same id.
bool isRoot() { return geteuid() == 0; }

// The defaults describe a path that could not be looked at. Mode 0 is no file type, so S_ISREG and
// S_ISSOCK answer false for it, but owner 0 is also root's id, so the owner means something only
// when exists is true.
struct EntryInfo {
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
};

EntryInfo entryOf(const std::string& path) {
  struct stat info {};
  EntryInfo entry;
  // lstat, not stat: a symbolic link must be reported as the link it is, not as the entry it
  // points to.
  if (lstat(path.c_str(), &info) == 0) {
    entry = {true, info.st_mode, info.st_uid};
  }
  return entry;
}

// Binds a socket at path and leaves the file behind, as a holder that died would.
void leaveSocketFile(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path one byte shorter than sun_path still fits with its terminator, which the copy below
  // includes. A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // Closing the descriptor does not remove the name that bind made, so a socket file stays with
  // nobody listening behind it.
  close(fd);
}

// The output function is a plain function pointer and cannot capture, so it finds the string of
// the living CapturedOutput through this pointer.
std::string* capturedOutput = nullptr;

// Collects the debug output written while the object lives. Only one may live at a time: a second
// would redirect the shared pointer to its own text, and its destructor would stop the capture for
// both.
class CapturedOutput {
 public:
  CapturedOutput() {
    capturedOutput = &text;
    QELSetDebugOutputFunction([](void*, const char* line) { capturedOutput->append(line); }, nullptr);
  }
  ~CapturedOutput() {
    // The function is taken out before the pointer is cleared, as the constructor sets the pointer
    // before installing it; otherwise a line written in between would be appended through null.
    QELSetDebugOutputFunction(nullptr, nullptr);
    capturedOutput = nullptr;
  }
  std::string text;
};

// One environment variable set (or unset) for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      // The value is copied because the setenv below may invalidate the pointer that getenv
      // returned.
      old_ = old;
    }
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  }
  // An empty old_ means the variable did not exist before, which is not the same as an empty
  // value, so it is unset again. name_ is only a pointer and must outlive the object; the tests
  // pass literals.
  ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Without a folder set by a test: the standard folders, with the temporary
// folder moved into a folder of this test.
class InstanceFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QELSetInstanceLockFolder(nullptr);
    // The leading 1 is the sticky bit: everyone may create entries here, but only an entry's owner
    // may remove or rename it.
    ASSERT_EQ(chmod(temporary.path().c_str(), 01777), 0) << "a shared temporary folder, as /tmp is";
  }
  void TearDown() override { QELSetInstanceLockFolder(nullptr); }

  // For user id 1000 this gives gearbay-1000 inside the temporary folder, which is where the tests
  // expect the lock to fall back to.
  std::string ownFolder() const { return temporary / (std::string(kName) + "-" + std::to_string(geteuid())); }

  // The order of these members matters. The path must exist before tmpdir reads it, and since
  // destruction runs backwards, both variables are restored before the folder object goes.
  TestSupport::TemporaryFolder temporary{"gearbay-tmp"};
  ScopedVariable tmpdir{"TMPDIR", temporary.path().c_str()};
  ScopedVariable runtime{"XDG_RUNTIME_DIR", nullptr};
};

TEST_F(InstanceFolderTest, WithoutARuntimeFolderTheLockLivesInAFolderOnlyTheUserMayEnter) {
  QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
  ASSERT_EQ(lock->create(kName), QEL::kResultOk);
  const EntryInfo folder = entryOf(ownFolder());
  ASSERT_TRUE(folder.exists);
  EXPECT_TRUE(S_ISDIR(folder.mode));
  // The mask keeps the permission bits together with the set-id and sticky bits, so the mode has
  // to be exactly 0700 with none of those set.
  EXPECT_EQ(folder.mode & 07777, 0700u);
  EXPECT_EQ(folder.owner, geteuid());
  EXPECT_TRUE(S_ISREG(entryOf(ownFolder() + "/gearbay.lock").mode));
  EXPECT_TRUE(S_ISSOCK(entryOf(ownFolder() + "/gearbay.sock").mode));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temporary.path())) {
    ++entries;
  }
  // The one entry is the user's own folder, so a lock or socket file placed beside it would make
  // the count 2 or more.
  EXPECT_EQ(entries, 1u) << "nothing of the lock lies in the shared folder itself";

  QEL::IIPCSemaphore* second = QELCreateIPCSemaphore();
  // kResultFalse means the lock is already held, as opposed to kResultFailed for a lock that
  // cannot be taken at all. Both objects live in this one process, so the lock has to tell them
  // apart there too.
  EXPECT_EQ(second->create(kName), QEL::kResultFalse) << "a second start finds the same lock";
  second->release();
  lock->release();
}

// Someone else made the folder first, or something that is not a private
// folder stands at its name: no lock is taken there, nothing is made in or
// through it, and the user is told.
TEST_F(InstanceFolderTest, AFolderThatIsNotTheUsersAloneIsRefused) {
  const std::string folder = ownFolder();
  const std::string elsewhere = temporary / "elsewhere";
  fs::create_directory(elsewhere);
  chmod(elsewhere.c_str(), 0700);
  struct Case {
    const char* what;
    bool needsRoot;
    // The lambdas below capture nothing, so they convert to this pointer type; both paths come in
    // as arguments instead.
    void (*make)(const std::string& folder, const std::string& elsewhere);
  };
  const Case cases[] = {
      {"another user's folder", true,
       [](const std::string& f, const std::string&) {
         mkdir(f.c_str(), 0700);
         [[maybe_unused]] int ignored = chown(f.c_str(), kOtherUser, kOtherUser);
       }},
      {"a link to a folder of the user", false,
       [](const std::string& f, const std::string& e) { fs::create_directory_symlink(e, f); }},
      {"a folder others may enter", false,
       [](const std::string& f, const std::string&) {
         mkdir(f.c_str(), 0700);
         // The mode is set by a separate chmod because the one given to mkdir is cut by the umask:
         // with 022, a mkdir with 0777 would yield only 0755.
         chmod(f.c_str(), 0777);
       }},
      {"a file", false, [](const std::string& f, const std::string&) { std::ofstream(f) << "x"; }},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !isRoot()) {
      continue;
    }
    c.make(folder, elsewhere);
    // Made anew for each case, so the folder's name found in the text below was written for this
    // case and not for an earlier one.
    CapturedOutput output;
    QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
    EXPECT_EQ(lock->create(kName), QEL::kResultFailed) << c.what;
    lock->release();
    const char* arguments[] = {"Gearbay", "/home/me/secret.preset"};
    // The sending side has to refuse the folder as well, since a command line sent through it
    // could reach whoever controls that folder.
    EXPECT_FALSE(QELSendArgumentsToInstance(kName, arguments, 2, 1)) << c.what;
    EXPECT_NE(output.text.find(folder), std::string::npos) << c.what << ": " << output.text;
    // In the link case anything created through the link would show up here.
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    // symlink_status does not follow a link, so the link case is left to the check of elsewhere
    // above, and the plain file, which has no entries to list, is skipped.
    if (fs::is_directory(fs::symlink_status(folder))) {
      EXPECT_TRUE(fs::is_empty(folder)) << c.what;
    }
    // remove_all deletes a link itself and not its target, so elsewhere survives and the next case
    // finds the name free.
    fs::remove_all(folder);
  }
}

TEST_F(InstanceFolderTest, ARuntimeFolderOthersMayWriteInIsNotUsed) {
  TestSupport::TemporaryFolder given{"gearbay-runtime"};
  ASSERT_EQ(chmod(given.path().c_str(), 0777), 0);
  // Overrides the fixture's unset variable for this test only. It is destroyed before given, so
  // the variable never names a folder that is already gone.
  ScopedVariable variable("XDG_RUNTIME_DIR", given.path().c_str());
  CapturedOutput output;
  QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
  // Unlike a bad folder under TMPDIR, an unsuitable runtime folder does not make create fail: the
  // lock moves to ownFolder(), and the output names the folder that was passed over.
  ASSERT_EQ(lock->create(kName), QEL::kResultOk);
  EXPECT_TRUE(fs::is_empty(given.path()));
  EXPECT_TRUE(fs::exists(ownFolder() + "/gearbay.lock"));
  EXPECT_NE(output.text.find(given.path()), std::string::npos) << output.text;
  lock->release();
}

// With a folder set by the test, the lock and socket files stand directly in it, so a test can put
// its own entry at either name before create runs.
class InstanceLockOfOthersTest : public ::testing::Test {
 protected:
  void SetUp() override { QELSetInstanceLockFolder(folder.path().c_str()); }
  // Runs before the members are destroyed, so the setting is withdrawn while the folder still
  // exists.
  void TearDown() override { QELSetInstanceLockFolder(nullptr); }

  std::string lockFile() const { return folder / "gearbay.lock"; }
  std::string socketFile() const { return folder / "gearbay.sock"; }

  TestSupport::TemporaryFolder folder{"gearbay-instance"};
};

TEST_F(InstanceLockOfOthersTest, ALockFileThatIsNotTheUsersIsRefused) {
  TestSupport::TemporaryFolder outside{"gearbay-outside"};
  // The unnamed stream closes at the end of the statement, so the word is on disk before the link
  // to it is made.
  std::ofstream(outside / "target") << "kept";
  fs::create_symlink(outside / "target", lockFile());
  CapturedOutput output;
  QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
  EXPECT_EQ(lock->create(kName), QEL::kResultFailed) << "a link";
  EXPECT_NE(output.text.find(lockFile()), std::string::npos) << output.text;
  fs::remove(lockFile());
  // A pipe at the lock's name would block an open that waits for a writer.
  ASSERT_EQ(mkfifo(lockFile().c_str(), 0600), 0);
  // Emptied before each new attempt, since the path written for the link would otherwise satisfy
  // the check for the pipe.
  output.text.clear();
  EXPECT_EQ(lock->create(kName), QEL::kResultFailed) << "a pipe";
  EXPECT_NE(output.text.find(lockFile()), std::string::npos) << output.text;
  fs::remove(lockFile());
  if (isRoot()) {
    std::ofstream(lockFile()) << "";
    ASSERT_EQ(chown(lockFile().c_str(), kOtherUser, kOtherUser), 0);
    output.text.clear();
    EXPECT_EQ(lock->create(kName), QEL::kResultFailed) << "another user's file";
    // The file must still be the other user's: create may neither take it over nor put a new one
    // in its place.
    EXPECT_EQ(entryOf(lockFile()).owner, kOtherUser);
    EXPECT_NE(output.text.find(lockFile()), std::string::npos) << output.text;
  }
  lock->release();
  std::ifstream kept(outside / "target");
  std::string text;
  kept >> text;
  // The link's target kept its content, so the refused open neither emptied it nor wrote to it.
  EXPECT_EQ(text, "kept");
}

TEST_F(InstanceLockOfOthersTest, ASocketOfAnotherUserIsNeitherReplacedNorSpokenTo) {
  if (!isRoot()) {
    GTEST_SKIP() << "making a socket of another user needs root";
  }
  leaveSocketFile(socketFile());
  ASSERT_EQ(chown(socketFile().c_str(), kOtherUser, kOtherUser), 0);
  CapturedOutput output;
  QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
  // A foreign socket file does not cost the user the lock. It is left where it is and named in the
  // output.
  EXPECT_EQ(lock->create(kName), QEL::kResultOk) << "the lock itself is the user's";
  EXPECT_EQ(entryOf(socketFile()).owner, kOtherUser) << "the other user's socket was replaced";
  EXPECT_NE(output.text.find(socketFile()), std::string::npos) << output.text;
  // Released before the sending part, so that the only thing left at the socket's name is the
  // other user's file.
  lock->release();

  output.text.clear();
  const char* arguments[] = {"Gearbay"};
  EXPECT_FALSE(QELSendArgumentsToInstance(kName, arguments, 1, 1));
  EXPECT_NE(output.text.find(socketFile()), std::string::npos) << output.text;
}

// The socket file is the user's, but the process that listens on it runs as
// another user: the sender finds out from the connection and sends nothing.
TEST_F(InstanceLockOfOthersTest, ACommandLineIsNotHandedToAListenerOfAnotherUser) {
  if (!isRoot()) {
    GTEST_SKIP() << "a listener of another user needs root (setuid)";
  }
  // Two pipes join the processes: report brings back how many bytes the listener received, and
  // ready tells the parent that it is listening.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The address is filled in before the fork, because building the string allocates memory, which
  // the child may not do.
  const std::string path = socketFile();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    alarm(20);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind comes before the change of user, so the socket file belongs to the test's user, and
    // listen after it, because the kernel records the listener's credentials at that call. setgid
    // has to precede setuid, which gives up the right to change the group.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0 || listen(listener, 1) != 0) {
      _exit(2);
    }
    char one = '1';
    (void)!write(ready[1], &one, 1);
    long received = 0;
    int connection = accept(listener, nullptr, nullptr);
    char buffer[256];
    ssize_t got;
    // Reads until the sender closes the connection. If accept failed, the loop is skipped and
    // received stays 0.
    while (connection >= 0 && (got = read(connection, buffer, sizeof(buffer))) > 0) {
      received += got;
    }
    (void)!write(report[1], &received, sizeof(received));
    // A squatter answers as the holder would.
    (void)!send(connection, "A", 1, MSG_NOSIGNAL);
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(0);
  }
  close(report[1]);
  // With the parent's own write ends closed, a child that dies early, by _exit(2) or by its alarm,
  // ends the reads below with 0 bytes instead of leaving them waiting.
  close(ready[1]);
  char one = 0;
  ASSERT_EQ(read(ready[0], &one, 1), 1) << "the listener did not start";

  CapturedOutput output;
  const char* arguments[] = {"Gearbay", "/home/me/secret.preset"};
  EXPECT_FALSE(QELSendArgumentsToInstance(kName, arguments, 2, 1));
  // Starts at -1 so that a failed read cannot pass for the 0 that is expected.
  long received = -1;
  EXPECT_EQ(read(report[0], &received, sizeof(received)), ssize_t(sizeof(received)));
  EXPECT_EQ(received, 0) << "bytes of the command line reached the other user";
  EXPECT_NE(output.text.find(path), std::string::npos) << output.text;
  int status = 0;
  waitpid(child, &status, 0);
  // Rules out both a failed setup, which exits with 2, and a child killed by its alarm.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(report[0]);
  close(ready[0]);
}

}  // namespace
