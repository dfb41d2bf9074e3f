/*
 * Checks the launcher at two levels. The first tests call its functions directly, with a real
 * symlink for the path lookup and lambdas in place of the process starter, so they spawn nothing.
 * The DeployedLauncher tests copy the executable into a temporary folder, add a shell script as
 * the uninstall program where the case needs one, run the copy there and judge it by exit code,
 * captured stderr and the mark file the script writes. The files must be in place before run(),
 * and waitForMark() comes after it.
 */
#include "uninstalllauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testsupport/temporaryfolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TestSupport::TemporaryFolder;

// The function works on text alone: it keeps everything up to the last slash and appends the
// program name, so "/Uninstaller" gives "/Uninstall" and none of these paths has to exist.
TEST(UninstallProgramPath, IsTheProgramBesideTheExecutable) {
  const std::string longFolder = "/" + std::string(1000, 'f');
  struct Case {
    std::string executable;
    std::optional<std::string> program;
  } cases[] = {
      {"/opt/Gearbay/Uninstaller", "/opt/Gearbay/Uninstall"},
      {"/Uninstaller", "/Uninstall"},
      {"/opt/Gear bay/Ünï/Uninstaller", "/opt/Gear bay/Ünï/Uninstall"},
      {longFolder + "/Uninstaller", longFolder + "/Uninstall"},
      {"Uninstaller", std::nullopt},  // no folder: nothing to start
  };
  for (const auto& c : cases)
    EXPECT_EQ(Uninstaller::uninstallProgramPath(c.executable), c.program) << c.executable;
}

TEST(ExecutablePath, ReadsALinkLongerThanAnyFirstGuessWhole) {
  TemporaryFolder folder;
  // 3403 characters: the buffer doubles from 256 to 4096 before the answer is shorter than it. The
  // link may dangle, because readlink returns its text without following it.
  std::string target = "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(3000, 'c');
  ASSERT_EQ(::symlink(target.c_str(), (folder / "exe").c_str()), 0);
  EXPECT_EQ(Uninstaller::executablePath((folder / "exe").c_str()), target);
  EXPECT_EQ(Uninstaller::executablePath((folder / "missing").c_str()), std::nullopt);
}

TEST(RunLauncher, StartsTheProgramBesideAndEndsWithZeroOnlyWhenItStarted) {
  struct Case {
    int startResult;
    int exitCode;
    std::string reason;  // in the message; empty: no message at all
  } cases[] = {
      {0, 0, ""},
      {ENOENT, 1, std::strerror(ENOENT)},
      {EACCES, 1, std::strerror(EACCES)},
  };
  for (const Case& c : cases) {
    std::string started;
    std::ostringstream errors;
    int result = Uninstaller::runLauncher(
        "/opt/Gearbay/Uninstaller",
        [&](const std::string& program) {
          // Recorded before the result is answered, so the path is checked for failed starts too.
          started = program;
          return c.startResult;
        },
        errors);
    EXPECT_EQ(result, c.exitCode) << c.startResult;
    EXPECT_EQ(started, "/opt/Gearbay/Uninstall");
    if (c.reason.empty()) {
      EXPECT_EQ(errors.str(), "");
    } else {
      EXPECT_NE(errors.str().find("\"/opt/Gearbay/Uninstall\" could not be started: " + c.reason), std::string::npos)
          << errors.str();
    }
  }
}

TEST(RunLauncher, APathItCannotBuildIsAnErrorAndStartsNothing) {
  // No path at all and a path without a slash both leave runLauncher without a program to start.
  for (const std::optional<std::string>& executable : {std::optional<std::string>{}, std::optional<std::string>{"Uninstaller"}}) {
    bool started = false;
    std::ostringstream errors;
    int result = Uninstaller::runLauncher(
        executable,
        [&](const std::string&) {
          started = true;
          // Answers success, so a launcher that wrongly went ahead would also end with 0.
          return 0;
        },
        errors);
    EXPECT_NE(result, 0);
    EXPECT_FALSE(started);
    EXPECT_NE(errors.str().find("Uninstall"), std::string::npos);
  }
}

// The deployed launcher, run as a user runs it: copied into a folder, with or
// without an uninstall program that leaves a mark when it runs.
class DeployedLauncher : public ::testing::Test {
 protected:
  struct Run {
    // Stays -1 when the launcher could not be spawned or died from a signal; a normal exit gives 0
    // to 255.
    int exitCode = -1;
    std::string errors;
  };

