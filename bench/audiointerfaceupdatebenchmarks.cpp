// The audio interface's whole firmware update through the application, as
// the user starts it: the in-process application with the end-to-end variant
// of ampbridge, a simulated unit 1ED8:0049 plugged, its update button
// pressed and the question answered, until the result is shown. The unit
// reboots into its bootloader, takes the 375,496-byte image, is asked back
// into its application and comes back. The log (the SDK's traces, the
// headless progress lines) is kept out of the way while an update runs.
//
// - virtual_time: the plug-in's clocks are virtual (work costs nothing, a
//   wait moves time on), and the unit asks for a bwPollTimeout of N ms once
//   per block and 2000 ms for its manifestation. (A unit that asks for no
//   wait at all cannot be timed so: the download's transfers are real work
//   on a thread that never waits on the clock, so the other threads' polls
//   would count their real time as virtual.)
//   "download_ms" is what the download took in plug-in time, from the first
//   block to the unit's last answer of the manifestation, "requested_ms" the
//   sum of the waits the unit asked for in its status replies, and
//   "download_ratio" the one over the other (target at most 1.05).
//   "fixed_ms" is the rest of the update in plug-in time: the road's own
//   waits (the update driver's 50 ms status poll, its settle and reboot
//   pauses, the SDK's waits for the unit to come back), which no unit's
//   request shortens; "virtual_ms" the whole.
// - wall_time: the plug-in on real clocks and a unit that asks for no wait:
//   the real time from the button to the result ("wall_ms").
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <simbus/dfudevice.h>
#include <simbus/usb.h>

#include "app/components/rootcomponent.h"
#include "applicationdeployment.h"
#include "app/parameters/parameterinterface.h"
#include "application/applicationclasses.h"
#include "application/gbxapplication.h"
#include "audiointerfaceunit.h"
#include "devicelist/gbxdevicelist.h"
#include "devicelist/gbxdevicelistitem.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "testsupport/temporaryfolder.h"
#include "updater/simplefirmwareupdater.h"
#include "userview.h"
#include "virtualmainloop.h"

namespace {

namespace bus = SimBus::Usb;
using EndToEnd::AudioInterfaceUnit;

constexpr const char* kQuestion = "Do you want to update the firmware of Pellor I/O?";
constexpr const char* kSuccess = "The firmware has been updated successfully.";
constexpr uint32_t kManifestationWaitMs = 2000;

// The hooks of the plug-in's end-to-end variant.
struct PluginTime {
  void (*setSpeed)(int32_t) = nullptr;
  void (*useVirtualTime)(int32_t) = nullptr;
  int64_t (*nowMs)() = nullptr;

  bool find() {
    const std::filesystem::path plugin = std::filesystem::path(AMPBRIDGE_ENDTOEND_HWACCESS) / "libampbridge.so";
    void* loaded = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr) return false;
    setSpeed = reinterpret_cast<void (*)(int32_t)>(::dlsym(loaded, "gearbayEndToEndSetTimeSpeed"));
    useVirtualTime = reinterpret_cast<void (*)(int32_t)>(::dlsym(loaded, "gearbayEndToEndUseVirtualTime"));
    nowMs = reinterpret_cast<int64_t (*)()>(::dlsym(loaded, "gearbayEndToEndNowMs"));
    ::dlclose(loaded);
    return setSpeed != nullptr && useVirtualTime != nullptr && nowMs != nullptr;
  }
};

// The application in this process over a deployment of its own whose
// "hwaccess" is the end-to-end variant's folder; the terms are accepted.
class RunningApplication {
 public:
  RunningApplication() {
    bus::reset();
    Gearbay::ApplicationClasses::registerClasses();
    EndToEnd::prepareApplicationDeployment(deployment.path(), {.hwaccess = AMPBRIDGE_ENDTOEND_HWACCESS, .plugIns = {}});
    application = new Gearbay::GBXApplication;
    started = application->startup();
    page = Gearbay::GBXDeviceList::existing();
  }

  ~RunningApplication() {
    EndToEnd::takeDownApplication(application, started);
    Gearbay::ApplicationClasses::unregisterClasses();
    bus::reset();
  }

