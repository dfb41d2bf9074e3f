// A 375,496-byte raw image downloaded through the TLDFU_ functions to the
// simulated DFU device, which asks for a bwPollTimeout of 0, 1 or 10 ms once
// per block and holds the host to it (an earlier status request stalls).
// The floor is what the device asks for: blocks x polls x the requested
// wait; "ratio" is the measured time over that floor (target at most 1.05),
// "floor_ms" the floor itself. With a wait of 0 there is no floor and the
// time is the engine's and the bus's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/base/trace.h"
#include "sdk/dfu/api/tldfuapi.h"
#include "simbus/dfudevice.h"
#include "simbus/usb.h"

namespace {

constexpr const char* kFilter = "GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x1ED8,PID=0x004A\n";
constexpr size_t kImageSize = 375496;
constexpr size_t kBlockSize = 4096;
constexpr int kBusyPolls = 1;

struct Download {
  uint32_t enumeration = 0;
  uint32_t device = 0;
  uint32_t image = 0;
  bool ready = false;

  explicit Download(uint32_t pollTimeoutMs) {
    SimBus::Usb::reset();
    SimBus::Usb::DfuDevice::Options options;
    options.mode = SimBus::Usb::DfuDevice::Mode::dfu;
    options.transferSize = kBlockSize;
    options.busyPolls = kBusyPolls;
    options.busyPollTimeoutMs = pollTimeoutMs;
    options.enforcePollTimeout = true;
    SimBus::Usb::DfuDevice::plugNew(options);
    std::vector<uint8_t> bytes(kImageSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    uint32_t count = 0;
    ready = TLDFU_EnumerateUsbDfuDevices(kFilter, &enumeration, &count, 0, 0, 0) == TLSTATUS_SUCCESS &&
            count == 1 && TLDFU_OpenDevice(enumeration, 0, &device, 0) == TLSTATUS_SUCCESS &&
            TLDFU_LoadFirmwareFromBuffer(bytes.data(), bytes.size(), TLDfuImageType_RawBinary, &image, 0) ==
                TLSTATUS_SUCCESS;
  }
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;
  ~Download() {
    TLDFU_CloseDevice(device);
    TLDFU_UnloadFirmwareImage(image);
    TLDFU_CloseEnumeration(enumeration);
    SimBus::Usb::reset();
  }

  // One whole upgrade, polled as a caller polls it; false when it failed.
  bool Run() {
    if (TLDFU_StartUpgrade(device, image, 0, 0) != TLSTATUS_SUCCESS) return false;
    uint32_t state = TLDfuUpgradeState_Initializing;
    while (state != TLDfuUpgradeState_Finished && state != TLDfuUpgradeState_Failed) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (TLDFU_GetUpgradeStatus(device, &state, nullptr, nullptr, nullptr) != TLSTATUS_SUCCESS) return false;
    }
    return TLDFU_FinishUpgrade(device, 0) == TLSTATUS_SUCCESS && state == TLDfuUpgradeState_Finished;
  }
};

// Keeps the engine's trace lines off the benchmark's output while it lives.
struct QuietTrace {
  QuietTrace() : previous(korsdk::setTraceSink([](const korsdk::TraceModule&, int, std::string_view) {})) {}
  ~QuietTrace() { korsdk::setTraceSink(std::move(previous)); }
  korsdk::TraceSink previous;
};

void BM_DfuDownload(benchmark::State& state) {
  const QuietTrace quiet;
  const uint32_t pollTimeoutMs = static_cast<uint32_t>(state.range(0));
  Download download(pollTimeoutMs);
  if (!download.ready) {
    state.SkipWithError("the simulated DFU device was not found");
    return;
  }
  const double blocks = static_cast<double>((kImageSize + kBlockSize - 1) / kBlockSize);
  const double floorMs = blocks * kBusyPolls * pollTimeoutMs;
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!download.Run()) {
      state.SkipWithError("the upgrade failed");
      break;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    totalMs += took.count();
    state.SetIterationTime(took.count() / 1000.0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageSize));
  state.counters["floor_ms"] = floorMs;
  if (floorMs > 0 && state.iterations() > 0) {
    state.counters["ratio"] = totalMs / static_cast<double>(state.iterations()) / floorMs;
  }
}

}  // namespace

BENCHMARK(BM_DfuDownload)->Arg(0)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
