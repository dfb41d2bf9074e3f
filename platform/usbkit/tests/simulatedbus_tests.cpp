// The kit on the simulated bus: the same libusb calls as in production, made
// to a fake libusb-1.0.so.0 whose devices are built from raw descriptors.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"
#include "simbus/usbdevices.h"
#include "usbkit/usbkit.h"

namespace {

namespace Sim = SimBus::Usb;
using Sim::Bytes;

constexpr const char* kBulkGuid = "{69EE78BD-5751-4BB4-B00C-ECE34E011DF8}";    // the command interface
constexpr const char* kDriverGuid = "{30A505D7-159E-4585-B453-768409AA2D22}";  // the audio driver's class
// Endpoint 1 in both directions. Bit 7 of a USB endpoint address is the direction, set for device
// to host, so 0x01 is written to and 0x81 is read from.
constexpr uint8_t kOut = 0x01;
constexpr uint8_t kIn = 0x81;

usbkit::UsbKitInterface& kit() { return *UsbKitGet(); }

usbkit::DeviceFilter filterOf(const std::string& text) {
  usbkit::DeviceFilter filter;
  EXPECT_EQ(kit().parseFilter(text.data(), text.size(), &filter), usbkit::kOk) << text;
  return filter;
}

// Copies the identities out and releases the list, so callers have nothing to give back. EXPECT
// does not stop on a failure, hence the null check before the list is used.
std::vector<usbkit::UsbInstanceId> enumerate(const std::string& filterText) {
  usbkit::UsbDeviceListInterface* list = nullptr;
  EXPECT_EQ(kit().enumerate(filterOf(filterText), &list), usbkit::kOk);
  std::vector<usbkit::UsbInstanceId> found;
  if (list == nullptr) {
    return found;
  }
  for (uint32_t i = 0; i < list->count(); ++i) {
    usbkit::UsbInstanceId identity;
    EXPECT_EQ(list->instanceId(i, &identity), usbkit::kOk);
    found.push_back(identity);
  }
  list->release();
  return found;
}

std::string text(const usbkit::Guid& guid) {
  char buffer[usbkit::kGuidTextLength + 1];
  kit().guidToText(guid, buffer);
  return buffer;
}

// An audio interface with its bulk command channel: audio control and
// streaming interfaces 0 and 1, the vendor interface 2 with two settings.
Sim::UsbDeviceSpec audioInterfaceSpec(uint16_t productId, std::vector<uint8_t> portPath, uint16_t packetSize = 512) {
  Sim::UsbDeviceSpec spec;
  spec.busNumber = 1;
  spec.portPath = std::move(portPath);
  spec.deviceDescriptor = Sim::deviceDescriptor({.vendorId = 0x194F, .productId = productId, .bcdDevice = 0x0123});
  const std::vector<Sim::EndpointFields> bulk{{kOut, 2, packetSize, 0}, {kIn, 2, packetSize, 0}};
  // Setting 0 of interface 2 has no endpoints; the bulk pair exists in setting 1 alone. Bulk
  // traffic therefore needs setAlternateSetting(1) first, as openCommandInterface() does.
  spec.configurations = {Sim::configurationDescriptor({
      {.number = 0, .interfaceClass = 0x01, .interfaceSubClass = 0x01, .interfaceProtocol = 0x20},
      {.number = 1, .interfaceClass = 0x01, .interfaceSubClass = 0x02, .interfaceProtocol = 0x20},
      {.number = 2, .alternateSetting = 0, .interfaceClass = 0xFF},
      {.number = 2, .alternateSetting = 1, .interfaceClass = 0xFF, .endpoints = bulk},
  })};
  // The numbers are string descriptor indexes; the descriptor test asks for 2 and 3.
  spec.strings = {{1, u"Maker"}, {2, u"Tamrick 4"}, {3, u"SN0042"}};
  return spec;
}

// Gives each test an empty bus and owns the kit objects the test makes through its helpers. Google
// Test runs TearDown() before the destructor, so whatever a test left open is released by
// closeAll() after the bus was reset.
class SimulatedBus : public ::testing::Test {
 protected:
  void SetUp() override { Sim::reset(); }
  void TearDown() override { Sim::reset(); }

  Sim::UsbDevice plugAudioInterface(uint16_t productId, std::vector<uint8_t> portPath,
                                    std::shared_ptr<Sim::BulkCommandDevice> commands = nullptr) {
    if (!commands) {
      // Must be the number of the vendor interface in audioInterfaceSpec(), whose endpoints carry
      // the commands.
      commands = std::make_shared<Sim::BulkCommandDevice>(Sim::BulkCommandDevice::Options{.interfaceNumber = 2});
    }
    // Kept so that a test can look at the commands that arrived. With several devices plugged,
    // this is the last one's.
    commands_ = commands;
    return Sim::plug(audioInterfaceSpec(productId, std::move(portPath)), {commands});
  }