  template <class Done>
  static bool runUntil(Done done, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) QELGetGUI()->runPass(-1);
    return done();
  }

  Gearbay::NetworkItem* listed(const std::string& serial) const {
    if (page == nullptr) return nullptr;
    for (int i = 0; i < page->getItems().countItems(); ++i) {
      Gearbay::NetworkItem* item = page->getItems().getItem(i);
      if (EndToEnd::utf8(item->getDescription().getPersistentId()).find(serial) != std::string::npos) return item;
    }
    return nullptr;
  }

  // Presses the unit's update button with the question answered yes; false
  // when no update is offered.
  bool pressUpdate(const std::string& serial) const {
    Gearbay::NetworkItem* item = listed(serial);
    QEL::IParameter* button =
        item != nullptr ? item->findParameterByTag(Gearbay::GBXDeviceListItem::kUpdateFirmwareTag) : nullptr;
    if (button == nullptr || !button->isEnabled()) return false;
    QELGetHeadlessPresenter()->clear();
    QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kAlert, kQuestion, QEL::AlertResult::kYes);
    QEL::Variant toggled;
    toggled.setInt(button->getValue().asBool() ? 0 : 1);
    button->setValue(toggled, true);
    return true;
  }

  static bool resultShown() {
    const std::vector<std::string> texts = EndToEnd::alertTexts();
    return !texts.empty() && texts.back().rfind("The update process may take", 0) != 0 &&
           texts.back().rfind(kQuestion, 0) != 0 && QELGetGUI()->countModalRuns() == 0;
  }

  EndToEnd::VirtualMainLoop mainLoop;
  TestSupport::TemporaryFolder deployment{"gearbay-bench"};
  Gearbay::GBXApplication* application = nullptr;
  Gearbay::GBXDeviceList* page = nullptr;
  bool started = false;
};

// Standard error, where the SDK's traces and the headless presenter's lines
// go, points at /dev/null while it lives; the application's own debug
// output is dropped.
class QuietLog {
 public:
  QuietLog() {
    QELSetDebugOutputFunction([](void*, const char*) {}, nullptr);
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietLog() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
    QELSetDebugOutputFunction(nullptr, nullptr);
  }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

 private:
  int saved_ = -1;
};

