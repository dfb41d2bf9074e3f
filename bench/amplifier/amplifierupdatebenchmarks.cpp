// The Halbrin LTX's application image (1,946,172 bytes, 60,818 packets of 32
// bytes) sent by the amplifier's update job to the simulated amplifier, while
// a host thread runs the device's poll (transport step and HID input) as the
// host's main loop does.
//
// The bus runs on its virtual clock. Each packet is one report out and one
// in; at 1 ms a report the amplifier's answer comes 2 ms after the request,
// which is also the floor: 2 ms a packet.
//   virtual_ratio   virtual time of the image against that floor (target at
//                   most 1.15);
//   wall_ms         real time of the image, which shows what the job, the
//                   transport and the HID adapter cost themselves;
//   cpu_us_per_packet  the process's CPU time (job thread, host poll and
//                   the simulated bus together) per packet;
//   p99_wall_us, p99_virtual_ms  the 99th percentile of one packet's
//                   exchange in real and in virtual time, to be set against
//                   the 1000 ms a packet may wait for its answer.
//
// The same update to an amplifier that answers DeviceDetect and UpdateStart
// and then nothing, on the real clock: the job fails when its first packet's
// wait runs out, while the host's main loop goes on.
//   max_main_pass_ms  the longest pass of the host's main loop (the device's
//                   step and the HID input poll) during the update (target at
//                   most 20 ms: the window answers meanwhile);
//   failed_after_ms  how long the update took to fail.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "ampbridge/testing/bushidmanager.h"
#include "ampbridge/testing/fakehost.h"
#include "core/runtime/coretime.h"
#include "deziv/testing/nullnetworkmanager.h"
#include "families/devices/corvelmessagedevice.h"
#include "families/managers/hostusbdevicesource.h"
#include "families/models/embeddedimages.h"
#include "hostinterfaces/resultcodes.h"
#include "simamplifier/amplifier.h"
#include "simbus/simbus.h"

namespace {

using namespace Gearbay::Host;

constexpr int64_t kAnswerLatencyMs = 2;  // one report out and one in, 1 ms each
constexpr double kFloorMsPerPacket = 2.0;

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Times every exchange the job makes over the adapter's channel.
class TimedChannel final : public DeviceChannel {
public:
  explicit TimedChannel(DeviceChannel* inner) : inner_(inner) {}
  void SetReceiver(FrameReceiver* receiver) override { inner_->SetReceiver(receiver); }
  void ClearReceiver() override { inner_->ClearReceiver(); }
  int32_t Write(const uint8_t* data, size_t length) override { return inner_->Write(data, length); }
  std::vector<std::vector<uint8_t>> ReadPending(size_t maxReports) override { return inner_->ReadPending(maxReports); }
  int32_t SendFrames(const std::vector<std::vector<uint8_t>>& frames,
                     std::vector<std::vector<uint8_t>>* earlier) override {
    return inner_->SendFrames(frames, earlier);
  }
  int32_t WriteRead(uint8_t* reply, size_t capacity, const uint8_t* data, size_t length, size_t* received) override {
    busy_ = true;
    const auto wallBefore = std::chrono::steady_clock::now();
    const int64_t virtualBefore = SimBus::clockMs();
    const int32_t result = inner_->WriteRead(reply, capacity, data, length, received);
    const auto wallAfter = std::chrono::steady_clock::now();
    wallUs.push_back(std::chrono::duration<double, std::micro>(wallAfter - wallBefore).count());
    virtualMs.push_back(double(SimBus::clockMs() - virtualBefore));
    lastExchangeEnd_ = wallAfter.time_since_epoch().count();
    busy_ = false;
    return result;
  }
  // No exchange runs and none has for a while: the job waits for an answer
  // that only a moving clock brings (a request the host's poll sent).
  bool idleFor(std::chrono::microseconds quiet) const {
    if (busy_) return false;
    const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - lastExchangeEnd_.load();
    return std::chrono::steady_clock::duration(since) >= quiet;
  }

  std::vector<double> wallUs;
  std::vector<double> virtualMs;

private:
  DeviceChannel* inner_;
  std::atomic<bool> busy_{false};
  std::atomic<std::chrono::steady_clock::rep> lastExchangeEnd_{0};
};

struct NoListener final : DeviceFamilyListener {
  bool hostQuery() override { return false; }
  void sourceChanged(int32_t) override {}
  HostServicesInterface* getHostServices() override { return services; }
  HostServicesInterface* services = nullptr;
};

class Network final : public Deziv::Testing::NullNetworkManager {};

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size())));
  std::nth_element(values.begin(), values.begin() + ptrdiff_t(at), values.end());
  return values[at];
}