  // Opens the first command interface found and claims it in setting 1.
  void openCommandInterface() {
    const auto found = enumerate(std::string("GUID=") + kBulkGuid + "\n");
    ASSERT_FALSE(found.empty());
    ASSERT_EQ(kit().openDevice(found[0].devicePath, &device_), usbkit::kOk);
    ASSERT_EQ(device_->openInterface(2, &interface_), usbkit::kOk);
    // The order matters: before the claim, choosing a setting is refused with kNotOpened, and
    // without setting 1 there is no endpoint to use.
    ASSERT_EQ(interface_->claim(), usbkit::kOk);
    ASSERT_EQ(interface_->setAlternateSetting(1), usbkit::kOk);
  }

  // Releasing a transfer cancels it and waits for its end, so these go before the interface and
  // the device. The pointers are cleared as well: the destructor calls this again after a test
  // that has already done so, and then finds nothing to release.
  void closeAll() {
    for (usbkit::UsbTransferInterface* transfer : transfers_) {
      transfer->release();
    }
    transfers_.clear();
    if (interface_ != nullptr) {
      interface_->release();
      interface_ = nullptr;
    }
    if (device_ != nullptr) {
      device_->release();
      device_ = nullptr;
    }
  }

  // The fixture keeps the transfer and closeAll() releases it, so a test must not release it
  // itself.
  usbkit::UsbTransferInterface* transfer(uint8_t endpoint) {
    usbkit::UsbTransferInterface* made = nullptr;
    EXPECT_EQ(interface_->createTransfer(endpoint, &made), usbkit::kOk);
    transfers_.push_back(made);
    return made;
  }

  ~SimulatedBus() override { closeAll(); }

