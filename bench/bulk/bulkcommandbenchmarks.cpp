// A bulk command round trip on the simulated bus's command device: the
// command channel's ExecuteCommand (frame built, written with the zero-length
// packet rule, reply read by the pipe's worker, matched and copied) beside
// the same exchange in raw transfers through the USB kit (a read kept
// pending, the frame written, the read waited for). The channel's price is
// the ratio; the bus's own cost is in both columns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <usbkit/usbkit.h>

#include "sdk/base/trace.h"
#include "sdk/bulk/bulksubdevicecmd.h"
#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"
#include "simbus/usbdevices.h"

namespace {

// Two benchmarks time the same exchange with one simulated USB device, once through the command
// channel and once in plain kit transfers. Each begins by building a BenchDevice, which resets the
// bus, plugs the device and asks the kit for its identity. The channel then opens by the container
// id text, the raw variant by the device path. Everything opened on the device has to be closed
// before BenchDevice goes, because its destructor resets the bus.
constexpr const char* kFilter = "GUID={69EE78BD-5751-4BB4-B00C-ECE34E011DF8}\n";
constexpr uint8_t kOut = 0x01;
constexpr uint8_t kIn = 0x81;
constexpr uint16_t kPacket = 512;
constexpr uint32_t kMaxLength = 4096;

// The command device plugged at one port, with the kit's entry for it.
struct BenchDevice {
  BenchDevice() {
    SimBus::Usb::reset();
    // The sink ignores what it is given, so trace output adds nothing to the timed round trips.
    korsdk::setTraceSink([](const korsdk::TraceModule&, int, std::string_view) {});
    SimBus::Usb::DeviceDescriptorFields descriptor;
    descriptor.vendorId = 0x1ED8;
    descriptor.productId = 0x0210;
    SimBus::Usb::InterfaceFields vendor;
    vendor.endpoints = {{kOut, 2, kPacket, 0}, {kIn, 2, kPacket, 0}};
    SimBus::Usb::UsbDeviceSpec spec;
    spec.portPath = {9};
    spec.deviceDescriptor = SimBus::Usb::deviceDescriptor(descriptor);
    spec.configurations = {SimBus::Usb::configurationDescriptor({vendor})};
    SimBus::Usb::BulkCommandDevice::Options options;
    options.maxCommandLength = kMaxLength;
    options.maxResponseLength = kMaxLength;
    SimBus::Usb::plug(spec, {std::make_shared<SimBus::Usb::BulkCommandDevice>(options)});

    usbkit::UsbKitInterface& kit = *UsbKitGet();
    usbkit::DeviceFilter filter;
    kit.parseFilter(kFilter, std::strlen(kFilter), &filter);
    usbkit::UsbDeviceListInterface* list = nullptr;
    // With no match, or more than one, identity and containerId keep their initial values. The
    // constructor reports nothing, so the benchmarks depend on the checks of their own open calls.
    if (kit.enumerate(filter, &list) == usbkit::kOk && list->count() == 1) {
      list->instanceId(0, &identity);
      // One character more than the text and filled with zeros, so the string ends properly even
      // if only the text itself is written.
      char text[usbkit::kGuidTextLength + 1] = {};
      kit.guidToText(identity.containerId, text);
      containerId = text;
    }
    if (list != nullptr) {
      list->release();
    }
  }
  ~BenchDevice() {
    SimBus::Usb::reset();
    korsdk::setTraceSink({});
  }

  usbkit::UsbInstanceId identity;
  std::string containerId;
};

class FixedContainerId : public korsdk::ContainerIdSource {
 public:
  explicit FixedContainerId(std::string id) : id_(std::move(id)) {}
  TLSTATUS GetContainerIdUtf8(std::string& containerId) override {
    containerId = id_;
    return TLSTATUS_SUCCESS;
  }

