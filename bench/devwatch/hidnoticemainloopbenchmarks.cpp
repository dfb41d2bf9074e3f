// The HID notice road as the application runs it: the hub's change watch
// registered with the GUI event loop, whose passes poll the manager's change
// descriptor, service it and deliver the rescan once due. The loop's wait
// polls without sleeping and steps a virtual clock over the 10 ms rescan
// delay, so the time measured is our own work from plug to notice:
//
//   hidnotice/mainloop: plug a device, run loop passes until the observer
//     is told (the unplug and the retries that follow are not timed).
#include <poll.h>

#include <benchmark/benchmark.h>

#include "devices/hidchangewatch.h"
#include "devices/usbhidservice.h"
#include "devwatch/manager/windowsusbhidmanager.h"
#include "hidnoticeroad.h"
#include "qel/gui.h"
#include "qel/system.h"
#include "simbus/simbus.h"

namespace {

using namespace DevWatch;
using HidNoticeRoad::CountingObserver;
using HidNoticeRoad::readVirtualClock;
using HidNoticeRoad::virtualNow;

int pollAndStepClock(void*, void* descriptors, int count, int timeout) {
  const int ready = ::poll(static_cast<pollfd*>(descriptors), nfds_t(count), 0);
  if (ready == 0 && timeout > 0)
    virtualNow += timeout;
  return ready;
}

void runUntil(const int& counter, int target) {
  for (int passes = 0; counter < target && passes < 10000; ++passes)
    QELGetGUI()->runPass(-1);
}

void settle() {
  for (int passes = 0; QELGetSignalHandler()->millisecondsUntilNextPost() >= 0 && passes < 10000; ++passes)
    QELGetGUI()->runPass(-1);
}

void mainloop(benchmark::State& state) {
  SimBus::reset();
  QELSetTickFunction(readVirtualClock, nullptr);
  QEL::IGUI* gui = QELGetGUI();
  gui->reset();
  gui->setWaitFunction(pollAndStepClock, nullptr);
  {
    auto* manager = new WindowsUsbHidManager;
    manager->init();
    CountingObserver observer;
    HidNoticeRoad::observeBenchDevice(*manager, observer);
    Gearbay::HidChangeWatch watch;
    if (!watch.start(manager))
      state.SkipWithError("the change watch did not start");
    const SimBus::DeviceSpec spec = HidNoticeRoad::benchDevice();
    for (auto _ : state) {
      SimBus::DeviceHandle device = SimBus::plug(spec);
      runUntil(observer.added, observer.added + 1);
      state.PauseTiming();
      SimBus::unplug(device);
      runUntil(observer.removed, observer.removed + 1);
      settle();
      state.ResumeTiming();
    }
    watch.stop();
    manager->removeObserver(&observer);
    manager->exit();
    delete manager;  // its count is pinned, as for the library's static one
  }
  gui->setWaitFunction(nullptr, nullptr);
  QELSetTickFunction(nullptr, nullptr);
  SimBus::reset();
}

BENCHMARK(mainloop)->Name("hidnotice/mainloop")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
