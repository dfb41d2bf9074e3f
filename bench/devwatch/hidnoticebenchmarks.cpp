// The time from a HID device plugged into the simulated bus to the HID
// manager's observer being told, through the whole road: the udev face
// raises the events, the host loop's poll wakes on the change watch's
// descriptor, the manager posts its rescan and the signal handler delivers
// it once due.
//
//   hidnotice/wallclock: real time, the 10 ms rescan delay included (the
//     design goal is well under 200 ms);
//   hidnotice/owncost: the same road with the clock stepped over the delay,
//     so what remains is our own work (monitor, post queue, enumeration, diff).
#include <poll.h>

#include <benchmark/benchmark.h>

#include "devwatch/manager/windowsusbhidmanager.h"
#include "hidnoticeroad.h"
#include "qel/system.h"
#include "simbus/simbus.h"

namespace {

using namespace DevWatch;
using HidNoticeRoad::CountingObserver;
using HidNoticeRoad::readVirtualClock;
using HidNoticeRoad::virtualNow;

class Road {
 public:
  Road() {
    SimBus::reset();
    manager = new WindowsUsbHidManager;
    manager->init();
    HidNoticeRoad::observeBenchDevice(*manager, observer);
  }
  ~Road() {
    manager->removeObserver(&observer);
    manager->exit();
    delete manager;  // its count is pinned, as for the library's static one
    SimBus::reset();
  }

  // The host loop: sleeps on the change watch and the post queue until the
  // observer has heard of the change.
  void waitUntil(const int& counter, int target, bool virtualTime) {
    QEL::ISignalHandler* handler = QELGetSignalHandler();
    while (counter < target) {
      pollfd watched[2] = {{manager->getDescriptor(), POLLIN, 0}, {handler->wakeupDescriptor(), POLLIN, 0}};
      int64_t due = handler->millisecondsUntilNextPost();
      if (virtualTime && due > 0) {
        virtualNow += due;
        due = 0;
      }
      ::poll(watched, 2, static_cast<int>(due < 0 ? 1000 : due));
      if (watched[0].revents & POLLIN)
        manager->service();
      handler->dispatch();
    }
  }

  WindowsUsbHidManager* manager = nullptr;
  CountingObserver observer;
  SimBus::DeviceSpec spec = HidNoticeRoad::benchDevice();
};

void runPlugToNotice(benchmark::State& state, bool virtualTime) {
  if (virtualTime)
    QELSetTickFunction(readVirtualClock, nullptr);
  {
    Road road;
    for (auto _ : state) {
      SimBus::DeviceHandle device = SimBus::plug(road.spec);
      road.waitUntil(road.observer.added, road.observer.added + 1, virtualTime);
      state.PauseTiming();
      SimBus::unplug(device);
      road.waitUntil(road.observer.removed, road.observer.removed + 1, virtualTime);
      // Let the retries of the pending rescan run out.
      for (int64_t due = QELGetSignalHandler()->millisecondsUntilNextPost(); due >= 0;
           due = QELGetSignalHandler()->millisecondsUntilNextPost()) {
        if (virtualTime)
          virtualNow += due;
        else
          ::poll(nullptr, 0, static_cast<int>(due));
        QELGetSignalHandler()->dispatch();
      }
      state.ResumeTiming();
    }
  }
  if (virtualTime)
    QELSetTickFunction(nullptr, nullptr);
}

void wallclock(benchmark::State& state) { runPlugToNotice(state, false); }
void owncost(benchmark::State& state) { runPlugToNotice(state, true); }

BENCHMARK(wallclock)->Name("hidnotice/wallclock")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(owncost)->Name("hidnotice/owncost")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