  std::shared_ptr<Sim::BulkCommandDevice> commands_;
  usbkit::UsbDeviceInterface* device_ = nullptr;
  usbkit::UsbInterfaceInterface* interface_ = nullptr;
  std::vector<usbkit::UsbTransferInterface*> transfers_;
};

// A fault on the control requests with this bRequest.
Sim::Fault requestFault(uint8_t request, Sim::Fault::Action action, int times = 1) {
  // Callers add what the action needs beyond this, such as length for a short reply or delayMs for
  // a delay.
  Sim::Fault fault;
  fault.match.request = request;
  fault.action = action;
  fault.times = times;
  return fault;
}

// An eight-byte header followed by the payload; the bytes not set here stay 0. Four payload bytes
// make a frame of 12, and bytes[0] is 12. The length has a single byte, so a payload can have at
// most 247 bytes.
Bytes frame(uint8_t id, const Bytes& payload) {
  Bytes bytes(8 + payload.size(), 0);
  bytes[0] = static_cast<uint8_t>(bytes.size());
  bytes[2] = 1;     // protocol id
  bytes[3] = 0x01;  // message code
  bytes[4] = id;
  for (size_t i = 0; i < payload.size(); ++i) {
    bytes[8 + i] = payload[i];
  }
  return bytes;
}

TEST_F(SimulatedBus, EnumeratesTheInterfacesOfAGuidWithTheirDevicesIdentity) {
  plugAudioInterface(0x0407, {3});
  plugAudioInterface(0x0406, {4, 2});
  // Same vendor and product id as the first device, so the interface's subclass is what must keep
  // it out of the result.
  Sim::UsbDeviceSpec other = audioInterfaceSpec(0x0407, {5});
  other.configurations = {Sim::configurationDescriptor({{.number = 0, .interfaceClass = 0xFF, .interfaceSubClass = 1}})};
  Sim::plug(other);  // a vendor interface of another subclass is not the command interface

  const auto bulk = enumerate(std::string("GUID=") + kBulkGuid + "\n");
  ASSERT_EQ(bulk.size(), 2u);
  // Reads as bus 1, port 3, interface 2. For the second device the path runs through a hub, and
  // its ports are joined by a dot: 4.2.
  EXPECT_STREQ(bulk[0].devicePath, "usb:1-3:2");
  EXPECT_STREQ(bulk[0].instanceId, "USB\\VID_194F&PID_0407&MI_02\\1-3");
  EXPECT_EQ(bulk[0].vendorId, 0x194F);
  EXPECT_EQ(bulk[0].productId, 0x0407);
  EXPECT_EQ(bulk[0].bcdDevice, 0x0123);
  EXPECT_EQ(bulk[0].interfaceNumber, 2);
  EXPECT_STREQ(bulk[1].devicePath, "usb:1-4.2:2");
  // Two units on different ports are two physical devices, and the container id follows the port
  // path.
  EXPECT_NE(bulk[0].containerId, bulk[1].containerId);

  // The id list narrows the devices; the audio driver's class finds the
  // audio control interface of the same physical device, same container id.
  const auto audio = enumerate(std::string("GUID=") + kDriverGuid + "\nVID=0x194F,PID=0x0406\n");
  ASSERT_EQ(audio.size(), 1u);
  // Interface 0 has class 1 and subclass 1, which this GUID stands for. Interface 1 has subclass 2
  // and is not listed, so the count above is 1 for this device.
  EXPECT_EQ(audio[0].interfaceNumber, 0);
  EXPECT_EQ(text(audio[0].containerId), text(bulk[1].containerId));
  // A known class with an id that no plugged device has is no error: the helper expects kOk and
  // gets an empty list.
  EXPECT_TRUE(enumerate(std::string("GUID=") + kBulkGuid + "\nVID=0x194F,PID=0x0999\n").empty());
}

TEST_F(SimulatedBus, ADeviceKeepsItsContainerIdWhenItComesBackOnItsPort) {
  const Sim::UsbDevice device = plugAudioInterface(0x0407, {2});
  const auto before = enumerate(std::string("GUID=") + kBulkGuid + "\n");
  Sim::unplug(device);
  EXPECT_TRUE(enumerate(std::string("GUID=") + kBulkGuid + "\n").empty());
  // Back on the same bus and port, which is what the container id and the path are made from, so
  // both must come out as before.
  Sim::replug(device);
  const auto after = enumerate(std::string("GUID=") + kBulkGuid + "\n");
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(before[0].containerId, after[0].containerId);
  EXPECT_STREQ(before[0].devicePath, after[0].devicePath);
}

TEST_F(SimulatedBus, ReadsTheRawDescriptorsAndStrings) {
  const Sim::UsbDevice device = plugAudioInterface(0x0407, {1});
  openCommandInterface();
  // The descriptors the device was built from, byte for byte, are the expected values below.
  const Sim::UsbDeviceSpec spec = Sim::spec(device);

  // The standard device descriptor is 18 bytes long.
  uint8_t deviceDescriptor[18] = {};
  ASSERT_EQ(device_->getDeviceDescriptor(deviceDescriptor), usbkit::kOk);
  EXPECT_EQ(Bytes(deviceDescriptor, deviceDescriptor + 18), spec.deviceDescriptor);

  uint32_t length = 0;
  // Asking with no buffer gives the size: the call answers kBufferTooSmall but still stores the
  // full length, which the second call then allocates.
  EXPECT_EQ(device_->getConfigurationDescriptor(nullptr, 0, &length), usbkit::kBufferTooSmall);
  ASSERT_EQ(length, spec.configurations[0].size());
  std::vector<uint8_t> config(length);
  ASSERT_EQ(device_->getConfigurationDescriptor(config.data(), length, &length), usbkit::kOk);
  EXPECT_EQ(config, spec.configurations[0]);

  char16_t buffer[128] = {};
  uint32_t items = 0;
  // String index 0 holds no text but the list of language ids. Here it has one entry, 0x0409, US
  // English, which the later calls ask for.
  ASSERT_EQ(device_->getStringDescriptor(0, 0, buffer, 128, &items), usbkit::kOk);
  ASSERT_EQ(items, 1u);
  EXPECT_EQ(buffer[0], 0x0409);
  ASSERT_EQ(device_->getStringDescriptor(2, 0x0409, buffer, 128, &items), usbkit::kOk);
  EXPECT_EQ(std::u16string(buffer, items), u"Tamrick 4");
  // The string has nine characters and the call is told there is room for four.
  EXPECT_EQ(device_->getStringDescriptor(2, 0x0409, buffer, 4, &items), usbkit::kBufferTooSmall);

  // A reply shorter than its own bLength is refused.
  Sim::Fault shortString = requestFault(6, Sim::Fault::Action::shortReply);
  // Request 6 is GET_DESCRIPTOR. String 3 has six UTF-16 characters, so its bLength is 2 + 6 * 2 =
  // 14, and a reply cut to five bytes contradicts it.
  shortString.length = 5;
  Sim::addFault(device, shortString);
  EXPECT_EQ(device_->getStringDescriptor(3, 0x0409, buffer, 128, &items), usbkit::kInvalidDescriptor);
  usbkit::UsbInstanceId identity;
  ASSERT_EQ(device_->instanceId(&identity), usbkit::kOk);
  // The device was opened by the path of its command interface, and its identity keeps that
  // interface number.
  EXPECT_EQ(identity.interfaceNumber, 2);
  usbkit::UsbSpeed speed = usbkit::UsbSpeed::kUnknown;
  ASSERT_EQ(device_->querySpeed(&speed), usbkit::kOk);
  EXPECT_EQ(speed, usbkit::UsbSpeed::kHigh);
}

TEST_F(SimulatedBus, ClaimsAndSelectsTheAlternateSetting) {
  const Sim::UsbDevice device = plugAudioInterface(0x0407, {1});
  const auto found = enumerate(std::string("GUID=") + kBulkGuid + "\n");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(kit().openDevice(found[0].devicePath, &device_), usbkit::kOk);
  usbkit::UsbInterfaceInterface* missing = nullptr;
  // The configuration has the interfaces 0, 1 and 2.
  EXPECT_EQ(device_->openInterface(7, &missing), usbkit::kNotAvailable);
  ASSERT_EQ(device_->openInterface(2, &interface_), usbkit::kOk);
  EXPECT_EQ(interface_->setAlternateSetting(1), usbkit::kNotOpened);  // not claimed yet
  ASSERT_EQ(interface_->claim(), usbkit::kOk);
  EXPECT_TRUE(Sim::claimed(device, 2));
  ASSERT_EQ(interface_->setAlternateSetting(1), usbkit::kOk);
  EXPECT_EQ(Sim::alternateSetting(device, 2), 1);
  ASSERT_EQ(interface_->releaseClaim(), usbkit::kOk);
  EXPECT_FALSE(Sim::claimed(device, 2));
  // Whatever order the owner releases them in, the handle closes once both are gone.
  device_->release();
  device_ = nullptr;
  // The interface object shares ownership of the device handle, so releasing the device object
  // alone leaves the handle open.
  EXPECT_EQ(Sim::openHandles(device), 1);
  interface_->release();
  interface_ = nullptr;
  EXPECT_EQ(Sim::openHandles(device), 0);
}

TEST_F(SimulatedBus, ControlTransfersPassTheirTimeOutToTheBus) {
  const Sim::UsbDevice device = plugAudioInterface(0x0407, {1});
  openCommandInterface();
  // Request type 0xC1 is a vendor request to an interface with data coming back. The last two
  // fields are the interface number, 2, and the reply length, 2.
  const usbkit::UsbSetupPacket version{0xC1, 0, 0, 2, 2};
  uint8_t reply[2] = {};
  uint32_t received = 0;
  ASSERT_EQ(interface_->controlTransfer(version, reply, 1000, &received), usbkit::kOk);
  EXPECT_EQ(received, 2u);
  EXPECT_EQ(reply[0], 1);  // the device's protocol version 1.0

  // A device that answers later than the time-out: the request times out;
  // given time enough (or none at all), it is answered.
  Sim::Fault late = requestFault(0, Sim::Fault::Action::delay, 3);
  // Lies between the two time-outs below: longer than 10 ms, far shorter than 5000 ms. The fault
  // is set for three requests, one for each of the next three calls.
  late.delayMs = 40;
  Sim::addFault(device, late);
  EXPECT_EQ(interface_->controlTransfer(version, reply, 10, &received), usbkit::kTimeout);
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(interface_->controlTransfer(version, reply, 5000, &received), usbkit::kOk);
  // A time-out of 0 means no limit, as it does in libusb, so the late answer is still accepted.
  EXPECT_EQ(interface_->controlTransfer(version, reply, 0, &received), usbkit::kOk);
  // A stalled request.
  Sim::addFault(device, requestFault(0, Sim::Fault::Action::stall));
  EXPECT_EQ(interface_->controlTransfer(version, reply, 1000, &received), usbkit::kStalled);
}

TEST_F(SimulatedBus, BulkTransfersCompleteOnTheKitsThreadAndAreWaitedFor) {
  plugAudioInterface(0x0407, {1});
  openCommandInterface();
  usbkit::UsbTransferInterface* read = transfer(kIn);
  uint8_t buffer[512] = {};
  // The read is queued before the command is sent, so that the reply finds a buffer. With a
  // time-out of 0 it stays pending however long the reply takes.
  ASSERT_EQ(read->submit(buffer, sizeof(buffer), 0), usbkit::kOk);
  // A transfer object carries one submission at a time. The refusal comes before anything of the
  // pending read is changed, so that read still completes below.
  EXPECT_EQ(read->submit(buffer, sizeof(buffer), 0), usbkit::kInUse);
  Bytes command = frame(7, {1, 2, 3, 4});
  uint32_t written = 0;
  ASSERT_EQ(interface_->syncTransfer(kOut, command.data(), static_cast<uint32_t>(command.size()), 500, &written),
            usbkit::kOk);
  EXPECT_EQ(written, command.size());
  ASSERT_EQ(read->wait(), usbkit::kOk);
  EXPECT_FALSE(read->isPending());
  // Eight header bytes and the four payload bytes, which come back from the device as they were
  // sent.
  ASSERT_EQ(read->transferredLength(), 12u);
  EXPECT_EQ(buffer[4], 7);  // the command's id
  EXPECT_EQ(Bytes(buffer + 8, buffer + 12), (Bytes{1, 2, 3, 4}));
  ASSERT_EQ(commands_->commands().size(), 1u);
  EXPECT_EQ(commands_->commands()[0], command);
}

// An abort that meets a read just being submitted on another thread still
// ends it: reads without a time-out on an endpoint that never answers are
// each ended by the aborts of a second thread, however they interleave.
TEST_F(SimulatedBus, AnAbortRacingASubmitOnAnotherThreadStillEndsTheRead) {
  plugAudioInterface(0x0407, {1});
  openCommandInterface();
  usbkit::UsbTransferInterface* read = transfer(kIn);
  std::atomic<bool> reading{true};
  // Aborts without a pause, so that some of them fall between submit() marking the read pending
  // and libusb having it. At that point there is nothing for libusb to cancel, and submit() has to
  // pass the cancel on afterwards.
  std::thread aborter([&] {
    while (reading) {
      interface_->abortPipe(kIn);
    }
  });
  uint8_t buffer[512] = {};
  int aborted = 0;
  for (int round = 0; round < 3000; ++round) {
    // A cancel lost in that gap would leave wait() blocked for good if no later abort came, as
    // nothing else ends a read without a time-out here.
    if (read->submit(buffer, sizeof(buffer), 0) == usbkit::kOk && read->wait() == usbkit::kAborted) {
      ++aborted;
    }
  }
  // Stopped and joined before the test ends, because the fixture then releases the interface this
  // thread uses.
  reading = false;
  aborter.join();
  // A smaller count means that a submit failed or that a read ended with some other status.
  EXPECT_EQ(aborted, 3000);
}

TEST_F(SimulatedBus, AbortCancelsThePendingTransfersOfOneEndpoint) {
  const Sim::UsbDevice device = plugAudioInterface(0x0407, {1});
  openCommandInterface();
  usbkit::UsbTransferInterface* first = transfer(kIn);
  usbkit::UsbTransferInterface* second = transfer(kIn);
  uint8_t a[512];
  uint8_t b[512];
  ASSERT_EQ(first->submit(a, sizeof(a), 0), usbkit::kOk);
  ASSERT_EQ(second->submit(b, sizeof(b), 0), usbkit::kOk);
  // Cancelling by itself just asks for the end; the abort also waits for the completions, so the
  // checks below need no wait of their own.
  ASSERT_EQ(interface_->abortPipe(kIn), usbkit::kOk);
  // Both are complete when the abort returns.
  EXPECT_FALSE(first->isPending());
  EXPECT_FALSE(second->isPending());
  EXPECT_EQ(first->completionStatus(), usbkit::kAborted);
  // Waiting for a transfer that is already complete returns at once with the stored status.
  EXPECT_EQ(second->wait(), usbkit::kAborted);
  EXPECT_EQ(Sim::endpointCounts(device, kIn).cancels, 2);
  EXPECT_EQ(Sim::pendingTransfers(device), 0);
  // The other endpoint is untouched; a released pending transfer is cancelled.
  ASSERT_EQ(first->submit(a, sizeof(a), 0), usbkit::kOk);
  // The whole address is compared, direction bit included, so aborting 0x01 leaves the read on
  // 0x81 alone.
  EXPECT_EQ(interface_->abortPipe(kOut), usbkit::kOk);
  EXPECT_TRUE(first->isPending());
  // Called here and not left to the destructor, because the read is still pending on a buffer
  // local to this test.
  closeAll();
  EXPECT_EQ(Sim::pendingTransfers(device), 0);
}

TEST_F(SimulatedBus, AStalledEndpointWorksAgainAfterItsPipeIsReset) {
  const Sim::UsbDevice device = plugAudioInterface(0x0407, {1});
  openCommandInterface();
  usbkit::UsbTransferInterface* read = transfer(kIn);
  uint8_t buffer[512];
  Sim::stallEndpoint(device, kIn);
  // The stall does not show at submission, which succeeds; it arrives as the status of the
  // completed read.
  ASSERT_EQ(read->submit(buffer, sizeof(buffer), 0), usbkit::kOk);
  EXPECT_EQ(read->wait(), usbkit::kStalled);
  ASSERT_EQ(interface_->resetPipe(kIn), usbkit::kOk);
  // Resetting the pipe must reach the bus as one clear-halt request, and the next read then
  // receives data again.
  EXPECT_EQ(Sim::endpointCounts(device, kIn).clearHalts, 1);
  ASSERT_EQ(read->submit(buffer, sizeof(buffer), 0), usbkit::kOk);
  Sim::sendIn(device, kIn, {9, 9, 9});
  EXPECT_EQ(read->wait(), usbkit::kOk);
  EXPECT_EQ(read->transferredLength(), 3u);
}

TEST_F(SimulatedBus, UnplugDuringATransferEndsItAndEveryLaterCall) {
  const Sim::UsbDevice device = plugAudioInterface(0x0407, {1});
  openCommandInterface();
  usbkit::UsbTransferInterface* read = transfer(kIn);
  uint8_t buffer[512];
  ASSERT_EQ(read->submit(buffer, sizeof(buffer), 0), usbkit::kOk);
  Sim::unplug(device);
  // The read has no time-out, so the unplugging has to complete it, or this wait would never
  // return.
  EXPECT_EQ(read->wait(), usbkit::kDeviceGone);
  EXPECT_EQ(read->submit(buffer, sizeof(buffer), 0), usbkit::kDeviceGone);
  // A submission that libusb refuses is taken back, so the object does not stay pending and a
  // later wait() would not block.
  EXPECT_FALSE(read->isPending());
  uint8_t reply[2];
  uint32_t received = 0;
  EXPECT_EQ(interface_->controlTransfer({0xC1, 0, 0, 2, 2}, reply, 1000, &received), usbkit::kDeviceGone);
  uint32_t written = 0;
  EXPECT_EQ(interface_->syncTransfer(kOut, buffer, 8, 500, &written), usbkit::kDeviceGone);
  usbkit::UsbDeviceInterface* again = nullptr;
  // The path the device had a moment ago: well formed, but nothing is there any more.
  EXPECT_EQ(kit().openDevice("usb:1-1:2", &again), usbkit::kDeviceGone);
  closeAll();  // releasing everything after the device went is safe
}

TEST_F(SimulatedBus, ThreadsShareOneInterfaceWhileTheEventThreadCompletesTheirTransfers) {
  plugAudioInterface(0x0407, {1});
  openCommandInterface();
  constexpr int kRounds = 40;
  // A plain int is enough: the control thread alone writes it, and it is read after the join. The
  // same goes for bulkFailures.
  int controlFailures = 0;
  std::thread control([&] {
    for (int i = 0; i < kRounds; ++i) {
      uint8_t reply[2] = {};
      uint32_t received = 0;
      if (interface_->controlTransfer({0xC1, 0, 0, 2, 2}, reply, 1000, &received) != usbkit::kOk || received != 2) {
        ++controlFailures;
      }
    }
  });
  int bulkFailures = 0;
  std::thread bulk([&] {
    usbkit::UsbTransferInterface* read = nullptr;
    // Made directly and not through transfer(), whose list has no lock. This thread therefore
    // releases it itself at the end.
    ASSERT_EQ(interface_->createTransfer(kIn, &read), usbkit::kOk);
    for (int i = 0; i < kRounds; ++i) {
      uint8_t buffer[512] = {};
      // The ids run from 1 to 40 and never are 0, so a buffer still holding its zeros cannot pass
      // for a reply.
      Bytes command = frame(static_cast<uint8_t>(i + 1), {static_cast<uint8_t>(i)});
      uint32_t written = 0;
      // The order of the conditions is the exchange itself: queue the read, send the command, wait
      // for the reply, compare its id. The first failure skips the rest of the round.
      if (read->submit(buffer, sizeof(buffer), 0) != usbkit::kOk ||
          interface_->syncTransfer(kOut, command.data(), static_cast<uint32_t>(command.size()), 500, &written) !=
              usbkit::kOk ||
          read->wait() != usbkit::kOk || buffer[4] != i + 1) {
        ++bulkFailures;
      }
    }
    read->release();
  });
  control.join();
  bulk.join();
  EXPECT_EQ(controlFailures, 0);
  EXPECT_EQ(bulkFailures, 0);
  EXPECT_EQ(commands_->commands().size(), static_cast<size_t>(kRounds));
}

// Keeps the reports in order, with the thread each came on. The list has no lock, because reports
// are delivered inside service(), on the thread that also reads the list.
class RecordingListener : public usbkit::UsbHotplugListener {
 public:
  void deviceArrived(const usbkit::UsbInstanceId& identity) override { record(true, identity); }
  void deviceRemoved(const usbkit::UsbInstanceId& identity) override { record(false, identity); }

