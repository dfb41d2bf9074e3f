// The single-instance lock, the hand-over of a later start's command line and
// the restart of the program, with real processes and sockets in a temporary
// folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../src/instancechannel.h"
#include "../src/instancefolder.h"
#include "qel/instance.h"
#include "qel/system.h"
#include "qel/text.h"
#include "signalfakes.h"
#include "testsupport/temporaryfolder.h"

// Checks the instance lock with real second processes, whose exit codes tell how their start went:
// 0 handed over, 2 took the lock, 3 refused. A holder reads a hand-over away from the test's
// thread and keeps it until the signal handler's dispatch passes it to the observer, so the tests
// wait for the child, then dispatch, and only then read the log. Other tests play a slow sender on
// the raw socket, feed damaged bytes to the decoder, or let the helper start itself again.
extern char** environ;

namespace {

using testfakes::RecordingObserver;

// The caller owns both descriptors and has to close them. They stay -1 when no pipes were asked
// for.
struct Child {
  pid_t pid = -1;
  int input = -1;   // the child's standard input, when asked for
  int output = -1;  // the child's standard output, when asked for
};

Child spawnHelper(const std::vector<std::string>& arguments, bool pipes = false, const char* folder = nullptr) {
  std::vector<std::string> texts{INSTANCE_HELPER};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // posix_spawn wants changeable, null-ended pointers. They point into texts, which must not grow
  // from here on, since that could move the strings.
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (pipes) {
    // The child keeps just the copies on 0 and 1, because dup2 clears the close-on-exec flag on
    // them. If it also inherited the write end of its own input, it would never see that input
    // end.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  if (folder != nullptr) {
    posix_spawn_file_actions_addchdir_np(&actions, folder);
  }
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, INSTANCE_HELPER, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  if (pipes) {
    // The child's ends are closed here, so that reading its output ends when the child dies and
    // doesn't wait on a write end held by this process.
    close(in[0]);
    close(out[1]);
    child.input = in[1];
    child.output = out[0];
  }
  return child;
}

// Reaps the child and gives its exit code, or -1 when a signal ended it.
int waitFor(const Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a byte at a time so that nothing after the line break is taken from the pipe. End of input
// or an error ends the line too.
std::string readLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') {
    line.push_back(c);
  }
  return line;
}

std::string textOf(const QEL::VariantRecord& value) {
  if (value.valueType() != QEL::VariantRecord::kString) {
    return "<not a string>";
  }
  // A UTF-16 unit takes at most 3 bytes in UTF-8, with one more for the terminator: the 7 units of
  // "Ärger ✓" get 22 bytes and use 10. The string is then cut to the count that was written.
  std::string buffer(size_t(value.string->length()) * 3 + 1, '\0');
  buffer.resize(size_t(value.string->writeBytes(QEL::kEncodingUtf8, buffer.data(), int(buffer.size()), 0)));
  return buffer;
}

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override { QELSetInstanceLockFolder(folder.path().c_str()); }
  // The folder setting outlives the fixture, so it is reset before the temporary folder is removed
  // with the fixture's members.
  void TearDown() override { QELSetInstanceLockFolder(nullptr); }

  TestSupport::TemporaryFolder folder{"gearbay-instance"};
};

TEST_F(InstanceLockTest, ASecondStartHandsItsCommandLineToTheHolder) {
  QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
  ASSERT_EQ(lock->create("gearbay"), QEL::kResultOk);
  std::vector<std::string> log;
  std::vector<std::string> received;
  int64_t mode = -1;
  RecordingObserver holder("holder", &log);
  holder.reaction = [&](QEL::ISubject*, QEL::IMessage* message) {
    // Argument 0 of the message is the mode; the command line follows from index 1.
    mode = message->getArg(0).intValue;
    for (int i = 1; i < message->getArgCount(); ++i) {
      received.push_back(textOf(message->getArg(i)));
    }
  };
  lock->receiveArguments(&holder);

  // The space, the non-ASCII letters and the empty last argument show that arguments arrive one by
  // one and unchanged, not joined into a line and split again.
  Child second = spawnHelper({"hand", folder.path(), "gearbay", "Gearbay", "/home/me/My Song.gbx", "Ärger ✓", ""});
  EXPECT_EQ(waitFor(second), 0) << "the second start hands over and ends";
  EXPECT_TRUE(log.empty()) << "nothing reaches the holder outside the main thread's dispatch";
  QELGetSignalHandler()->dispatch();
  ASSERT_EQ(log, std::vector<std::string>{"holder:instanceArguments"});
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(received, (std::vector<std::string>{"Gearbay", "/home/me/My Song.gbx", "Ärger ✓", ""}));

  // Another name is another lock.
  Child other = spawnHelper({"hand", folder.path(), "other-app"});
  EXPECT_EQ(waitFor(other), 2);

  lock->close();
  Child afterClose = spawnHelper({"hand", folder.path(), "gearbay"});
  EXPECT_EQ(waitFor(afterClose), 2) << "a closed lock is free for the next start";
  lock->release();
}

