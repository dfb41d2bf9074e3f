// The deployed program left idle: Gearbay as it ships (copied with its folders
// linked beside it, the test families in its "hwaccess") runs on the headless
// presenter with a script that accepts the terms and quits only after the
// measurement. It runs on the simulated USB bus (its fake hidapi and udev
// first on the library path), with 0, 1 or 3 devices: that many test-family
// devices, published to the network library and listed, and as many HID
// devices on the bus. After a settling spell the benchmark watches the
// process for kIdleSeconds:
//   "wakeups_per_second": the main thread's voluntary context switches (each
//     is one sleep of the event loop that ended) per second;
//   "all_threads_wakeups_per_second": the same over every thread;
//   "core_percent": the process's CPU time (user and system, every thread)
//     per second as a share of one core, from /proc/<pid>/stat (counted in
//     clock ticks, so 0.1 % steps over ten seconds);
//   "core_percent_ns": the same from the scheduler's nanosecond run times of
//     every thread (/proc/<pid>/task/*/schedstat).
// The goal for an idle program: at most 5 wake-ups a second and 0.2 % of a core.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "processsample.h"
#include "testsupport/temporaryfolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSettleSeconds = 3;
constexpr int kIdleSeconds = 10;

using Bench::Sample;
using Bench::sample;

void BM_DeployedIdle(benchmark::State& state) {
  TestSupport::TemporaryFolder root("gearbay-idle");
  fs::create_directories(root / "app");
  fs::create_directories(root / "run");
  fs::create_directories(root / "config");
  fs::copy_file(std::string(DEPLOYMENT) + "/Gearbay", root / "app/Gearbay");
  for (const char* folder : {"3rd party", "Plugins", "license", "Gearbay.theme"}) {
    fs::create_directory_symlink(std::string(DEPLOYMENT) + "/" + folder, root / ("app/" + std::string(folder)));
  }
  fs::create_directory_symlink(std::string(TEST_DEPLOYMENT) + "/hwaccess", root / "app/hwaccess");
  const int devices = static_cast<int>(state.range(0));
  const int quitAfter = (kSettleSeconds + kIdleSeconds + 2) * 1000;
  std::ofstream(root / "script") << "dialog 1 EULADialog\ncommand " << quitAfter << " File Quit\n";
  std::vector<std::string> environment = {"QEL_HEADLESS_SCRIPT=" + (root / "script"),
                                          "XDG_RUNTIME_DIR=" + (root / "run"),
                                          "APPDATA=" + (root / "config"),
                                          "XDG_CONFIG_HOME=" + (root / "config"),
                                          "HOME=" + (root / "config"),
                                          "LD_LIBRARY_PATH=" + std::string(SIMBUS_LIBRARY_DIR),
                                          "LD_PRELOAD=" + std::string(SIMBUS_DEVICES_LIBRARY),
                                          "TESTFAMILY_DEVICES=" + std::to_string(devices),
                                          "GEARBAY_BENCH_HID_DEVICES=" + std::to_string(devices)};
  std::string program = root / "app/Gearbay";

  Sample before;
  Sample after;
  bool measured = false;
  for (auto _ : state) {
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
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    measured = sample(child, before);
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    measured = measured && sample(child, after);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!measured || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the deployed program did not run to a clean end");
      return;
    }
  }
  state.counters["wakeups_per_second"] = double(after.mainWakeups - before.mainWakeups) / kIdleSeconds;
  state.counters["all_threads_wakeups_per_second"] = double(after.allWakeups - before.allWakeups) / kIdleSeconds;
  state.counters["core_percent"] = (after.cpuSeconds - before.cpuSeconds) / kIdleSeconds * 100.0;
  state.counters["core_percent_ns"] = (after.runSeconds - before.runSeconds) / kIdleSeconds * 100.0;
}
BENCHMARK(BM_DeployedIdle)->ArgName("devices")->Arg(0)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