  struct Event {
    bool arrived;
    std::string path;
    std::thread::id thread;
  };
  std::vector<Event> events;

 private:
  void record(bool arrived, const usbkit::UsbInstanceId& identity) {
    events.push_back({arrived, identity.devicePath, std::this_thread::get_id()});
  }
};

// Waits (at most a few seconds, to fail rather than hang) until the
// monitor's descriptor is readable, as the main loop's poll would.
bool readable(usbkit::UsbHotplugMonitorInterface* monitor) {
  pollfd descriptor{monitor->descriptor(), POLLIN, 0};
  return poll(&descriptor, 1, 5000) == 1 && (descriptor.revents & POLLIN) != 0;
}

// Does not wait: it tells whether the descriptor is unreadable at this moment, not that nothing
// will come.
bool quiet(usbkit::UsbHotplugMonitorInterface* monitor) {
  pollfd descriptor{monitor->descriptor(), POLLIN, 0};
  return poll(&descriptor, 1, 0) == 0;
}

TEST_F(SimulatedBus, HotplugReachesTheListenerOnlyWhenTheLoopServicesTheDescriptor) {
  RecordingListener listener;
  usbkit::UsbHotplugMonitorInterface* monitor = nullptr;
  ASSERT_EQ(kit().createHotplugMonitor(filterOf(std::string("GUID=") + kBulkGuid + "\nVID=0x194F,PID=0x0407\n"),
                                       &listener, &monitor),
            usbkit::kOk);
  EXPECT_TRUE(quiet(monitor));

  // Plugged ahead of the wanted device, so that a report for it would make the count of service()
  // below 2 instead of 1.
  Sim::plug(audioInterfaceSpec(0x0999, {6}));  // not in the filter's id list
  const Sim::UsbDevice device = plugAudioInterface(0x0407, {2});
  ASSERT_TRUE(readable(monitor));
  EXPECT_TRUE(listener.events.empty());  // nothing was called from the kit's thread
  // Delivers what is queued and returns how many reports that was; afterwards the descriptor is no
  // longer readable.
  EXPECT_EQ(monitor->service(), 1u);
  EXPECT_TRUE(quiet(monitor));
  ASSERT_EQ(listener.events.size(), 1u);
  EXPECT_TRUE(listener.events[0].arrived);
  EXPECT_EQ(listener.events[0].path, "usb:1-2:2");
  EXPECT_EQ(listener.events[0].thread, std::this_thread::get_id());

  Sim::unplug(device);
  ASSERT_TRUE(readable(monitor));
  // The removal is queued but not yet delivered, so the listener still has the arrival alone.
  EXPECT_EQ(listener.events.size(), 1u);
  EXPECT_EQ(monitor->service(), 1u);
  ASSERT_EQ(listener.events.size(), 2u);
  EXPECT_FALSE(listener.events[1].arrived);
  EXPECT_EQ(listener.events[1].path, "usb:1-2:2");

  // Reports not yet serviced when the monitor goes are dropped.
  Sim::replug(device);
  // Makes sure a report is waiting before the monitor is released; otherwise the unchanged count
  // below would prove nothing.
  ASSERT_TRUE(readable(monitor));
  monitor->release();
  EXPECT_EQ(listener.events.size(), 2u);
}

// Devices come and go on another thread while this one enumerates, opens
// what it found, services a monitor and makes and releases monitors: every
// call answers (a device gone is an error, never a crash), the reports a
// serviced monitor delivers pair up per device, and nothing is left pending.
TEST_F(SimulatedBus, HotplugAndEnumerationRaceDevicesComingAndGoing) {
  const std::string filter = std::string("GUID=") + kBulkGuid + "\n";
  RecordingListener listener;
  usbkit::UsbHotplugMonitorInterface* monitor = nullptr;
  ASSERT_EQ(kit().createHotplugMonitor(filterOf(filter), &listener, &monitor), usbkit::kOk);
  std::atomic<bool> done{false};
  std::thread churn([&] {
    std::vector<Sim::UsbDevice> devices;
    for (uint8_t port = 1; port <= 4; ++port) {
      devices.push_back(Sim::plug(audioInterfaceSpec(0x0407, {port}),
                                  {std::make_shared<Sim::BulkCommandDevice>(Sim::BulkCommandDevice::Options{.interfaceNumber = 2})}));
    }
    for (int round = 0; round < 30; ++round) {
      for (Sim::UsbDevice device : devices) {
        Sim::unplug(device);
        Sim::replug(device);
      }
    }
    for (Sim::UsbDevice device : devices) {
      Sim::unplug(device);
    }
    // Set after the last unplug, so when the loop below ends, the bus is empty and what remains
    // are reports to deliver.
    done = true;
  });
  while (!done) {
    for (const usbkit::UsbInstanceId& identity : enumerate(filter)) {
      usbkit::UsbDeviceInterface* device = nullptr;
      // Expected now and then: the device may have gone since it was listed.
      if (kit().openDevice(identity.devicePath, &device) != usbkit::kOk) {
        continue;
      }
      usbkit::UsbInterfaceInterface* usbInterface = nullptr;
      if (device->openInterface(2, &usbInterface) == usbkit::kOk) {
        if (usbInterface->claim() == usbkit::kOk) {
          uint8_t version[2] = {};
          uint32_t transferred = 0;
          // The result is not checked, as the device may vanish during the request; what matters
          // is that the call returns.
          usbInterface->controlTransfer({0xC1, 0, 0, 2, 2}, version, 1000, &transferred);
        }
        usbInterface->release();
      }
      device->release();
    }
    monitor->service();
    // A second monitor is made and released while reports are arriving. Its listener is local to
    // this pass of the loop and outlives it, as the release comes first.
    usbkit::UsbHotplugMonitorInterface* passing = nullptr;
    RecordingListener ignored;
    if (kit().createHotplugMonitor(filterOf(filter), &ignored, &passing) == usbkit::kOk) {
      passing->release();
    }
  }
  churn.join();
  // The last removals may still be on their way from the kit's thread.
  auto balance = [&] {
    // Replays the reports, counting 1 up for an arrival and 1 down for a removal. A path must stay
    // at 0 or 1, so two arrivals in a row, or a removal first, break the order. It is settled once
    // all four paths have been seen and are back at 0.
    std::map<std::string, int> counts;
    bool ordered = true;
    for (const RecordingListener::Event& event : listener.events) {
      counts[event.path] += event.arrived ? 1 : -1;
      ordered = ordered && counts[event.path] >= 0 && counts[event.path] <= 1;
    }
    bool settled = ordered && counts.size() == 4;
    for (const auto& entry : counts) {
      settled = settled && entry.second == 0;
    }
    return std::make_pair(ordered, settled);
  };
  // At most 5000 turns of up to 1 ms of waiting each, roughly five seconds, so a missing report
  // fails the test instead of hanging it.
  for (int slice = 0; slice < 5000 && !balance().second; ++slice) {
    pollfd descriptor{monitor->descriptor(), POLLIN, 0};
    if (poll(&descriptor, 1, 1) == 1) {
      monitor->service();
    }
  }
  EXPECT_TRUE(balance().first);
  EXPECT_TRUE(balance().second);
  monitor->release();
}

TEST_F(SimulatedBus, EnumerationAndHotplugNeedAnInterfaceClassTheKitKnows) {
  plugAudioInterface(0x0407, {1});
  usbkit::UsbDeviceListInterface* list = nullptr;
  // Id pairs select devices but do not say which of their interfaces is meant; that takes a GUID.
  EXPECT_EQ(kit().enumerate(filterOf("VID=0x194F,PID=0x0407\n"), &list), usbkit::kInvalidParameter);
  EXPECT_EQ(list, nullptr);
  // No device can carry a class the kit has no USB class for: none is present.
  EXPECT_TRUE(enumerate("GUID={00000000-1111-2222-3333-444444444444}\n").empty());

  RecordingListener listener;
  usbkit::UsbHotplugMonitorInterface* monitor = nullptr;
  EXPECT_EQ(kit().createHotplugMonitor(filterOf("VID=0x194F,PID=0x0407\n"), &listener, &monitor),
            usbkit::kInvalidParameter);
  // Stricter than enumerate(), which answers the same unknown GUID with an empty list.
  EXPECT_EQ(kit().createHotplugMonitor(filterOf("GUID={00000000-1111-2222-3333-444444444444}\n"), &listener, &monitor),
            usbkit::kNotSupported);
  // Neither refused call stored a monitor, so there is none to release.
  EXPECT_EQ(monitor, nullptr);
}

}  // namespace