TEST_F(InstanceLockTest, AHolderThatDiedLeavesNoLockBehind) {
  Child holder = spawnHelper({"hold", folder.path(), "gearbay"}, true);
  // Waiting for "held" makes sure that the other process has the lock before this one tries for
  // it.
  ASSERT_EQ(readLine(holder.output), "held");
  QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
  EXPECT_EQ(lock->create("gearbay"), QEL::kResultFalse) << "held by another process";

  // SIGKILL leaves the holder no chance to clean up, so its socket file stays behind. Waiting for
  // the process makes sure it is gone before the lock is tried again.
  kill(holder.pid, SIGKILL);
  waitFor(holder);
  close(holder.input);
  close(holder.output);
  const char* arguments[] = {"Gearbay"};
  EXPECT_FALSE(QELSendArgumentsToInstance("gearbay", arguments, 1, 1))
      << "nobody takes the command line from the socket a dead holder left";
  ASSERT_EQ(lock->create("gearbay"), QEL::kResultOk);

  // The socket file of the dead holder was replaced: hand-over works again.
  std::vector<std::string> log;
  RecordingObserver observer("holder", &log);
  lock->receiveArguments(&observer);
  Child second = spawnHelper({"hand", folder.path(), "gearbay", "x"});
  EXPECT_EQ(waitFor(second), 0);
  QELGetSignalHandler()->dispatch();
  EXPECT_EQ(log.size(), 1u);
  lock->release();
}

