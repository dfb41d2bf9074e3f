// A test program's temporary folders, death tests' children among them, leave
// nothing behind in the system's temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/temporaryfolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Started by the test below in a program of its own: the child makes a folder
// and a file in it and ends with _Exit, which skips every destructor.
TEST(TemporaryFolderDeathTest, DISABLED_ChildMakesAFolderAndEndsWithExit) {
  EXPECT_EXIT(
      {
        TestSupport::TemporaryFolder folder("death-child");
        std::ofstream(folder / "written") << "left open";
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Runs this program's child test with the system's temporary folder set to
// temporary; answers its exit code.
int runChildTest(const std::string& temporary, const std::string& style) {
  std::vector<std::string> argv = {
      fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
      "--gtest_filter=TemporaryFolderDeathTest.DISABLED_ChildMakesAFolderAndEndsWithExit",
      "--gtest_death_test_style=" + style};
  // A program of its own: none of this program's temporary root handed down.
  std::vector<std::string> environment = {"TMPDIR=" + temporary};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "TMPDIR=", 7) != 0 && std::strncmp(*entry, "GEARBAY_TEST_", 13) != 0) {
      environment.emplace_back(*entry);
    }
  }
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> args;
    for (std::string& text : argv) args.push_back(text.data());
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& text : environment) env.push_back(text.data());
    env.push_back(nullptr);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(TemporaryFolder, DeathTestChildrenThatEndWithExitLeaveNothingBehind) {
  for (const std::string style : {"fast", "threadsafe"}) {
    SCOPED_TRACE(style);
    TestSupport::TemporaryFolder temporary("system-temporary");
    ASSERT_EQ(runChildTest(temporary.path(), style), 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(temporary.path())) left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

TEST(TemporaryFolder, IsPrivateAndGoesWithAllItHolds) {
  std::string path;
  {
    TestSupport::TemporaryFolder folder;
    path = folder.path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::create_directories(folder / "a/b");
    std::ofstream(folder / "a/b/c") << "text";
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
