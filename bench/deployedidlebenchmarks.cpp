// The idle CPU use of the deployed program, kernel included: Gearbay as it
// ships (copied with its folders linked beside it, the test families in its
// "hwaccess", started with TESTFAMILY_DEVICES devices) runs on the headless
// presenter with a script that accepts the terms and quits after a while.
// Two runs, one quitting at once and one after kIdleMilliseconds, are taken
// from each other, so start-up and shut-down drop out: "core_percent" is the
// process's CPU time (user and system) per second of idle life as a share of
// one core. The 100 wake-ups a second of the idle passes are in it; the
// in-process benchmark of the idle application leaves the sleeping out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/temporaryfolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kIdleMilliseconds = 3000;

// CPU seconds of one run that quits after the delay; negative on failure.
double runOnce(const TestSupport::TemporaryFolder& root, int devices, int quitAfter) {
  std::ofstream(root / "script") << "dialog 1 EULADialog\ncommand " << quitAfter << " File Quit\n";
  std::vector<std::string> environment = {"QEL_HEADLESS_SCRIPT=" + (root / "script"),
                                          "XDG_RUNTIME_DIR=" + (root / "run"),
                                          "APPDATA=" + (root / "config"),
                                          "XDG_CONFIG_HOME=" + (root / "config"),
                                          "TESTFAMILY_DEVICES=" + std::to_string(devices)};
  std::string program = root / "app/Gearbay";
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
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_DeployedIdleSecond(benchmark::State& state) {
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
  double idleCpu = 0;
  for (auto _ : state) {
    const double brief = runOnce(root, devices, 0);
    const double idle = runOnce(root, devices, kIdleMilliseconds);
    if (brief < 0 || idle < 0) {
      state.SkipWithError("the deployed program did not run to a clean end");
      return;
    }
    idleCpu += idle - brief;
  }
  const double idleSeconds = double(state.iterations()) * kIdleMilliseconds / 1000.0;
  state.counters["core_percent"] = idleCpu / idleSeconds * 100.0;
}
BENCHMARK(BM_DeployedIdleSecond)->Arg(0)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