// The Halbrin LTX on the simulated bus, opened by the host's HID device
// source as the host opens it; the device is polled by the benchmark's own
// host loop.
struct UpdateRig {
  BusHidManager manager;
  FakeHost host;
  NoListener listener;
  HostUsbDeviceSource source;
  SimAmp::Amplifier amplifier{SimAmp::Model::halbrinLtx, L"A1", "/dev/hidraw1"};
  Network network;
  std::unique_ptr<CorvelMessageDevice> device;
  DeviceAdapter* adapter = nullptr;

  UpdateRig() {
    host.hidManager = static_cast<DevWatch::UsbHidManagerInterface*>(&manager);
    listener.services = &host;
    amplifier.plug();
  }

  // Null once the device is open, else what failed.
  const char* open() {
    DeviceInfoRecord record;
    record.typeId = DeviceModelRecord::typeIdOf(SimAmp::kVendorId, SimAmp::productId(SimAmp::Model::halbrinLtx));
    record.deviceId = "A1";
    record.serial = "A1";
    record.keepOpenDuringUpdate = 1;
    device = std::make_unique<CorvelMessageDevice>(record, nullptr, &network);
    if (source.start(&listener) != kResultSuccess) return "no HID source";
    manager.arrived(SimAmp::productId(SimAmp::Model::halbrinLtx), "A1");
    if (source.createAdapter(&adapter, 0) != kResultSuccess) return "no adapter";
    device->attachAdapter(adapter);
    device->openStep();
    return nullptr;
  }