  static void copyLauncher(int folder) {
    std::ifstream in(GEARBAY_UNINSTALLER, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unreadable source file also ends up here, as an empty string.
    ASSERT_FALSE(bytes.empty());
    writeFile(folder, "Uninstaller", bytes, 0755);
  }

  static void writeFile(int folder, const char* name, const std::string& bytes, mode_t mode) {
    // The name is resolved against the descriptor, so this works at depths where the full path
    // would be too long.
    int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  // An uninstall program that writes its own path into the mark file. It
  // writes under another name and renames, so the mark appears whole: the
  // test reads it as soon as it exists.
  void addUninstallProgram(int folder) {
    const std::string part = mark_ + ".part";
    // For a script started through its "#!" line, $0 is the path given to exec, so the mark shows
    // which path the launcher built.
    writeFile(folder, "Uninstall",
              "#!/bin/sh\necho \"$0\" > '" + part + "' && mv -f '" + part + "' '" + mark_ + "'\n", 0755);
  }

  // Runs ./Uninstaller inside the folder (given by descriptor, so its path may
  // exceed what a path name can hold).
  Run run(int folder) {
    Run result;
    std::string errorsFile = scratch_ / "errors";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order, before the exec: "./Uninstaller" is therefore
    // found in the new folder, and a relative errorsFile would be too. The close-on-exec
    // descriptor is still open at this point.
    posix_spawn_file_actions_addfchdir_np(&actions, folder);
    posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char name[] = "./Uninstaller";
    char* argv[] = {name, nullptr};
    pid_t child = 0;
    int spawned = ::posix_spawn(&child, name, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
      return result;
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errorsFile);
    result.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
  }

  // The launcher does not wait for the program, so its mark comes a little
  // later (whole, see addUninstallProgram).
  std::string waitForMark() {
    // Gives up after about 5 seconds (500 times 10 ms); without a mark the text read below is
    // empty and the caller's comparison fails.
    for (int attempt = 0; attempt < 500 && !fs::exists(mark_); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(mark_);
    std::string text;
    std::getline(in, text);
    return text;
  }

  TemporaryFolder scratch_;
  // Built from scratch_, so it must stay declared after it.
  std::string mark_ = scratch_ / "mark";
};

TEST_F(DeployedLauncher, StartsTheUninstallProgramBesideItFromAFolderLongerThanWindowsPaths) {
  TemporaryFolder base;
  // Adds 251 characters to the base path. With "/Uninstaller" that is at least 263, so the
  // launcher's first 256-byte read of its own path is too short and has to be repeated.
  std::string folder = base / std::string(120, 'x') + "/" + std::string(120, 'y') + "/Gear bay";
  fs::create_directories(folder);
  int fd = ::open(folder.c_str(), O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  copyLauncher(fd);
  addUninstallProgram(fd);

  Run result = run(fd);
  ::close(fd);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errors, "");
  // The system reports the running executable with symlinks resolved, so the expected folder must
  // be resolved as well.
  EXPECT_EQ(waitForMark(), fs::canonical(folder).string() + "/Uninstall");
}

TEST_F(DeployedLauncher, WithoutTheUninstallProgramSaysWhyAndEndsWithAFailure) {
  TemporaryFolder folder;
  int fd = ::open(folder.path().c_str(), O_DIRECTORY | O_CLOEXEC);
  copyLauncher(fd);
  Run result = run(fd);
  ::close(fd);
  EXPECT_EQ(result.exitCode, 1);
  // The path itself can be built here; it is the start that fails, and its error code must reach
  // the message as text.
  EXPECT_NE(result.errors.find("/Uninstall\" could not be started: " + std::string(std::strerror(ENOENT))),
            std::string::npos)
      << result.errors;
}

TEST_F(DeployedLauncher, AFolderPathBeyondWhatTheSystemCanNameIsAnErrorNotAStartOfSomethingElse) {
  TemporaryFolder base;
  int fd = ::open(base.path().c_str(), O_DIRECTORY | O_CLOEXEC);
  // Short enough for a single folder name; only the 20 levels together, 20 times 251 characters,
  // exceed the path limit.
  const std::string level(250, 'd');
  // About 5000 characters, more than a path name may hold; an uninstall
  // program waits at several depths so that a cut path would find one.
  for (int depth = 0; depth < 20; ++depth) {
    ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
    int next = ::openat(fd, level.c_str(), O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    // Going down by descriptor means no call ever needs the whole path, and only the current level
    // stays open.
    fd = next;
    ASSERT_GE(fd, 0);
    addUninstallProgram(fd);
  }
  copyLauncher(fd);

  Run result = run(fd);
  ::close(fd);
  EXPECT_NE(result.exitCode, 0);
  // This wording belongs to the branch where no program path could be built. It also tells a real
  // refusal from a launcher that never ran, whose -1 would pass the exit code check.
  EXPECT_NE(result.errors.find("\"Uninstall\" was not started"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(mark_));
}

}  // namespace