TEST_F(InstanceLockTest, ClosingDoesNotWaitForASenderThatKeepsSending) {
  QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
  ASSERT_EQ(lock->create("gearbay"), QEL::kResultOk);
  std::vector<std::string> log;
  RecordingObserver holder("holder", &log);
  lock->receiveArguments(&holder);

  // A local process that hands its command line over a byte at a time and
  // never finishes: every byte comes well within the holder's read time-out.
  int sender = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = QEL::InstanceFolder::socketPath(folder.path(), "gearbay");
  // Strictly less, because the copy below includes the terminating zero.
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // One argument of 1000 characters makes the stream longer than 1000 bytes, so the 300 sent at
  // most can never complete it.
  const std::string stream = QEL::InstanceChannel::encode({1, {std::string(1000, 'x')}});
  constexpr int kBytes = 300;
  std::atomic<int> sent{0};
  std::atomic<bool> closed{false};
  std::thread trickle([&] {
    // MSG_NOSIGNAL turns a connection closed by the holder into a failed send. Without it SIGPIPE
    // would end the whole test program.
    while (sent < kBytes && !closed && send(sender, &stream[size_t(sent.load())], 1, MSG_NOSIGNAL) == 1) {
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // Some bytes must have gone out first, so that the close below meets a hand-over already under
  // way.
  while (sent < 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  lock->close();
  // Set only after close has returned. Sending the 300 bytes with 10 ms pauses takes at least 3 s,
  // so a close that waited for the sender would find them all sent and fail the check below.
  closed = true;
  trickle.join();
  close(sender);
  EXPECT_LT(sent, kBytes) << "closing waited until the sender stopped by itself";
  QELGetSignalHandler()->dispatch();
  EXPECT_TRUE(log.empty());
  lock->release();
}

TEST_F(InstanceLockTest, ASenderThatSpacesItsBytesIsDroppedAtItsDeadlineAndTheNextStartHandsOver) {
  // The holder's clock advances 100 ms with each byte sent, in virtual time:
  // every byte comes well within the read time-out, the whole line never.
  static std::atomic<int64_t> virtualNow{1'000'000};
  QELSetTickFunction([](void*) { return virtualNow.load(); }, nullptr);
  QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
  ASSERT_EQ(lock->create("gearbay"), QEL::kResultOk);
  std::vector<std::string> log;
  RecordingObserver holder("holder", &log);
  lock->receiveArguments(&holder);

  int sender = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = QEL::InstanceFolder::socketPath(folder.path(), "gearbay");
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const std::string stream = QEL::InstanceChannel::encode({1, {std::string(1000, 'x')}});
  constexpr int kBytes = 300;  // 30 s of the holder's time
  int sent = 0;
  // The loop ends early when the holder drops the connection and send fails. In real time the 300
  // bytes take little more than 1.5 s.
  while (sent < kBytes && send(sender, &stream[size_t(sent)], 1, MSG_NOSIGNAL) == 1) {
    ++sent;
    virtualNow += 100;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(sender);
  EXPECT_LT(sent, kBytes) << "the holder kept reading a sender that never finished";

  Child next = spawnHelper({"hand", folder.path(), "gearbay", "Gearbay"});
  EXPECT_EQ(waitFor(next), 0) << "the next start hands its command line over";
  QELGetSignalHandler()->dispatch();
  EXPECT_EQ(log, std::vector<std::string>{"holder:instanceArguments"});
  lock->close();
  lock->release();
  // The real clock comes back only after the lock is released, so the holder never sees time jump
  // in the middle of a read.
  QELSetTickFunction(nullptr, nullptr);
}

TEST_F(InstanceLockTest, OneHolderPerNameAlsoWithinAProcessAndBadNamesFail) {
  QEL::IIPCSemaphore* first = QELCreateIPCSemaphore();
  QEL::IIPCSemaphore* second = QELCreateIPCSemaphore();
  EXPECT_EQ(first->create("gearbay"), QEL::kResultOk);
  // The lock holds between two objects of one process too, and being taken is kResultFalse, which
  // callers can tell from the kResultFailed of a bad name.
  EXPECT_EQ(second->create("gearbay"), QEL::kResultFalse);
  first->release();  // releasing gives the lock up
  EXPECT_EQ(second->create("gearbay"), QEL::kResultOk);
  // A name becomes part of a path in the lock folder, so an empty one, ".." or one with a slash is
  // refused and can't lead elsewhere.
  for (const char* bad : {"", "..", "a/b", "/etc/passwd"}) {
    EXPECT_EQ(second->create(bad), QEL::kResultFailed) << bad;
  }
  EXPECT_FALSE(QELSendArgumentsToInstance("a/b", nullptr, 0, 1));
  second->release();
}

TEST(InstanceChannel, DecodesOnlyWholeWellFormedStreams) {
  // The explicit length keeps the zero byte inside the last argument. It survives the round trip
  // only if lengths, not terminators, mark where arguments end.
  QEL::InstanceArguments sent{1, {"Gearbay", "", std::string("a\0b", 3)}};
  std::string bytes = QEL::InstanceChannel::encode(sent);
  QEL::InstanceArguments decoded;
  ASSERT_TRUE(QEL::InstanceChannel::decode(bytes, decoded));
  EXPECT_EQ(decoded.mode, 1);
  EXPECT_EQ(decoded.arguments, sent.arguments);

  std::string badMagic = bytes;
  badMagic[0] ^= 1;
  std::string tooMany = QEL::InstanceChannel::encode({1, {}});
  // Bytes 8 and 9 lie in the argument count, and byte 12 below in the length of the first
  // argument, which then claims 9 bytes where "abc" has 3.
  tooMany[8] = char(0xFF);
  tooMany[9] = char(0xFF);
  std::string lengthPastEnd = QEL::InstanceChannel::encode({1, {"abc"}});
  lengthPastEnd[12] = 9;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut inside the header", bytes.substr(0, 6)},
      {"cut inside an argument", bytes.substr(0, bytes.size() - 1)},
      {"trailing bytes", bytes + "x"},
      {"another format", badMagic},
      {"more arguments than allowed", tooMany},
      {"argument longer than the stream", lengthPastEnd},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that a decoder which stores arguments before it has checked the whole
    // stream is caught.
    QEL::InstanceArguments untouched{7, {"kept"}};
    EXPECT_FALSE(QEL::InstanceChannel::decode(c.bytes, untouched)) << c.what;
    EXPECT_EQ(untouched.arguments, std::vector<std::string>{"kept"}) << c.what;
  }
}

TEST(ExecutableLoader, RestartStartsTheSameProgramWithExactlyTheRestartArgument) {
  TestSupport::TemporaryFolder folder{"gearbay-restart"};
  std::string out = folder / "arguments.txt";
  // Must be set before the helper starts: it gets this environment, and the program it starts
  // again inherits it in turn. Clearing it later doesn't touch their copies.
  setenv("INSTANCEHELPER_OUT", out.c_str(), 1);
  // Started from another working folder: the program is still found.
  Child helper = spawnHelper({"restart"}, false, folder.path().c_str());
  EXPECT_EQ(waitFor(helper), 0);
  unsetenv("INSTANCEHELPER_OUT");

  // The restarted process is not our child; wait for its file, briefly.
  std::ifstream file;
  // Tries for about 5 s at most. The helper writes under another name and renames the file when
  // done, so once it opens it is complete.
  for (int i = 0; i < 500 && !file.is_open(); ++i) {
    file.open(out);
    if (!file.is_open()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(file.is_open()) << "the program was not started again";
  std::stringstream contents;
  contents << file.rdbuf();
  // The first line is the number of arguments after the program's name. The helper's own "restart"
  // must not be carried over.
  EXPECT_EQ(contents.str(), "1\n/restart\n");

  QEL::LaunchRecord none;
  // A null path and a program that doesn't exist must both show in the result, so a caller can
  // tell that nothing was started.
  EXPECT_NE(QELGetExecutableLoader()->startExecutable(nullptr, none), QEL::kResultOk);
  EXPECT_NE(QELGetExecutableLoader()->startExecutable((folder / "missing").c_str(), none), QEL::kResultOk);
}

}  // namespace
