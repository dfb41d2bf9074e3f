// The deployed program left idle on a desktop, with its windows (the window
// presenter under a private Xvfb) next to the same program on the headless
// presenter, on the simulated USB bus with three test-family devices listed.
// The terms are accepted by a headless run beforehand, so the windowed run
// shows its main window at once. After a settling spell the benchmark
// watches the process for kIdleSeconds, with the counters of the deployed
// idle benchmark ("wakeups_per_second", "all_threads_wakeups_per_second",
// "core_percent", "core_percent_ns"). The goal: the windowed program costs
// no more than the headless one (at most 5 wake-ups a second, 0.2 % of a core).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "processsample.h"
#include "testsupport/temporaryfolder.h"
#include "testsupport/xvfbdisplay.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSettleSeconds = 3;
constexpr int kIdleSeconds = 10;
constexpr int kDevices = 3;

pid_t startProgram(std::string program, std::vector<std::string> environment) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> env;
    for (std::string& text : environment) env.push_back(text.data());
    env.push_back(nullptr);
    char* argv[] = {program.data(), nullptr};
    execve(argv[0], argv, env.data());
    _exit(127);
  }
  return child;
}

// Waits for the end (killed after the time-out); true for a clean exit.
bool endsCleanly(pid_t child, int seconds) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_IdleOnDesktop(benchmark::State& state) {
  const bool windowed = state.range(0) != 0;
  TestSupport::XvfbDisplay display;
  const std::string failure = display.start();
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  TestSupport::TemporaryFolder root("gearbay-desktop-idle");
  fs::create_directories(root / "app");
  fs::create_directories(root / "run");
  fs::create_directories(root / "config");
  fs::copy_file(std::string(DEPLOYMENT) + "/Gearbay", root / "app/Gearbay");
  for (const char* folder : {"3rd party", "Plugins", "license", "Gearbay.theme"}) {
    fs::create_directory_symlink(std::string(DEPLOYMENT) + "/" + folder, root / ("app/" + std::string(folder)));
  }
  fs::create_directory_symlink(std::string(TEST_DEPLOYMENT) + "/hwaccess", root / "app/hwaccess");
  const std::vector<std::string> common = {"XDG_RUNTIME_DIR=" + (root / "run"),
                                           "APPDATA=" + (root / "config"),
                                           "XDG_CONFIG_HOME=" + (root / "config"),
                                           "HOME=" + (root / "config"),
                                           "LD_LIBRARY_PATH=" + std::string(SIMBUS_LIBRARY_DIR),
                                           "LD_PRELOAD=" + std::string(SIMBUS_DEVICES_LIBRARY),
                                           "TESTFAMILY_DEVICES=" + std::to_string(kDevices),
                                           "GEARBAY_BENCH_HID_DEVICES=" + std::to_string(kDevices)};
  const std::string program = root / "app/Gearbay";

  // Accepts the terms once, as a user would have on the first start.
  std::ofstream(root / "accept") << "dialog 1 EULADialog\ncommand 0 File Quit\n";
  std::vector<std::string> accepting = common;
  accepting.push_back("QEL_HEADLESS_SCRIPT=" + (root / "accept"));
  if (!endsCleanly(startProgram(program, accepting), 60)) {
    state.SkipWithError("the run that accepts the terms did not end cleanly");
    return;
  }

  std::vector<std::string> environment = common;
  if (windowed) {
    for (const char* name : {"DISPLAY", "XAUTHORITY"}) environment.push_back(name + ("=" + std::string(std::getenv(name))));
    environment.push_back("GDK_BACKEND=x11");
    environment.push_back("NO_AT_BRIDGE=1");
  } else {
    const int quitAfter = (kSettleSeconds + kIdleSeconds + 2) * 1000;
    std::ofstream(root / "script") << "command " << quitAfter << " File Quit\n";
    environment.push_back("QEL_HEADLESS_SCRIPT=" + (root / "script"));
  }

  Bench::Sample before;
  Bench::Sample after;
  for (auto _ : state) {
    const pid_t child = startProgram(program, environment);
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    bool measured = Bench::sample(child, before);
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    measured = measured && Bench::sample(child, after);
    bool clean = false;
    if (windowed) {
      // Still showing its window: ended by the desktop's session going.
      clean = waitpid(child, nullptr, WNOHANG) == 0;
      kill(child, SIGTERM);
      endsCleanly(child, 30);
    } else {
      clean = endsCleanly(child, 30);
    }
    if (!measured || !clean) {
      state.SkipWithError("the program did not stay up for the measurement");
      return;
    }
  }
  state.counters["wakeups_per_second"] = double(after.mainWakeups - before.mainWakeups) / kIdleSeconds;
  state.counters["all_threads_wakeups_per_second"] = double(after.allWakeups - before.allWakeups) / kIdleSeconds;
  state.counters["core_percent"] = (after.cpuSeconds - before.cpuSeconds) / kIdleSeconds * 100.0;
  state.counters["core_percent_ns"] = (after.runSeconds - before.runSeconds) / kIdleSeconds * 100.0;
}
BENCHMARK(BM_IdleOnDesktop)->ArgName("windowed")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
