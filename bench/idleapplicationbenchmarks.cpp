// The CPU use of the idle application: Gearbay's application object started
// in-process as the program starts it (theme, plug-ins, services, network
// library, device list page, the test families with 0 or 3 devices, the
// updater's worker), then its event loop left alone. The loop runs on a
// virtual clock: where it would sleep, the clock moves on by what it asked
// for, so one iteration is one second of the idle program's life and its CPU
// time is what that second costs. "core_percent" is that cost as a share of
// one core (the design goal: well under 1 %); "passes" counts the loop's
// passes per second.
#include <benchmark/benchmark.h>
#include <time.h>

#include <filesystem>
#include <string>

#include "app/components/rootcomponent.h"
#include "application/gbxapplication.h"
#include "devicelist/gbxdevicelist.h"
#include "qel/gui.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "testfamily/testfamilycontrol.h"
#include "testsupport/temporaryfolder.h"
#include "updater/simplefirmwareupdater.h"

namespace {

int64_t virtualNow = 0;

int64_t virtualTicks(void*) { return virtualNow; }

int sleepVirtually(void*, void*, int, int timeout) {
  virtualNow += timeout < 0 ? 1000 : timeout;
  return 0;
}

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_IdleApplicationSecond(benchmark::State& state) {
  TestSupport::TemporaryFolder deployment("gearbay-bench");
  std::filesystem::create_directory_symlink(std::string(TEST_DEPLOYMENT) + "/hwaccess", deployment / "hwaccess");
  std::filesystem::create_directories(deployment / "settings");
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, deployment.path().c_str());
  QELSetSystemFolder(QEL::SystemFolder::kAppSettings, (deployment / "settings").c_str());
  TestFamilyReset();
  for (int i = 0; i < state.range(0); ++i) {
    TestFamily::DeviceSpec spec;
    const std::string id = "idle-" + std::to_string(i);
    spec.deviceId = id.c_str();
    TestFamilyAddDevice(i % 2, &spec);
  }
  QELSetTickFunction(&virtualTicks, nullptr);
  QELGetGUI()->setWaitFunction(&sleepVirtually, nullptr);

  auto* application = new Gearbay::GBXApplication;
  if (!application->startup()) {
    state.SkipWithError("the application did not start (theme beside the benchmark program?)");
  }
  int64_t passes = 0;
  const double cpuBefore = processSeconds();
  for (auto _ : state) {
    const int64_t end = virtualNow + 1000;
    while (virtualNow < end) {
      QELGetGUI()->runPass(-1);
      ++passes;
    }
  }
  const double cpuSeconds = processSeconds() - cpuBefore;
  const double virtualSeconds = double(state.iterations());
  state.counters["core_percent"] = cpuSeconds / virtualSeconds * 100.0;
  state.counters["passes"] = double(passes) / virtualSeconds;

  application->shutdown();
  QEL::RootComponent& root = QEL::RootComponent::instance();
  root.removeChild(application);
  application->release();
  for (QEL::Component* child : {static_cast<QEL::Component*>(Gearbay::SimpleFirmwareUpdater::existing()),
                                static_cast<QEL::Component*>(Gearbay::GBXDeviceList::existing())}) {
    if (child != nullptr && root.removeChild(child)) {
      child->release();
    }
  }
  QELGetGUI()->setWaitFunction(nullptr, nullptr);
  QELSetTickFunction(nullptr, nullptr);
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, nullptr);
  QELSetSystemFolder(QEL::SystemFolder::kAppSettings, nullptr);
  TestFamilyReset();
}
BENCHMARK(BM_IdleApplicationSecond)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
