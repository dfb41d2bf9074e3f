// The idle cost of the device side: one idle pass of the main loop with the
// test families loaded and 0 or 3 devices published: every family polled, the
// posted messages and the network library's pending work delivered. The idle
// application runs such a pass about every 10 ms while idle tasks are
// registered, so the counter "core_percent_at_100Hz" is the percentage of one core
// that the pass takes at that rate (the goal: well under 1 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "deziv/networkmanager.h"
#include "devices/simplebusdevicehub.h"
#include "qel/system.h"
#include "testfamily/testfamilycontrol.h"

namespace {

void BM_IdlePass(benchmark::State& state) {
  TestFamilyReset();
  for (int i = 0; i < state.range(0); ++i) {
    TestFamily::DeviceSpec spec;
    std::string id = "bench-" + std::to_string(i);
    spec.deviceId = id.c_str();
    TestFamilyAddDevice(i % 2, &spec);
  }
  auto* hub = new Gearbay::SimpleBusDeviceHub;
  hub->familyManager().setUpdateDelay(0);
  hub->familyManager().loadFamilies(hub, nullptr, TEST_DEPLOYMENT);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    hub->pollFamilies();
    QELGetSignalHandler()->dispatch();
    ZUGetNetworkManager()->idle();
  }
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  double secondsPerPass = spent.count() / double(state.iterations());
  state.counters["core_percent_at_100Hz"] = secondsPerPass * 100.0 * 100.0;
  hub->shutDown();
  hub->release();
  ZUGetNetworkManager()->idle();
  TestFamilyReset();
}
BENCHMARK(BM_IdlePass)->Arg(0)->Arg(3);

}  // namespace