  // Waits (up to 5 s, while the host loop runs) for the transport to connect.
  bool connected() const {
    for (int i = 0; i < 5000 && device->transport().state() != bootloader::TransportState::Connected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return device->transport().state() == bootloader::TransportState::Connected;
  }
};

// Starts the job on the application image and polls it every `pollEvery`,
// as the update driver does, until it ends: the start's or the last poll's
// result, and Wait's.
std::pair<int32_t, int32_t> runToEnd(FirmwareJob& job, const EmbeddedImage& image,
                                     std::chrono::milliseconds pollEvery) {
  int32_t result = job.Start(image.data, image.size, kSectionApplication, false);
  int32_t finished = 0, current = 0, total = 0;
  while (result == kResultSuccess && !finished) {
    std::this_thread::sleep_for(pollEvery);
    result = job.GetProgress(&finished, &current, &total);
  }
  return {result, job.Wait()};
}

void BM_AmplifierApplicationUpdate(benchmark::State& state) {
  const EmbeddedImage* image = embeddedImage(EmbeddedImageId::HalbrinLtxApplication);
  if (image == nullptr) {
    state.SkipWithError("no application image");
    return;
  }
  SimBus::reset();
  SimBus::useVirtualClock();
  const CoreTimeSource previousClock = coreSetTimeSource(&SimBus::clockMs);
  UpdateRig rig;
  rig.amplifier.setReplyLatency(kAnswerLatencyMs);
  if (const char* failure = rig.open()) {
    state.SkipWithError(failure);
    return;
  }
  std::unique_ptr<CorvelMessageDevice>& device = rig.device;
  HostUsbDeviceSource& source = rig.source;
  TimedChannel channel(rig.adapter->channel());
  device->transport().SetAdapter(&channel);

  // The host's main loop: the device's poll. A data packet's exchange moves
  // the clock itself; the answers to requests the poll sends (DeviceDetect,
  // UpdateStart, UpdateEnd) come only as the clock moves on, which this loop
  // does while no exchange runs. A stall of the job thread therefore counts
  // against the result.
  std::atomic<bool> stop{false};
  std::thread hostLoop([&] {
    while (!stop) {
      if (channel.idleFor(std::chrono::microseconds(500))) SimBus::advanceClock(1);
      device->step();
      source.pollInput();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  if (!rig.connected()) state.SkipWithError("not connected");

  const int64_t packets = (image->size + 31) / 32;
  double virtualMsTotal = 0, wallMsTotal = 0, cpuSecondsTotal = 0;
  for (auto _ : state) {
    channel.wallUs.clear();
    channel.virtualMs.clear();
    channel.wallUs.reserve(size_t(packets) + 4);
    channel.virtualMs.reserve(size_t(packets) + 4);
    std::unique_ptr<FirmwareJob> job(device->createUpdateJob());
    const int64_t virtualStart = SimBus::clockMs();
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    const auto [result, waited] = runToEnd(*job, *image, std::chrono::milliseconds(1));
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    const int64_t virtualMs = SimBus::clockMs() - virtualStart;
    if (result != kResultSuccess || waited != kResultSuccess) {
      state.SkipWithError("the update failed");
      break;
    }
    state.SetIterationTime(wallMs / 1000.0);
    virtualMsTotal += double(virtualMs);
    wallMsTotal += wallMs;
    cpuSecondsTotal += cpuSeconds;
  }
  stop = true;
  hostLoop.join();

  const double iterations = double(std::max<int64_t>(1, state.iterations()));
  state.counters["packets"] = double(packets);
  state.counters["virtual_ratio"] = virtualMsTotal / iterations / (double(packets) * kFloorMsPerPacket);
  state.counters["wall_ms"] = wallMsTotal / iterations;
  state.counters["cpu_us_per_packet"] = cpuSecondsTotal / iterations / double(packets) * 1e6;
  state.counters["wall_us_per_packet"] = wallMsTotal / iterations / double(packets) * 1e3;
  state.counters["p99_wall_us"] = percentile(channel.wallUs, 0.99);
  state.counters["p99_virtual_ms"] = percentile(channel.virtualMs, 0.99);
  state.counters["max_virtual_ms"] =
      channel.virtualMs.empty() ? 0 : *std::max_element(channel.virtualMs.begin(), channel.virtualMs.end());

  device->transport().SetAdapter(nullptr);
  device->close();
  device.reset();
  source.stop();
  coreSetTimeSource(previousClock);
  SimBus::useRealClock();
}
BENCHMARK(BM_AmplifierApplicationUpdate)->Name("amplifierupdate/halbrin_ltx_application")->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// The host's main loop while an update goes to an amplifier that has fallen
// silent after UpdateStart: every pass is timed.
void BM_AmplifierSilentUpdateMainThread(benchmark::State& state) {
  const EmbeddedImage* image = embeddedImage(EmbeddedImageId::HalbrinLtxApplication);
  if (image == nullptr) {
    state.SkipWithError("no application image");
    return;
  }
  SimBus::reset();
  SimBus::useRealClock();
  UpdateRig rig;
  if (const char* failure = rig.open()) {
    state.SkipWithError(failure);
    return;
  }
  SimAmp::Amplifier& amplifier = rig.amplifier;
  std::unique_ptr<CorvelMessageDevice>& device = rig.device;
  HostUsbDeviceSource& source = rig.source;

  std::atomic<bool> stop{false};
  std::atomic<double> longestPassMs{0};
  std::atomic<bool> measuring{false};
  std::thread hostLoop([&] {
    while (!stop) {
      const auto before = std::chrono::steady_clock::now();
      device->step();
      source.pollInput();
      const double passMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
      if (measuring && passMs > longestPassMs) longestPassMs = passMs;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  if (!rig.connected()) state.SkipWithError("not connected");

  double failedAfterMs = 0;
  for (auto _ : state) {
    // Silent from the first packet on: every packet and the end are lost.
    for (int nth = 1; nth <= 4; ++nth)
      amplifier.arm(SimAmp::Request::updateData, nth, SimAmp::Fault{SimAmp::Fault::Kind::silence, SimAmp::Status::success, 0});
    amplifier.arm(SimAmp::Request::updateEnd, 1, SimAmp::Fault{SimAmp::Fault::Kind::silence, SimAmp::Status::success, 0});
    std::unique_ptr<FirmwareJob> job(device->createUpdateJob());
    measuring = true;
    const auto wallStart = std::chrono::steady_clock::now();
    const auto [result, waited] = runToEnd(*job, *image, std::chrono::milliseconds(5));
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    measuring = false;
    if (result != kResultUpdateFailed || waited != kResultUpdateFailed) {
      state.SkipWithError("the update to a silent amplifier did not fail");
      break;
    }
    state.SetIterationTime(wallMs / 1000.0);
    failedAfterMs = std::max(failedAfterMs, wallMs);
  }
  stop = true;
  hostLoop.join();
  state.counters["max_main_pass_ms"] = longestPassMs.load();
  state.counters["failed_after_ms"] = failedAfterMs;

  device->close();
  device.reset();
  source.stop();
}
BENCHMARK(BM_AmplifierSilentUpdateMainThread)->Name("amplifierupdate/silent_amplifier_main_thread")->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
