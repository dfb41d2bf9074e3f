// The 375,496-byte download through the DFU device and its USB port on the
// simulated DFU device, which answers dfuDNBUSY once a block with a
// bwPollTimeout of 0, 1 or 10 ms and enforces it (a poll that comes early
// fails the download). The benchmark's own thread reads the upgrade status
// every 50 ms, as the SDK's update object does, so it takes no processor
// from the download it times; the log is off.
//
// The time of an iteration runs from the start of the upgrade to the
// device's last answer (its manifestation done), read from the device's own
// record, so the 50 ms of the status poll do not count. "requested_ms" is
// blocks x busy polls x the requested wait; "ratio" the download's time
// over it (target at most 1.05 for the waits that are not 0);
// "per_block_us" the cost of one block; "poll_cpu_ms" the processor time the
// polling thread spent per download.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/base/trace.h"
#include "sdk/dfu/device/dfudevice.h"
#include "sdk/dfu/port/dfuenumeratorportusbdfu.h"
#include "sdk/dfu/port/dfuvalues.h"
#include "sdk/images/dfuimageproperty.h"
#include "sdk/images/dfuimagerawbinary.h"
#include "simbus/dfudevice.h"

namespace {

constexpr size_t kImageSize = 375496;
constexpr size_t kBlockSize = 4096;
constexpr size_t kBlocks = (kImageSize + kBlockSize - 1) / kBlockSize;
constexpr const char* kFilter = "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x004A\n";
// How often the SDK's update object reads the upgrade status.
constexpr auto kStatusPoll = std::chrono::milliseconds(50);

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_DfuDownload(benchmark::State& state) {
  const auto pollTimeoutMs = static_cast<uint32_t>(state.range(0));
  korsdk::setTraceSink([](const korsdk::TraceModule&, int, std::string_view) {});
  SimBus::Usb::reset();
  SimBus::Usb::DfuDevice::Options options;
  options.mode = SimBus::Usb::DfuDevice::Mode::dfu;
  options.portPath = {11};
  options.busyPolls = 1;
  options.busyPollTimeoutMs = pollTimeoutMs;
  options.enforcePollTimeout = true;
  auto [usb, simulated] = SimBus::Usb::DfuDevice::plugNew(options);

  tldfu::DfuEnumeratorPortUsbDfu enumerator;
  tldfu::DfuDevice device;
  if (enumerator.EnumerateDevices(kFilter, 0) != TLSTATUS_SUCCESS || enumerator.GetDeviceCount() != 1 ||
      device.OpenDevice(enumerator, TLDfuEnumeratorType_UsbDfu, 0, 0) != TLSTATUS_SUCCESS) {
    state.SkipWithError("no simulated DFU device");
    return;
  }
  std::vector<uint8_t> bytes(kImageSize);
  for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<uint8_t>(index * 13);
  auto image = std::make_shared<tldfu::DfuImageRawBinary>();
  image->LoadFirmwareFromBuffer(bytes, 0);

  double totalSeconds = 0;
  double pollCpuSeconds = 0;
  for (auto _ : state) {
    simulated->clearExchanges();
    const double cpuBefore = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (device.StartUpgrade(image, TLDfuImageType_RawBinary, 0, 0) != TLSTATUS_SUCCESS) {
      state.SkipWithError("start failed");
      break;
    }
    uint32_t upgradeState = TLDfuUpgradeState_Initializing;
    TLSTATUS completion = 0;
    while (upgradeState != TLDfuUpgradeState_Finished && upgradeState != TLDfuUpgradeState_Failed) {
      std::this_thread::sleep_for(kStatusPoll);
      device.GetUpgradeStatus(&upgradeState, nullptr, nullptr, &completion);
    }
    pollCpuSeconds += threadCpuSeconds() - cpuBefore;
    device.FinishUpgrade(0);
    const std::vector<SimBus::Usb::DfuDevice::Exchange> exchanges = simulated->exchanges();
    if (upgradeState != TLDfuUpgradeState_Finished || exchanges.empty()) {
      state.SkipWithError("download failed");
      break;
    }
    const double seconds = std::chrono::duration<double>(exchanges.back().at - start).count();
    totalSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double requestedSeconds = static_cast<double>(kBlocks) * 1 * pollTimeoutMs / 1000.0;
  const double iterations = static_cast<double>(state.iterations());
  state.counters["requested_ms"] = requestedSeconds * 1000.0;
  if (iterations > 0) {
    state.counters["per_block_us"] = totalSeconds / iterations / kBlocks * 1e6;
    state.counters["poll_cpu_ms"] = pollCpuSeconds / iterations * 1000.0;
    if (pollTimeoutMs != 0) {
      state.counters["ratio"] = totalSeconds / iterations / requestedSeconds;
    }
  }
  SimBus::Usb::reset();
}
BENCHMARK(BM_DfuDownload)->Arg(0)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
