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
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "deployedprogram.h"
#include "processsample.h"
#include "testsupport/temporaryfolder.h"

namespace {

constexpr int kSettleSeconds = 3;
constexpr int kIdleSeconds = 10;

using Bench::Sample;
using Bench::sample;

void BM_DeployedIdle(benchmark::State& state) {
  TestSupport::TemporaryFolder root("gearbay-idle");
  const std::string program = Bench::stageDeployedProgram(root);
  const int devices = static_cast<int>(state.range(0));
  const int quitAfter = (kSettleSeconds + kIdleSeconds + 2) * 1000;
  std::ofstream(root / "script") << "dialog 1 EULADialog\ncommand " << quitAfter << " File Quit\n";
  std::vector<std::string> environment = Bench::deployedEnvironment(root, devices);
  environment.push_back("QEL_HEADLESS_SCRIPT=" + (root / "script"));

  Sample before;
  Sample after;
  bool measured = false;
  for (auto _ : state) {
    const pid_t child = Bench::startProgram(program, environment);
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    measured = sample(child, before);
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    measured = measured && sample(child, after);
    const bool clean = Bench::endsCleanly(child, 30);
    if (!measured || !clean) {
      state.SkipWithError("the deployed program did not run to a clean end");
      return;
    }
  }
  Bench::reportIdleCounters(state, before, after, kIdleSeconds);
}
BENCHMARK(BM_DeployedIdle)->ArgName("devices")->Arg(0)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
