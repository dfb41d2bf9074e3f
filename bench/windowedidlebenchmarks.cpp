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
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "deployedprogram.h"
#include "processsample.h"
#include "testsupport/temporaryfolder.h"
#include "testsupport/xvfbdisplay.h"

namespace {

constexpr int kSettleSeconds = 3;
constexpr int kIdleSeconds = 10;
constexpr int kDevices = 3;

void BM_IdleOnDesktop(benchmark::State& state) {
  const bool windowed = state.range(0) != 0;
  TestSupport::XvfbDisplay display;
  const std::string failure = display.start();
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  TestSupport::TemporaryFolder root("gearbay-desktop-idle");
  const std::string program = Bench::stageDeployedProgram(root);
  const std::vector<std::string> common = Bench::deployedEnvironment(root, kDevices);

  // Accepts the terms once, as a user would have on the first start.
  std::ofstream(root / "accept") << "dialog 1 EULADialog\ncommand 0 File Quit\n";
  std::vector<std::string> accepting = common;
  accepting.push_back("QEL_HEADLESS_SCRIPT=" + (root / "accept"));
  if (!Bench::endsCleanly(Bench::startProgram(program, accepting), 60)) {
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
    const pid_t child = Bench::startProgram(program, environment);
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    bool measured = Bench::sample(child, before);
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    measured = measured && Bench::sample(child, after);
    bool clean = false;
    if (windowed) {
      // Still showing its window: ended by the desktop's session going.
      clean = waitpid(child, nullptr, WNOHANG) == 0;
      kill(child, SIGTERM);
      Bench::endsCleanly(child, 30);
    } else {
      clean = Bench::endsCleanly(child, 30);
    }
    if (!measured || !clean) {
      state.SkipWithError("the program did not stay up for the measurement");
      return;
    }
  }
  Bench::reportIdleCounters(state, before, after, kIdleSeconds);
}
BENCHMARK(BM_IdleOnDesktop)->ArgName("windowed")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
