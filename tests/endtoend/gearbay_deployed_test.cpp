// The program as it ships: the deployed executable, copied with the
// deployment's folders beside it into a folder of the test, started from
// another working folder on the headless presenter with a script that
// accepts the terms and quits through File/Quit; and a second start that
// hands its command line to the instance that runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "elfrunpaths.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"
#include "qel/instance.h"
#include "qel/observer.h"
#include "qel/system.h"
#include "testsupport/temporaryfolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutSeconds = 60;

// The deployment laid out as an installation: the executable copied (it finds
// its folders beside its real path), the folders linked.
class Installation {
 public:
  explicit Installation(bool withFamilies) {
    fs::create_directories(root / "app");
    fs::copy_file(std::string(DEPLOYMENT) + "/Gearbay", app() + "/Gearbay");
    for (const char* folder : {"3rd party", "Plugins", "license", "Gearbay.theme"}) {
      fs::create_directory_symlink(std::string(DEPLOYMENT) + "/" + folder, app() + "/" + folder);
    }
    if (withFamilies) {
      fs::create_directory_symlink(std::string(TEST_DEPLOYMENT) + "/hwaccess", app() + "/hwaccess");
    }
    makeUserFolders();
  }

  // The whole deployment folder copied, as an installer lays it out on
  // another machine: nothing in it may lead back to the build folder.
  struct WholeCopy {};
  explicit Installation(WholeCopy) {
    fs::copy(DEPLOYMENT, app(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    makeUserFolders();
  }

  std::string app() const { return root / "app"; }
  std::string runtime() const { return root / "run"; }

  void writeScript(const std::string& text) { std::ofstream(root / "script") << text; }

  // Runs the program with the arguments from another working folder; answers
  // its exit code, -1 when it did not end in time.
  int run(const std::vector<std::string>& arguments, std::string* output = nullptr,
          const std::vector<std::string>& extraEnvironment = {}) {
    return finish(start(arguments, extraEnvironment), output);
  }

  // Starts the program without waiting for it; the environment's entries
  // are added to (or, for "QEL_HEADLESS_SCRIPT=", take out) the usual ones.
  pid_t start(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> environment = {
        "XDG_RUNTIME_DIR=" + runtime(),
        "APPDATA=" + (root / "config"),             "XDG_CONFIG_HOME=" + (root / "config"),
        "HOME=" + (root / "elsewhere"),             "PATH=/usr/bin:/bin",
    };
    bool scripted = true;
    for (const std::string& entry : extraEnvironment) {
      if (entry == "QEL_HEADLESS_SCRIPT=") {
        scripted = false;
      } else {
        environment.push_back(entry);
      }
    }
    if (scripted) {
      environment.push_back("QEL_HEADLESS_SCRIPT=" + (root / "script"));
    }
    // A sanitized build's program reports as the tests do.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        environment.push_back(std::string(name) + "=" + value);
      }
    }
    std::vector<std::string> argv = {app() + "/Gearbay"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string log = logPath();
    const pid_t child = fork();
    if (child == 0) {
      std::vector<char*> args;
      for (std::string& text : argv) args.push_back(text.data());
      args.push_back(nullptr);
      std::vector<char*> env;
      for (std::string& text : environment) env.push_back(text.data());
      env.push_back(nullptr);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      if (chdir((root / "elsewhere").c_str()) != 0) {
        _exit(126);
      }
      execve(args[0], args.data(), env.data());
      _exit(127);
    }
    return child;
  }

  // Waits for the started program: its exit code, -1 when it did not end in time.
  int finish(pid_t child, std::string* output = nullptr) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (output != nullptr) {
      *output = outputSoFar();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // What the program started last has written so far.
  std::string outputSoFar() const {
    std::ostringstream text;
    text << std::ifstream(logPath()).rdbuf();
    return text.str();
  }

  // The user settings the program wrote (company and title name the folder).
  std::string settingsText() const {
    std::ostringstream text;
    for (const auto& entry : fs::recursive_directory_iterator(root / "config")) {
      if (entry.is_regular_file()) {
        text << std::ifstream(entry.path()).rdbuf();
      }
    }
    return text.str();
  }

  TestSupport::TemporaryFolder root{"gearbay-deployed"};

 private:
  std::string logPath() const { return root / "output"; }

  void makeUserFolders() {
    fs::create_directories(root / "run");
    fs::create_directories(root / "config");
    fs::create_directories(root / "elsewhere");
  }
};

// Whether one line of the text holds both parts.
bool hasLineWith(const std::string& text, const std::string& first, const std::string& second) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(first) != std::string::npos && line.find(second) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(GearbayDeployed, StartsAcceptsTheTermsAndQuitsThroughFileQuit) {
  Installation installation(true);
  installation.writeScript("# the user agrees and quits\ndialog 1 EULADialog\ncommand 0 File Quit\n");
  std::string output;
  EXPECT_EQ(installation.run({}, &output), 0) << output;
  // The acceptance is kept, which the shut-down writes.
  EXPECT_NE(installation.settingsText().find("accepted-"), std::string::npos) << installation.settingsText();
}

// Without a theme folder beside it the program runs on what it carries
// inside: the theme, the menus and the command table with its keys.
TEST(GearbayDeployed, RunsOnItsBuiltInThemeMenusAndKeys) {
  Installation installation(false);
  ASSERT_TRUE(fs::remove(fs::path(installation.app()) / "Gearbay.theme"));
  installation.writeScript("dialog 1 EULADialog\nlist 0\ncommand 0 File Quit\n");
  std::string output;
  ASSERT_EQ(installation.run({}, &output), 0) << output;
  EXPECT_NE(output.find("EULADialog"), std::string::npos) << "the terms form comes from the built-in theme\n" << output;
  for (const char* line : {"menu File/Quit = File/Quit\n", "menu File/applicationMenu/About Gearbay = Help/About\n",
                           "menu File/applicationMenu/Options = Application/Options\n",
                           "menu Help/Website = Help/Website\n", "key File/Quit = Ctrl+Q\n"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << "in\n" << output;
  }
}

TEST(GearbayDeployed, DeclinedTermsEndTheProgramWithAFailureCode) {
  Installation installation(false);
  installation.writeScript("dialog 0 EULADialog\ncommand 0 File Quit\n");
  std::string output;
  EXPECT_NE(installation.run({}, &output), 0) << output;
  EXPECT_EQ(installation.settingsText().find("accepted-"), std::string::npos);
}

// The user's settings document is damaged and the terms are declined: the
// start fails, and the document is still there, copied aside before the
// shut-down's save replaced it.
TEST(GearbayDeployed, ADamagedSettingsDocumentIsKeptAsideAlsoWhenStartUpFails) {
  Installation installation(false);
  const fs::path folder = fs::path(installation.root.path()) / "config/Corvel/Gearbay";
  fs::create_directories(folder);
  const std::string damaged = "<Settings name=\"Gearbay\" version=\"1\"><Section path=\"AmpManager\"><Attributes";
  std::ofstream(folder / "Gearbay.settings") << damaged;
  installation.writeScript("dialog 0 EULADialog\n");
  std::string output;
  EXPECT_NE(installation.run({}, &output), 0) << output;
  std::ostringstream kept;
  kept << std::ifstream(folder / "Gearbay (damaged).settings").rdbuf();
  EXPECT_EQ(kept.str(), damaged);
  EXPECT_NE(output.find((folder / "Gearbay (damaged).settings").string()), std::string::npos) << output;
  // Told as an alert, which a desktop shows in a window, not only in the log.
  EXPECT_TRUE(hasLineWith(output, "Headless alert", (folder / "Gearbay (damaged).settings").string())) << output;
}

// A display that is named but cannot be opened: the program says which and
// that it goes on without windows; without a script the terms are declined,
// and the line that would accept them is named.
TEST(GearbayDeployed, ADisplayThatCannotBeOpenedIsNamedAndTheTermsSayHowToAcceptThem) {
  struct Case {
    const char* variable;
    const char* value;
  };
  for (const Case& row : {Case{"DISPLAY", ":2147483"}, Case{"WAYLAND_DISPLAY", "gearbay-no-such-compositor"}}) {
    SCOPED_TRACE(row.variable);
    Installation installation(false);
    std::string output;
    EXPECT_EQ(installation.run({}, &output, {"QEL_HEADLESS_SCRIPT=", std::string(row.variable) + "=" + row.value}), 1)
        << output;
    EXPECT_NE(output.find(std::string("could not open the display ") + row.value + " (" + row.variable +
                          "): it runs without windows."),
              std::string::npos)
        << output;
    EXPECT_TRUE(hasLineWith(output, "Headless dialog EULADialog", "\"dialog 1 EULADialog\"")) << output;
    EXPECT_EQ(installation.settingsText().find("accepted-"), std::string::npos);
  }
}

// A key the user gave a command in the key-mapping editor is the command's
// key after a restart too, and no longer the key of the command it was taken from.
TEST(GearbayDeployed, AKeyChosenInTheEditorIsInForceAfterARestart) {
  Installation installation(false);
  installation.writeScript(
      "dialog 1 EULADialog\nkey Ctrl+Q Help/Website\ndialog 1 KeyMappingEditor\n"
      "command 0 Application Keyboard Shortcuts\ncommand 20 File Quit\n");
  std::string output;
  ASSERT_EQ(installation.run({}, &output), 0) << output;

  installation.writeScript("list 0\ncommand 20 File Quit\n");
  ASSERT_EQ(installation.run({}, &output), 0) << output;
  EXPECT_NE(output.find("key Help/Website = Ctrl+Q\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("key File/Quit = Ctrl+Q\n"), std::string::npos) << output;
}

// The signals that ask a program to end quit it as File/Quit does: with code
// 0 and the settings saved, the accepted terms among them.
TEST(GearbayDeployed, TermInterruptAndHangUpQuitAsFileQuitDoes) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Installation installation(false);
    // The list is printed once the loop runs.
    installation.writeScript("dialog 1 EULADialog\nlist 0\n");
    const pid_t program = installation.start({});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    while (installation.outputSoFar().find("key File/Quit") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(kill(program, signal), 0);
    std::string output;
    EXPECT_EQ(installation.finish(program, &output), 0) << output;
    EXPECT_NE(installation.settingsText().find("accepted-"), std::string::npos) << installation.settingsText();
  }
}

TEST(GearbayDeployed, ACopyOfTheDeploymentFolderStartsAndQuitsElsewhere) {
  Installation installation(Installation::WholeCopy{});
  installation.writeScript("dialog 1 EULADialog\ncommand 0 File Quit\n");
  std::string output;
  EXPECT_EQ(installation.run({}, &output), 0) << output;
}

// Every library search path of every program and library of the deployment
// is relative to the file itself: an absolute one names the build machine's
// folders (or whatever another user puts there).
TEST(GearbayDeployed, EveryRunPathIsRelativeToItsFile) {
  int objects = 0;
  for (const auto& entry : fs::recursive_directory_iterator(DEPLOYMENT)) {
    if (!entry.is_regular_file()) continue;
    const auto runPaths = EndToEnd::elfRunPaths(entry.path());
    if (!runPaths) continue;
    ++objects;
    for (const std::string& runPath : *runPaths) {
      EXPECT_TRUE(runPath.starts_with("$ORIGIN") || runPath.starts_with("${ORIGIN}"))
          << entry.path() << " searches " << runPath;
    }
  }
  // The executables, the platform layers and the plug-ins.
  EXPECT_GE(objects, 9);
}

// The instance that runs is this test, holding the program's lock.
class RunningGearbay final : public QEL::IObserver {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void notify(QEL::ISubject*, QEL::IMessage* message) override {
    for (int i = 1; i < message->getArgCount(); ++i) {
      received.push_back(
          QEL::MutableCString::fromString(QEL::String(message->getArg(i).string), QEL::kEncodingUtf8).str());
    }
    mode = message->getArg(0).intValue;
  }
  std::vector<std::string> received;
  int64_t mode = -1;
};

TEST(GearbayDeployed, SecondStartHandsItsCommandLineToTheRunningInstanceAndEndsWithZero) {
  Installation installation(false);
  installation.writeScript("");
  QELSetInstanceLockFolder(installation.runtime().c_str());
  RunningGearbay running;
  QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
  ASSERT_EQ(lock->create("gearbay"), QEL::kResultOk);
  lock->receiveArguments(&running);

  std::string output;
  EXPECT_EQ(installation.run({"/music/song.preset"}, &output), 0) << output;
  QELGetSignalHandler()->dispatch();
  ASSERT_EQ(running.received.size(), 2u);
  EXPECT_EQ(running.received[1], "/music/song.preset");
  EXPECT_EQ(running.mode, 1);

  lock->close();
  lock->release();
  QELGetSignalHandler()->forgetObserver(&running);
  QELSetInstanceLockFolder(nullptr);
}

}  // namespace