 private:
  std::string id_;
};

void bulkCommandRoundTrip(benchmark::State& state) {
  // Declared first and so destroyed last: the channel is gone before the bus is reset.
  BenchDevice device;
  FixedContainerId audio(device.containerId);
  korsdk::BulkSubdeviceCmd channel;
  if (channel.OpenBulkCmdDevice(audio, kFilter) != TLSTATUS_SUCCESS) {
    state.SkipWithError("the command channel did not open");
    return;
  }
  const std::vector<uint8_t> command(size_t(state.range(0)), 0x5A);
  std::vector<uint8_t> response(kMaxLength);
  for (auto _ : state) {
    uint32_t returned = 0;
    const TLSTATUS status = channel.ExecuteCommand(command.data(), uint32_t(command.size()), response.data(),
                                                   uint32_t(response.size()), &returned, 1000);
    // A good reply is as long as the command, so a shorter or longer one counts as a failure too.
    if (status != TLSTATUS_SUCCESS || returned != command.size()) {
      state.SkipWithError("a command failed");
      break;
    }
    benchmark::DoNotOptimize(response.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void rawTransferRoundTrip(benchmark::State& state) {
  BenchDevice device;
  usbkit::UsbDeviceInterface* usbDevice = nullptr;
  usbkit::UsbInterfaceInterface* usbInterface = nullptr;
  usbkit::UsbTransferInterface* read = nullptr;
  if (UsbKitGet()->openDevice(device.identity.devicePath, &usbDevice) != usbkit::kOk ||
      usbDevice->openInterface(0, &usbInterface) != usbkit::kOk || usbInterface->claim() != usbkit::kOk ||
      usbInterface->createTransfer(kIn, &read) != usbkit::kOk) {
    state.SkipWithError("the interface did not open");
  } else {
    // The payload follows 8 header bytes: 16 makes a frame of 24 bytes, 504 one of 512.
    const size_t length = size_t(state.range(0)) + 8;
    std::vector<uint8_t> frame(length, 0x5A);
    // The length goes in low byte first: 512 is 0x0200, so the bytes are 0x00 and 0x02.
    frame[0] = uint8_t(length);
    frame[1] = uint8_t(length >> 8);
    frame[2] = 1;
    frame[3] = 1;
    frame[5] = frame[6] = frame[7] = 0;
    std::vector<uint8_t> reply(kMaxLength);
    uint8_t id = 0;
    for (auto _ : state) {
      // Ids run from 1 to 255 and then start at 1 again, so 0 is not used.
      id = uint8_t(id == 255 ? 1 : id + 1);
      frame[4] = id;
      uint32_t written = 0;
      // The read is submitted before the frame is written, so a buffer is already waiting when the
      // reply comes.
      bool ok = read->submit(reply.data(), uint32_t(reply.size()), 0) == usbkit::kOk &&
                usbInterface->syncTransfer(kOut, frame.data(), uint32_t(length), 500, &written) == usbkit::kOk;
      // A bulk transfer that fills its last packet has no short packet to mark its end, so an
      // empty one follows. The 512-byte frame needs it, the 24-byte frame does not.
      if (ok && length < kMaxLength && length % kPacket == 0) {
        ok = usbInterface->syncTransfer(kOut, frame.data(), 0, 500, &written) == usbkit::kOk;
      }
      ok = ok && read->wait() == usbkit::kOk && read->transferredLength() == length && reply[4] == id;
      if (!ok) {
        state.SkipWithError("an exchange failed");
        break;
      }
      benchmark::DoNotOptimize(reply.data());
    }
    state.SetItemsProcessed(state.iterations());
  }
  // The chain of opens stops at the first failure, so later pointers may still be null. Release
  // runs in the reverse order of opening.
  if (read != nullptr) read->release();
  if (usbInterface != nullptr) usbInterface->release();
  if (usbDevice != nullptr) usbDevice->release();
}

}  // namespace

// Wall-clock time is used because much of a round trip is spent waiting, which the thread's CPU
// time would leave out.
BENCHMARK(bulkCommandRoundTrip)->Name("bulkcommand/channel")->Arg(16)->Arg(504)->UseRealTime();
BENCHMARK(rawTransferRoundTrip)->Name("bulkcommand/rawtransfers")->Arg(16)->Arg(504)->UseRealTime();