// Reads the plug-in's time against real time every 100 us, so that a moment
// the unit saw can be told in plug-in time. Virtual time stands still for a
// quiet spell after anything waits or wakes, so the first reading after a
// moment tells the plug-in time of that moment.
class PluginTimeline {
 public:
  explicit PluginTimeline(const PluginTime& time)
      : time_(time), reader_([this] {
          while (!stop_.load()) {
            const auto real = std::chrono::steady_clock::now();
            const int64_t plugin = time_.nowMs();
            {
              std::lock_guard lock(mutex_);
              samples_.push_back({real, plugin});
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          }
        }) {}
  ~PluginTimeline() {
    stop_.store(true);
    reader_.join();
  }
  PluginTimeline(const PluginTimeline&) = delete;
  PluginTimeline& operator=(const PluginTimeline&) = delete;

  // -1 when no reading came after the moment.
  int64_t pluginMsAt(std::chrono::steady_clock::time_point moment) {
    std::lock_guard lock(mutex_);
    const auto after = std::find_if(samples_.begin(), samples_.end(),
                                    [moment](const Sample& sample) { return sample.real >= moment; });
    return after == samples_.end() ? -1 : after->plugin;
  }

 private:
  struct Sample {
    std::chrono::steady_clock::time_point real;
    int64_t plugin;
  };
  const PluginTime& time_;
  std::mutex mutex_;
  std::vector<Sample> samples_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

uint32_t pollTimeoutOf(const bus::DfuDevice::Exchange& exchange) {
  return exchange.reply[1] | (exchange.reply[2] << 8) | (exchange.reply[3] << 16);
}

bool answeredStatus(const bus::DfuDevice::Exchange& exchange) {
  return exchange.setup.request == bus::DfuRequest::getStatus && !exchange.stalled && exchange.reply.size() >= 4;
}

// The waits the unit asked for: the bwPollTimeout of each status reply.
int64_t requestedWaitMs(const bus::DfuDevice& firmware) {
  int64_t total = 0;
  for (const bus::DfuDevice::Exchange& exchange : firmware.exchanges()) {
    if (answeredStatus(exchange)) total += pollTimeoutOf(exchange);
  }
  return total;
}

// The download as the unit saw it: from its first block to its last status
// answer before it was asked back into its application, and the waits it
// asked for in between.
struct DownloadWindow {
  bool found = false;
  std::chrono::steady_clock::time_point first;
  std::chrono::steady_clock::time_point last;
  int64_t requestedMs = 0;
};

DownloadWindow downloadWindow(const bus::DfuDevice& firmware) {
  DownloadWindow window;
  for (const bus::DfuDevice::Exchange& exchange : firmware.exchanges()) {
    if (exchange.setup.request == bus::DfuRequest::dnload && !window.found) {
      window.found = true;
      window.first = exchange.at;
    }
    if (!window.found) continue;
    if (exchange.setup.request == bus::DfuRequest::detach ||
        exchange.setup.request == bus::DfuRequest::rebootIntoApplication) {
      break;
    }
    if (answeredStatus(exchange)) {
      window.requestedMs += pollTimeoutOf(exchange);
      window.last = exchange.at;
    }
  }
  return window;
}

struct UpdateRun {
  bool succeeded = false;
  double wallSeconds = 0;
  int64_t pluginMs = 0;
  int64_t requestedMs = 0;
  int64_t downloadMs = -1;
  int64_t downloadRequestedMs = 0;
};

// One whole update of a freshly plugged unit, timed from the button to the
// result.
UpdateRun updateOnce(RunningApplication& app, const PluginTime& time, bus::DfuDevice::Options options) {
  UpdateRun run;
  bus::reset();
  if (!RunningApplication::runUntil([&] { return app.page->getItems().countItems() == 0; })) return run;
  const AudioInterfaceUnit unit(options);
  if (!RunningApplication::runUntil([&] { return app.listed("PIO0001") != nullptr; })) return run;
  PluginTimeline timeline(time);
  const int64_t pluginStart = time.nowMs();
  const auto start = std::chrono::steady_clock::now();
  if (!app.pressUpdate("PIO0001") || !RunningApplication::runUntil(&RunningApplication::resultShown)) return run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.pluginMs = time.nowMs() - pluginStart;
  run.requestedMs = requestedWaitMs(unit.firmware());
  const DownloadWindow window = downloadWindow(unit.firmware());
  if (window.found) {
    const int64_t first = timeline.pluginMsAt(window.first);
    const int64_t last = timeline.pluginMsAt(window.last);
    if (first >= 0 && last >= first) {
      run.downloadMs = last - first;
      run.downloadRequestedMs = window.requestedMs;
    }
  }
  run.succeeded = EndToEnd::alertTexts().back() == kSuccess;
  return run;
}

void BM_AudioInterfaceUpdate_virtual_time(benchmark::State& state) {
  RunningApplication app;
  PluginTime time;
  if (!app.started || !time.find()) {
    state.SkipWithError("the application with the end-to-end ampbridge did not start");
    return;
  }
  // A jump comes after 20 ms of real time in which no wait began or ended:
  // long enough for the timeline's reader to read each moment the unit saw
  // before the next jump, even on a loaded machine.
  time.useVirtualTime(20000);
  bus::DfuDevice::Options options = AudioInterfaceUnit::options(1, u"PIO0001");
  options.busyPolls = 1;
  options.busyPollTimeoutMs = static_cast<uint32_t>(state.range(0));
  options.manifestPolls = 1;
  options.manifestPollTimeoutMs = kManifestationWaitMs;
  double pluginMs = 0;
  double downloadMs = 0;
  double downloadRequestedMs = 0;
  {
    const QuietLog quiet;
    for (auto _ : state) {
      const UpdateRun run = updateOnce(app, time, options);
      if (!run.succeeded || run.downloadMs < 0) {
        state.SkipWithError("the update did not succeed");
        break;
      }
      state.SetIterationTime(run.wallSeconds);
      pluginMs += double(run.pluginMs);
      downloadMs += double(run.downloadMs);
      downloadRequestedMs += double(run.downloadRequestedMs);
    }
  }
  time.setSpeed(1);
  const double iterations = double(state.iterations());
  if (iterations > 0) {
    state.counters["virtual_ms"] = pluginMs / iterations;
    state.counters["download_ms"] = downloadMs / iterations;
    state.counters["requested_ms"] = downloadRequestedMs / iterations;
    state.counters["fixed_ms"] = (pluginMs - downloadMs) / iterations;
    if (downloadRequestedMs > 0) state.counters["download_ratio"] = downloadMs / downloadRequestedMs;
  }
}
BENCHMARK(BM_AudioInterfaceUpdate_virtual_time)->Arg(10)->Arg(50)->Arg(200)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_AudioInterfaceUpdate_wall_time(benchmark::State& state) {
  RunningApplication app;
  PluginTime time;
  if (!app.started || !time.find()) {
    state.SkipWithError("the application with the end-to-end ampbridge did not start");
    return;
  }
  time.setSpeed(1);
  const bus::DfuDevice::Options options = AudioInterfaceUnit::options(1, u"PIO0001");
  double wallSeconds = 0;
  {
    const QuietLog quiet;
    for (auto _ : state) {
      const UpdateRun run = updateOnce(app, time, options);
      if (!run.succeeded) {
        state.SkipWithError("the update did not succeed");
        break;
      }
      state.SetIterationTime(run.wallSeconds);
      wallSeconds += run.wallSeconds;
    }
  }
  if (state.iterations() > 0) state.counters["wall_ms"] = wallSeconds / double(state.iterations()) * 1000.0;
}
BENCHMARK(BM_AudioInterfaceUpdate_wall_time)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
