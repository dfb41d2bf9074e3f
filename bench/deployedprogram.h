// The deployed program as the idle benchmarks run it: Gearbay copied into a
// private folder with its shipped folders linked beside it, started on the
// simulated USB bus with a number of test-family and HID devices, and the
// idle counters its spell under watch comes to.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "processsample.h"
#include "testsupport/temporaryfolder.h"

namespace Bench {

// Lays the program out under root ("app", with "run" and "config" for its
// runtime and settings folders) and gives the program's path.
inline std::string stageDeployedProgram(const TestSupport::TemporaryFolder& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "app");
  fs::create_directories(root / "run");
  fs::create_directories(root / "config");
  fs::copy_file(std::string(DEPLOYMENT) + "/Gearbay", root / "app/Gearbay");
  for (const char* folder : {"3rd party", "Plugins", "license", "Gearbay.theme"}) {
    fs::create_directory_symlink(std::string(DEPLOYMENT) + "/" + folder, root / ("app/" + std::string(folder)));
  }
  fs::create_directory_symlink(std::string(TEST_DEPLOYMENT) + "/hwaccess", root / "app/hwaccess");
  return root / "app/Gearbay";
}

// The environment of a staged program: its folders under root, the bus's
// libraries first on its library path, and that many devices plugged.
inline std::vector<std::string> deployedEnvironment(const TestSupport::TemporaryFolder& root, int devices) {
  return {"XDG_RUNTIME_DIR=" + (root / "run"),
          "APPDATA=" + (root / "config"),
          "XDG_CONFIG_HOME=" + (root / "config"),
          "HOME=" + (root / "config"),
          "LD_LIBRARY_PATH=" + std::string(SIMBUS_LIBRARY_DIR),
          "LD_PRELOAD=" + std::string(SIMBUS_DEVICES_LIBRARY),
          "TESTFAMILY_DEVICES=" + std::to_string(devices),
          "GEARBAY_BENCH_HID_DEVICES=" + std::to_string(devices)};
}

// Starts the program with only this environment, its output dropped.
inline pid_t startProgram(std::string program, std::vector<std::string> environment) {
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
inline bool endsCleanly(pid_t child, int seconds) {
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

// The idle counters of a spell of that many seconds between two samples.
inline void reportIdleCounters(benchmark::State& state, const Sample& before, const Sample& after, int seconds) {
  state.counters["wakeups_per_second"] = double(after.mainWakeups - before.mainWakeups) / seconds;
  state.counters["all_threads_wakeups_per_second"] = double(after.allWakeups - before.allWakeups) / seconds;
  state.counters["core_percent"] = (after.cpuSeconds - before.cpuSeconds) / seconds * 100.0;
  state.counters["core_percent_ns"] = (after.runSeconds - before.runSeconds) / seconds * 100.0;
}

}  // namespace Bench
