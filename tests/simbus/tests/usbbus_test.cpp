// The simulated USB bus seen as any libusb user sees it: through libusb's
// own calls, against what the devices' documents say they answer.
#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"
#include "simbus/usbdevices.h"

namespace {

using namespace SimBus::Usb;

// The third interface of the configuration built below, after the two of class 1, so it is also
// index 2 in a parsed configuration descriptor.
constexpr uint8_t commandInterface = 2;

// Describes a device with three interfaces, the last carrying the bulk pair. The port is the last
// step of the port path, so devices plugged at the same time need different ones. With
// alternateSetting, setting 0 has no endpoints and the bulk pair exists only once setting 1 is
// selected.
UsbDeviceSpec commandDeviceSpec(uint16_t packetSize = 64, bool alternateSetting = false, uint8_t port = 3) {
  UsbDeviceSpec spec;
  spec.busNumber = 2;
  spec.portPath = {1, port};
  spec.deviceDescriptor = deviceDescriptor({.vendorId = 0x194F, .productId = 0x0407, .bcdDevice = 0x0123});
  std::vector<InterfaceFields> interfaces{
      {.number = 0, .interfaceClass = 1, .interfaceSubClass = 1},
      {.number = 1, .interfaceClass = 1, .interfaceSubClass = 2, .endpoints = {{0x83, 5, 192, 1}}},
  };
  // The top bit of an address gives the direction: 0x01 goes to the device, 0x81 comes from it.
  // The packet size decides where frames end, so tests on frame ends pass their own.
  const std::vector<EndpointFields> bulk{{0x01, 2, packetSize, 0}, {0x81, 2, packetSize, 0}};
  if (alternateSetting) {
    interfaces.push_back({.number = commandInterface, .alternateSetting = 0});
    interfaces.push_back({.number = commandInterface, .alternateSetting = 1, .endpoints = bulk});
  } else {
    interfaces.push_back({.number = commandInterface, .endpoints = bulk});
  }
  spec.configurations = {configurationDescriptor(interfaces)};
  // The second string has one character outside ASCII on purpose, for the test of libusb's ASCII
  // conversion.
  spec.strings = {{1, u"Maker"}, {2, u"Amp \u00e9"}, {3, u"SN0001"}};
  return spec;
}

// Builds a command: an 8-byte header, then the payload. The length field counts the header too, so
// 4 payload bytes with id 7 give 12, 0, 1, 1, 7, 0, 0, 0 and the payload. Bytes 5 to 7 stay zero.
Bytes frame(uint8_t id, const Bytes& payload, uint8_t code = 0x01) {
  const size_t length = payload.size() + 8;
  Bytes bytes(length, 0);
  // The length is stored low byte first in two bytes, so 512 becomes 0, 2. A frame must stay below
  // 65536 bytes for the field to hold it.
  bytes[0] = static_cast<uint8_t>(length & 0xFF);
  bytes[1] = static_cast<uint8_t>(length >> 8);
  bytes[2] = 1;
  bytes[3] = code;
  bytes[4] = id;
  std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
  return bytes;
}

// Gives each test an empty bus and its own libusb context, and the two ways of looking at the bus:
// handle_ as a libusb user, device_ for the simulation's own calls.
class UsbBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    ASSERT_EQ(libusb_init(&context_), 0);
  }
  // The handle goes before its context, as libusb requires, and the bus is emptied last. A test
  // that closes handle_ itself must set it to null.
  void TearDown() override {
    if (handle_)
      libusb_close(handle_);
    libusb_exit(context_);
    reset();
  }

  // Returns a device with a reference the caller has to release, or null when no product id
  // matches.
  libusb_device* findDevice(uint16_t productId) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
      libusb_device_descriptor descriptor{};
      libusb_get_device_descriptor(list[i], &descriptor);
      // Freeing the list drops its reference on each device, so the match takes its own first.
      // Without it the returned pointer could dangle.
      if (descriptor.idProduct == productId)
        found = libusb_ref_device(list[i]);
    }
    libusb_free_device_list(list, 1);
    return found;
  }

  // A failed ASSERT leaves only this method, not the test that called it, and handle_ then stays
  // null.
  void open(uint16_t productId = 0x0407) {
    libusb_device* device = findDevice(productId);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(libusb_open(device, &handle_), 0);
    // The open handle holds its own reference to the device, so the one from findDevice can be
    // given back here.
    libusb_unref_device(device);
  }

  // A command device on interface 2, opened with its interface claimed.
  std::shared_ptr<BulkCommandDevice> plugCommandDevice(BulkCommandDevice::Options options = {},
                                                       uint16_t packetSize = 64) {
    // Set here over whatever the caller passed, so that the behaviour and the descriptors agree on
    // the interface and tests need to give only the options they care about.
    options.interfaceNumber = commandInterface;
    // The test and the bus share the behaviour, so replies can be programmed and commands
    // inspected while the device is plugged in.
    auto behaviour = std::make_shared<BulkCommandDevice>(options);
    device_ = plug(commandDeviceSpec(packetSize), {behaviour});
    open();
    EXPECT_EQ(libusb_claim_interface(handle_, commandInterface), 0);
    return behaviour;
  }

  // Runs the event loop until the predicate holds or a generous limit passes.
  template <typename Predicate>
  bool pump(Predicate done, int limitMs = 5000) {
    // The limit is only a guard against a hang, measured on a clock that does not jump. A test
    // that expects nothing to happen passes a short limit and a predicate that stays false.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
      // Events are handled in slices of 10 ms, so the predicate and the limit are looked at again
      // even when no event comes.
      timeval tv{0, 10'000};
      libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }
    // The predicate is asked once more, so a condition met in the last slice counts although the
    // limit has passed.
    return done();
  }

  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
  // Set by plugCommandDevice only. Tests that call plug themselves keep the device in a local.
  UsbDevice device_ = 0;
};

// An asynchronous bulk transfer whose completion the test waits for.
struct Async {
  // A read passes no data and a capacity, a write passes its data and no capacity. With neither,
  // the buffer is empty and the transfer has zero length. The object's address goes to libusb as
  // user data, so it must stay where it is until the callback has run.
  explicit Async(libusb_device_handle* handle, uint8_t endpoint, Bytes data, int capacity = 0, unsigned timeout = 0,
                 uint8_t flags = 0)
      : buffer(capacity > 0 ? static_cast<size_t>(capacity) : data.size()) {
    std::copy(data.begin(), data.end(), buffer.begin());
    transfer = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(transfer, handle, endpoint, buffer.data(), static_cast<int>(buffer.size()), &Async::done,
                              this, timeout);
    transfer->flags = flags;
  }
  // libusb does not allow an active transfer to be freed, so a submitted one must have completed,
  // or been cancelled and then completed, before this object goes out of scope.
  ~Async() { libusb_free_transfer(transfer); }
  int submit() { return libusb_submit_transfer(transfer); }
  static void LIBUSB_CALL done(libusb_transfer* transfer) {
    auto* self = static_cast<Async*>(transfer->user_data);
    // The thread is stored before the counter goes up. A test on another thread that sees the
    // atomic counter change can therefore read the thread id without a race.
    self->thread = std::this_thread::get_id();
    self->completions.fetch_add(1);
  }
  // Meaningful only after completion, when libusb has set actual_length. The rest of the buffer is
  // left out.
  Bytes received() const { return Bytes(buffer.begin(), buffer.begin() + transfer->actual_length); }

  Bytes buffer;
  libusb_transfer* transfer = nullptr;
  // A counter and not a flag, so that a callback running twice shows up as 2 and fails the
  // comparisons with 1.
  std::atomic<int> completions{0};
  std::thread::id thread;
};

TEST_F(UsbBusTest, EnumerationShowsEachPluggedDeviceWithItsPlaceAndDescriptors) {
  const UsbDevice device = plug(commandDeviceSpec());
  libusb_device** list = nullptr;
  ASSERT_EQ(libusb_get_device_list(context_, &list), 1);
  libusb_device_descriptor descriptor{};
  ASSERT_EQ(libusb_get_device_descriptor(list[0], &descriptor), 0);
  EXPECT_EQ(descriptor.idVendor, 0x194F);
  EXPECT_EQ(descriptor.idProduct, 0x0407);
  EXPECT_EQ(descriptor.bcdDevice, 0x0123);
  EXPECT_EQ(libusb_get_bus_number(list[0]), 2);
  EXPECT_EQ(libusb_get_device_address(list[0]), address(device));
  // Seven entries are the deepest path USB allows, and this device uses two of them. With room for
  // just one, the call further down must report an overflow and not a shortened path.
  uint8_t ports[7];
  ASSERT_EQ(libusb_get_port_numbers(list[0], ports, 7), 2);
  EXPECT_EQ(ports[0], 1);
  EXPECT_EQ(ports[1], 3);
  EXPECT_EQ(libusb_get_port_numbers(list[0], ports, 1), LIBUSB_ERROR_OVERFLOW);
  EXPECT_EQ(libusb_get_device_speed(list[0]), LIBUSB_SPEED_HIGH);

  libusb_config_descriptor* config = nullptr;
  ASSERT_EQ(libusb_get_config_descriptor(list[0], 0, &config), 0);
  // Checked fatally because the lines below index up to interface 2.
  ASSERT_EQ(config->bNumInterfaces, 3);
  EXPECT_EQ(config->interface[1].altsetting[0].bInterfaceClass, 1);
  EXPECT_EQ(config->interface[1].altsetting[0].endpoint[0].wMaxPacketSize, 192);
  // Points into the parsed configuration, so it may not be used once that is freed below.
  const libusb_interface_descriptor& command = config->interface[2].altsetting[0];
  EXPECT_EQ(command.bInterfaceNumber, commandInterface);
  EXPECT_EQ(command.bInterfaceClass, 0xFF);
  ASSERT_EQ(command.bNumEndpoints, 2);
  EXPECT_EQ(command.endpoint[0].bEndpointAddress, 0x01);
  EXPECT_EQ(command.endpoint[1].bEndpointAddress, 0x81);
  EXPECT_EQ(command.endpoint[1].bmAttributes, 2);
  libusb_free_config_descriptor(config);
  EXPECT_EQ(libusb_get_config_descriptor(list[0], 1, &config), LIBUSB_ERROR_NOT_FOUND);
  libusb_free_device_list(list, 1);

  unplug(device);
  // An empty list is still an allocated one and has to be freed like any other.
  ASSERT_EQ(libusb_get_device_list(context_, &list), 0);
  libusb_free_device_list(list, 1);
}

TEST_F(UsbBusTest, StandardRequestsAnswerTheRawDescriptorsAndStrings) {
  const UsbDeviceSpec spec = commandDeviceSpec();
  plug(spec);
  open();
  unsigned char buffer[512];
  // The high byte of the value is the descriptor type and the low byte its index: 0x0100 is the
  // device descriptor, 0x0200 the first configuration, and 0x0201 a second configuration this
  // device lacks, which stalls.
  ASSERT_EQ(libusb_control_transfer(handle_, 0x80, 6, 0x0100, 0, buffer, 18, 1000), 18);
  EXPECT_EQ(Bytes(buffer, buffer + 18), spec.deviceDescriptor);
  // A short read of the configuration gives its header, then the whole.
  ASSERT_EQ(libusb_control_transfer(handle_, 0x80, 6, 0x0200, 0, buffer, 9, 1000), 9);
  // Bytes 2 and 3 of the header hold the total length, low byte first. The second request asks for
  // exactly that many.
  const int total = buffer[2] | (buffer[3] << 8);
  ASSERT_EQ(libusb_control_transfer(handle_, 0x80, 6, 0x0200, 0, buffer, static_cast<uint16_t>(total), 1000), total);
  EXPECT_EQ(Bytes(buffer, buffer + total), spec.configurations[0]);
  EXPECT_EQ(libusb_control_transfer(handle_, 0x80, 6, 0x0201, 0, buffer, 9, 1000), LIBUSB_ERROR_PIPE);

  unsigned char text[64];
  // The result counts characters without the terminating zero. A character outside ASCII becomes a
  // question mark, and a buffer of 4 holds 3 characters and the zero.
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, 1, text, sizeof text), 5);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "Maker");
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, 2, text, sizeof text), 5);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "Amp ?");
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, 3, text, 4), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "SN0");
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, 9, text, sizeof text), LIBUSB_ERROR_PIPE);
  // Index 0 stands for the language table and not for a string, so libusb refuses it as a
  // parameter, unlike the missing string 9, which the device stalls.
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, 0, text, sizeof text), LIBUSB_ERROR_INVALID_PARAM);
}

TEST_F(UsbBusTest, CommandDeviceAnswersItsVersionAndMaximumLengthsOnItsInterfaceOnly) {
  BulkCommandDevice::Options options;
  options.interfaceNumber = commandInterface;
  options.versionMajor = 1;
  options.versionMinor = 7;
  options.maxCommandLength = 64;
  options.maxResponseLength = 65535;
  plug(commandDeviceSpec(), {std::make_shared<BulkCommandDevice>(options)});
  open();
  unsigned char reply[8];
  // 0xC1 is a vendor request to an interface, read from the device, and its index names the
  // interface. Sent to interface 0 at the end, the same request stalls.
  ASSERT_EQ(libusb_control_transfer(handle_, 0xC1, 0, 0, commandInterface, reply, 2, 1000), 2);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(reply[1], 7);
  // Request 1 answers a length in four bytes, low byte first: value 0 the command length, value 1
  // the response length. 65535 thus arrives as 0xFF, 0xFF, 0, 0.
  ASSERT_EQ(libusb_control_transfer(handle_, 0xC1, 1, 0, commandInterface, reply, 4, 1000), 4);
  EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{64, 0, 0, 0}));
  ASSERT_EQ(libusb_control_transfer(handle_, 0xC1, 1, 1, commandInterface, reply, 4, 1000), 4);
  EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(libusb_control_transfer(handle_, 0xC1, 0, 0, 0, reply, 2, 1000), LIBUSB_ERROR_PIPE);
}

TEST_F(UsbBusTest, CommandDeviceEchoesACommandFrame) {
  BulkCommandDevice::Options options;
  options.interfaceNumber = commandInterface;
  auto commands = std::make_shared<BulkCommandDevice>(options);
  const UsbDevice device = plug(commandDeviceSpec(), {commands});
  open();
  ASSERT_EQ(libusb_claim_interface(handle_, commandInterface), 0);
  // The read is queued before the command goes out, as a host expecting a reply would do it, and
  // with far more room than the 12 bytes that come back.
  Async read(handle_, 0x81, {}, 512);
  ASSERT_EQ(read.submit(), 0);
  Async write(handle_, 0x01, frame(7, {0xDE, 0xAD, 0xBE, 0xEF}));
  ASSERT_EQ(write.submit(), 0);
  ASSERT_TRUE(pump([&] { return read.completions == 1 && write.completions == 1; }));
  EXPECT_EQ(write.transfer->status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(write.transfer->actual_length, 12);
  EXPECT_EQ(read.transfer->status, LIBUSB_TRANSFER_COMPLETED);
  // The echo keeps length, id and payload and changes the code from 0x01 to 0x81.
  EXPECT_EQ(read.received(), (Bytes{12, 0, 1, 0x81, 7, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(read.thread, std::this_thread::get_id());
  ASSERT_EQ(commands->commands().size(), 1u);
  EXPECT_EQ(commands->commands()[0], frame(7, {0xDE, 0xAD, 0xBE, 0xEF}));

  // The transcript puts the write first although the read was submitted first: a read is entered
  // when it is served, not when it is queued. Its requested size is the buffer's 512, not the 12
  // bytes received.
  const auto entries = transcript(device);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].endpoint, 0x01);
  EXPECT_EQ(entries[1].endpoint, 0x81);
  EXPECT_EQ(entries[1].requested, 512);
}


// Writes a command, reads with a buffer of the maximum response length and
// gives what the read got (empty when it did not complete within limitMs).
struct Exchange {
  libusb_transfer_status status = LIBUSB_TRANSFER_ERROR;
  Bytes received;
  bool completed = false;
};

// Adds one whole command exchange to the fixture. It works on the open handle with interface 2
// claimed, so plugCommandDevice has to come first.
class CommandExchangeTest : public UsbBusTest {
 protected:
  // By default the read has no time-out of its own, so limitMs bounds the wait. With a time-out
  // given, the read ends by itself and the exchange counts as completed even though no reply came.
  Exchange exchange(const Bytes& command, int readTimeoutMs = 0, int limitMs = 2000) {
    Async read(handle_, 0x81, {}, 512, static_cast<unsigned>(readTimeoutMs));
    EXPECT_EQ(read.submit(), 0);
    // The flag makes a command that fills its last packet end properly: one of 64 bytes in 64-byte
    // packets would otherwise leave the device waiting for more.
    Async write(handle_, 0x01, command, 0, 500, LIBUSB_TRANSFER_ADD_ZERO_PACKET);
    EXPECT_EQ(write.submit(), 0);
    Exchange result;
    result.completed = pump([&] { return read.completions == 1 && write.completions == 1; }, limitMs);
    // Both transfers live on this stack frame, so they must finish before the method returns. The
    // read is cancelled, the write has its own limit of 500 ms, and the event loop then delivers
    // both callbacks.
    if (!result.completed) {
      libusb_cancel_transfer(read.transfer);
      pump([&] { return read.completions == 1 && write.completions == 1; });
    }
    result.status = read.transfer->status;
    // A copy, because the read and its buffer are gone when the method returns.
    result.received = read.received();
    return result;
  }
};

TEST_F(CommandExchangeTest, ProgrammedRepliesGoOutAsTheTestSetsThem) {
  using Reply = BulkCommandDevice::ReplyFrame;
  auto device = plugCommandDevice();
  const Bytes payload{1, 2, 3, 4};
  struct Case {
    const char* name;
    BulkCommandDevice::Answer answer;
    Bytes expected;
  };
  // Each reply changes one thing and leaves the rest as an echo. With ids counting from 5 in the
  // order of the cases, the stale reply to id 5 carries 4.
  Reply stale;
  stale.idOffset = -1;
  stale.payload = Bytes{9};
  Reply wrongCode;
  wrongCode.messageCode = 0x01;
  Reply cut;
  // Cuts what is sent, not what is announced: the length field still says 12 while 7 bytes arrive,
  // less than a whole header.
  cut.cutTo = 7;
  Reply wrongLength;
  // The opposite of a cut: the field claims 20 bytes while the 12 of the echo are sent.
  wrongLength.totalLength = 20;
  Reply failed;
  failed.status = 3;
  // An empty payload is not the same as none set. Left unset, the command's payload is echoed; set
  // to empty, the reply is the 8-byte header alone, with the status in byte 5.
  failed.payload = Bytes{};
  Reply raw;
  raw.raw = Bytes{0xAA, 0xBB};
  const std::vector<Case> cases{
      {"stale id", {stale}, {9, 0, 1, 0x81, 4, 0, 0, 0, 9}},
      {"wrong code", {wrongCode}, {12, 0, 1, 0x01, 6, 0, 0, 0, 1, 2, 3, 4}},
      {"seven bytes", {cut}, {12, 0, 1, 0x81, 7, 0, 0}},
      {"wrong length", {wrongLength}, {20, 0, 1, 0x81, 8, 0, 0, 0, 1, 2, 3, 4}},
      {"error status", {failed}, {8, 0, 1, 0x81, 9, 3, 0, 0}},
      {"raw bytes", {raw}, {0xAA, 0xBB}},
  };
  uint8_t id = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The programmed answer is good for one command, so it is set again before each exchange.
    device->answerNext(c.answer);
    const Exchange result = exchange(frame(id++, payload));
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(result.status, LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(result.received, c.expected);
  }
}

TEST_F(CommandExchangeTest, StaleReplyThenTheRealOneArriveInOrder) {
  auto device = plugCommandDevice();
  BulkCommandDevice::ReplyFrame stale;
  stale.idOffset = -1;
  // Two frames answer one command. The exchange reads only the first; the second waits until the
  // read below collects it without a new command.
  device->answerNext({stale, BulkCommandDevice::ReplyFrame{}});
  EXPECT_EQ(exchange(frame(1, {7})).received, (Bytes{9, 0, 1, 0x81, 255, 0, 0, 0, 7}));  // before id 1 came 255
  Async read(handle_, 0x81, {}, 512);
  ASSERT_EQ(read.submit(), 0);
  ASSERT_TRUE(pump([&] { return read.completions == 1; }));
  EXPECT_EQ(read.received(), (Bytes{9, 0, 1, 0x81, 1, 0, 0, 0, 7}));
}

TEST_F(CommandExchangeTest, NoReplyLeavesTheReadToItsTimeOut) {
  auto device = plugCommandDevice();
  // An answer without frames means silence for one command, after which the device is back to
  // echoing.
  device->answerNext({});
  const Exchange result = exchange(frame(1, {7}), 20);
  ASSERT_TRUE(result.completed);
  EXPECT_EQ(result.status, LIBUSB_TRANSFER_TIMED_OUT);
  EXPECT_TRUE(result.received.empty());
  // The next command is echoed again.
  EXPECT_EQ(exchange(frame(2, {7})).received, (Bytes{9, 0, 1, 0x81, 2, 0, 0, 0, 7}));
}

TEST_F(CommandExchangeTest, DelayedReplyComesNoSoonerThanItsDelay) {
  auto device = plugCommandDevice();
  BulkCommandDevice::ReplyFrame late;
  late.delayMs = 30;
  device->answerNext({late});
  // Started before the command is sent, so the measured time includes the whole delay. Only the
  // lower bound is fixed, as the event loop may add to it.
  const auto start = std::chrono::steady_clock::now();
  const Exchange result = exchange(frame(1, {7}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(result.received, (Bytes{9, 0, 1, 0x81, 1, 0, 0, 0, 7}));
}

// A frame ends at a short packet: one that fills its last packet needs a
// zero-length packet after it, unless it fills the device's whole buffer.
TEST_F(UsbBusTest, CommandFramesEndAsTheZeroLengthPacketRulesSay) {
  // The packet size is 64 and the device's buffer 512. A frame of 65 ends with a 1-byte packet and
  // one of 12 is short at once. 64 and 128 fill their last packet and stay open without a
  // zero-length packet, while 512 ends because the buffer is full.
  struct Case {
    size_t length;
    bool zeroLengthPacket;
    bool frameEnds;
  };
  const std::vector<Case> cases{
      {64, false, false}, {64, true, true}, {65, false, true}, {512, false, true}, {128, false, false}, {12, false, true},
  };
  BulkCommandDevice::Options options;
  options.maxCommandLength = 512;
  auto device = plugCommandDevice(options, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SCOPED_TRACE(c.zeroLengthPacket);
    // The device keeps its commands over all cases, so each case compares with the count before
    // it.
    const size_t before = device->commands().size();
    // The header adds 8 bytes, so the payload is shortened to make the whole frame exactly the
    // length of the case.
    Async write(handle_, 0x01, frame(1, Bytes(c.length - 8, 0x55)), 0, 500,
                c.zeroLengthPacket ? LIBUSB_TRANSFER_ADD_ZERO_PACKET : 0);
    ASSERT_EQ(write.submit(), 0);
    ASSERT_TRUE(pump([&] { return write.completions == 1; }));
    EXPECT_EQ(write.transfer->status, LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(device->commands().size(), before + (c.frameEnds ? 1 : 0));
    // The transcript records the data without the zero-length packet, which has its own mark, so
    // the size is the same with and without it.
    const TranscriptEntry last = transcript(device_).back();
    EXPECT_EQ(last.data.size(), c.length);
    EXPECT_EQ(last.zeroPacketAdded, c.zeroLengthPacket);
    if (!c.frameEnds) {
      // A zero-length write ends the frame the device was still reading.
      Async zero(handle_, 0x01, {}, 0, 500);
      ASSERT_EQ(zero.submit(), 0);
      ASSERT_TRUE(pump([&] { return zero.completions == 1; }));
      // The frame left open now counts as one command, with its full length: the zero-length write
      // ends it and adds nothing. Ending it here also keeps the next case from being appended to
      // it.
      ASSERT_EQ(device->commands().size(), before + 1);
      EXPECT_EQ(device->commands().back().size(), c.length);
      EXPECT_EQ(transcript(device_).back().data.size(), 0u);
    }
  }
}

// A response that fills its last packet ends with a zero-length packet, so
// a read of the maximum response length completes with just the frame.
TEST_F(CommandExchangeTest, ResponsesThatFillTheirLastPacketEndWithAZeroLengthPacket) {
  plugCommandDevice({}, 64);
  // 56 payload bytes and the 8 of the header fill one packet of 64. The read has room for 512 and
  // no time-out, so without the zero-length packet it would wait for more and the exchange would
  // not complete.
  const Exchange result = exchange(frame(1, Bytes(56, 0x11)));
  ASSERT_TRUE(result.completed);
  EXPECT_EQ(result.status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(result.received.size(), 64u);
}

TEST_F(CommandExchangeTest, AReplyLongerThanTheReadOverflows) {
  plugCommandDevice({}, 64);
  // The reply is 48 bytes long and the read takes 16. The excess is reported as an overflow and
  // not quietly dropped.
  Async read(handle_, 0x81, {}, 16);
  ASSERT_EQ(read.submit(), 0);
  Async write(handle_, 0x01, frame(1, Bytes(40, 0x22)));
  ASSERT_EQ(write.submit(), 0);
  ASSERT_TRUE(pump([&] { return read.completions == 1; }));
  EXPECT_EQ(read.transfer->status, LIBUSB_TRANSFER_OVERFLOW);
}


TEST_F(UsbBusTest, CancelTimeOutAndUnplugEndPendingTransfersWithTheirStatus) {
  plugCommandDevice();
  // Time-out 0 waits until cancelled.
  Async forever(handle_, 0x81, {}, 512, 0);
  ASSERT_EQ(forever.submit(), 0);
  // A transfer can be pending only once, so submitting it again before its callback is refused and
  // leaves the first submission as it was.
  EXPECT_EQ(forever.submit(), LIBUSB_ERROR_BUSY);
  // This read is queued behind the endless one on the same endpoint, yet it runs out after 15 ms:
  // each transfer has its own time-out, whatever its place in the queue.
  Async timed(handle_, 0x81, {}, 512, 15);
  ASSERT_EQ(timed.submit(), 0);
  ASSERT_TRUE(pump([&] { return timed.completions == 1; }));
  EXPECT_EQ(timed.transfer->status, LIBUSB_TRANSFER_TIMED_OUT);
  EXPECT_EQ(forever.completions, 0);
  EXPECT_EQ(pendingTransfers(device_), 1);

  ASSERT_EQ(libusb_cancel_transfer(forever.transfer), 0);
  EXPECT_EQ(forever.completions, 0) << "a cancel completes inside the event handler, not in the call";
  ASSERT_TRUE(pump([&] { return forever.completions == 1; }));
  EXPECT_EQ(forever.transfer->status, LIBUSB_TRANSFER_CANCELLED);
  EXPECT_EQ(libusb_cancel_transfer(forever.transfer), LIBUSB_ERROR_NOT_FOUND);
  // One cancel is counted. The read that timed out does not count as cancelled, nor does the
  // second attempt on a transfer already finished.
  EXPECT_EQ(endpointCounts(device_, 0x81).cancels, 1);

  // A transfer pending when the device leaves ends with NO_DEVICE; later
  // calls on the handle answer LIBUSB_ERROR_NO_DEVICE.
  Async orphan(handle_, 0x81, {}, 512, 0);
  // No data and no time-out can end this read, so its completion is due to the unplug alone.
  ASSERT_EQ(orphan.submit(), 0);
  unplug(device_);
  ASSERT_TRUE(pump([&] { return orphan.completions == 1; }));
  EXPECT_EQ(orphan.transfer->status, LIBUSB_TRANSFER_NO_DEVICE);
  EXPECT_EQ(orphan.submit(), LIBUSB_ERROR_NO_DEVICE);
  unsigned char reply[2];
  EXPECT_EQ(libusb_control_transfer(handle_, 0xC1, 0, 0, commandInterface, reply, 2, 100), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(libusb_claim_interface(handle_, commandInterface), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(libusb_clear_halt(handle_, 0x81), LIBUSB_ERROR_NO_DEVICE);
}

TEST_F(UsbBusTest, InterruptingTheEventHandlerWakesTheThreadBlockedInIt) {
  plugCommandDevice();
  std::atomic<bool> returned{false};
  std::thread handler([&] {
    // Thirty seconds against the 20 ms waited below: if the call has not returned by then, the
    // thread is held in the event handler and not merely slow.
    timeval tv{30, 0};
    libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);
  libusb_interrupt_event_handler(context_);
  handler.join();
  EXPECT_TRUE(returned);
}

TEST_F(UsbBusTest, CallbacksRunOnTheThreadHandlingEvents) {
  plugCommandDevice();
  Async read(handle_, 0x81, {}, 512, 0);
  ASSERT_EQ(read.submit(), 0);
  std::thread::id handlerThread;
  std::thread handler([&] {
    handlerThread = std::this_thread::get_id();
    int completed = 0;
    while (read.completions == 0) {
      timeval tv{0, 20'000};
      libusb_handle_events_timeout_completed(context_, &tv, &completed);
    }
  });
  // The data comes from the main thread, which handles no events. The recorded thread id therefore
  // tells whether the callback ran in the handler or in the call that supplied the data.
  sendIn(device_, 0x81, {1, 2, 3});
  handler.join();
  EXPECT_EQ(read.thread, handlerThread);
  EXPECT_EQ(read.received(), (Bytes{1, 2, 3}));
}

// Every fault on a control request and on a bulk transfer, against the
// status libusb gives for it.
TEST_F(UsbBusTest, FaultsTakeTheTransfersTheyMatch) {
  struct Case {
    const char* name;
    Fault fault;
    int controlResult;              // libusb_control_transfer's answer (version request, 2 bytes)
    libusb_transfer_status status;  // a bulk read's status when the device has sent 3 bytes
    int received;
  };
  // Fills in an action with its two parameters. What the fault applies to is added later, since
  // each case is used once on a control request and once on a bulk read.
  const auto make = [](Fault::Action action, int length = 0, int delayMs = 0) {
    Fault fault;
    fault.action = action;
    fault.length = length;
    fault.delayMs = delayMs;
    return fault;
  };
  // The same action as the plain failure but with another status, which libusb has to carry
  // through to both kinds of transfer.
  Fault timedOut = make(Fault::Action::fail);
  timedOut.status = Status::timedOut;
  const std::vector<Case> cases{
      {"fail", make(Fault::Action::fail), LIBUSB_ERROR_IO, LIBUSB_TRANSFER_ERROR, 0},
      {"fail as a time-out", timedOut, LIBUSB_ERROR_TIMEOUT, LIBUSB_TRANSFER_TIMED_OUT, 0},
      {"stall", make(Fault::Action::stall), LIBUSB_ERROR_PIPE, LIBUSB_TRANSFER_STALL, 0},
      {"short reply", make(Fault::Action::shortReply, 1), 1, LIBUSB_TRANSFER_COMPLETED, 1},
      {"no answer", make(Fault::Action::noAnswer), LIBUSB_ERROR_TIMEOUT, LIBUSB_TRANSFER_TIMED_OUT, 0},
      {"delay", make(Fault::Action::delay, 0, 10), 2, LIBUSB_TRANSFER_COMPLETED, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on an empty bus with a new device, so a halted endpoint or bytes left
    // unread by one fault cannot change the next result.
    reset();
    if (handle_)
      libusb_close(handle_);
    // Cleared before the device is plugged again, so that a failure to open it does not leave a
    // closed handle for TearDown.
    handle_ = nullptr;
    plugCommandDevice();
    Fault control = c.fault;
    control.match.kind = TransferKind::control;
    // Limits the fault to the version request, so other control requests would not use it up.
    control.match.request = 0;
    addFault(device_, control);
    unsigned char reply[2] = {};
    // The limit of 30 ms sits between two cases: it ends the request that is never answered, and
    // it leaves room for the one answered after 10 ms.
    EXPECT_EQ(libusb_control_transfer(handle_, 0xC1, 0, 0, commandInterface, reply, 2, 30), c.controlResult);
    EXPECT_EQ(libusb_control_transfer(handle_, 0xC1, 0, 0, commandInterface, reply, 2, 30), 2) << "one transfer only";

    Fault bulk = c.fault;
    bulk.match.endpoint = 0x81;
    addFault(device_, bulk);
    // The three bytes are waiting before the read is submitted, so a result of 0 or 1 bytes is the
    // work of the fault and not a lack of data.
    sendIn(device_, 0x81, {1, 2, 3});
    Async read(handle_, 0x81, {}, 512, 30);
    ASSERT_EQ(read.submit(), 0);
    ASSERT_TRUE(pump([&] { return read.completions == 1; }));
    EXPECT_EQ(read.transfer->status, c.status);
    EXPECT_EQ(read.transfer->actual_length, c.received);
  }
}

TEST_F(UsbBusTest, TheNthMatchingTransferFails) {
  plugCommandDevice();
  Fault fault;
  fault.match.endpoint = 0x01;
  // Two matching transfers pass and the third takes the fault. The fourth succeeds again because a
  // fault is used up by one transfer unless the endpoint is left halted.
  fault.skip = 2;
  addFault(device_, fault);
  std::vector<libusb_transfer_status> statuses;
  for (int i = 0; i < 4; ++i) {
    Async write(handle_, 0x01, frame(static_cast<uint8_t>(i + 1), {}), 0, 100);
    ASSERT_EQ(write.submit(), 0);
    ASSERT_TRUE(pump([&] { return write.completions == 1; }));
    statuses.push_back(write.transfer->status);
  }
  EXPECT_EQ(statuses, (std::vector<libusb_transfer_status>{LIBUSB_TRANSFER_COMPLETED, LIBUSB_TRANSFER_COMPLETED,
                                                           LIBUSB_TRANSFER_ERROR, LIBUSB_TRANSFER_COMPLETED}));
}

TEST_F(UsbBusTest, AStalledEndpointStallsUntilTheHostClearsTheHalt) {
  // The device must stay silent here. An echo of the successful write below would wait on endpoint
  // 0x81 and complete the first of the two reads before the stall.
  plugCommandDevice()->setDefaultAnswer({});
  Fault stall;
  stall.action = Fault::Action::stall;
  stall.match.endpoint = 0x01;
  addFault(device_, stall);
  // The fault matches one transfer, but both attempts stall: the first leaves the endpoint halted,
  // and only libusb_clear_halt ends that.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Async write(handle_, 0x01, frame(1, {}), 0, 100);
    ASSERT_EQ(write.submit(), 0);
    ASSERT_TRUE(pump([&] { return write.completions == 1; }));
    EXPECT_EQ(write.transfer->status, LIBUSB_TRANSFER_STALL);
  }
  ASSERT_EQ(libusb_clear_halt(handle_, 0x01), 0);
  Async write(handle_, 0x01, frame(1, {}), 0, 100);
  ASSERT_EQ(write.submit(), 0);
  ASSERT_TRUE(pump([&] { return write.completions == 1; }));
  EXPECT_EQ(write.transfer->status, LIBUSB_TRANSFER_COMPLETED);
  // Each stalled transfer is counted, also the second, which the halt stopped and not the fault.
  EXPECT_EQ(endpointCounts(device_, 0x01).stalls, 2);
  EXPECT_EQ(endpointCounts(device_, 0x01).clearHalts, 1);
  EXPECT_EQ(libusb_clear_halt(handle_, 0x05), LIBUSB_ERROR_NOT_FOUND);

  // The device halting its IN endpoint stalls every read the host queued.
  Async first(handle_, 0x81, {}, 512);
  Async second(handle_, 0x81, {}, 512);
  ASSERT_EQ(first.submit(), 0);
  ASSERT_EQ(second.submit(), 0);
  stallEndpoint(device_, 0x81);
  ASSERT_TRUE(pump([&] { return first.completions == 1 && second.completions == 1; }));
  EXPECT_EQ(first.transfer->status, LIBUSB_TRANSFER_STALL);
  EXPECT_EQ(second.transfer->status, LIBUSB_TRANSFER_STALL);

  // A failing clear-halt request fails libusb_clear_halt.
  Fault refuse;
  // Request 1 with type 0x02 is the standard clear-feature request to an endpoint, which is what
  // libusb_clear_halt sends. The fault is spent on the first call, so the second succeeds.
  refuse.match.request = 1;
  refuse.match.requestType = 0x02;
  addFault(device_, refuse);
  EXPECT_EQ(libusb_clear_halt(handle_, 0x81), LIBUSB_ERROR_IO);
  EXPECT_EQ(libusb_clear_halt(handle_, 0x81), 0);
}

TEST_F(UsbBusTest, TheCommandInterfaceEndpointsComeWithItsAlternateSetting) {
  plug(commandDeviceSpec(512, true));
  open();
  // Setting 0 is active after opening and has no endpoints, so the submission itself is refused
  // and no callback will come.
  Async early(handle_, 0x01, {1}, 0, 100);
  EXPECT_EQ(early.submit(), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_set_interface_alt_setting(handle_, commandInterface, 1), LIBUSB_ERROR_NOT_FOUND) << "not claimed";
  ASSERT_EQ(libusb_claim_interface(handle_, commandInterface), 0);
  // The interface is claimed by now, so this refusal is about setting 2, which the configuration
  // does not have.
  EXPECT_EQ(libusb_set_interface_alt_setting(handle_, commandInterface, 2), LIBUSB_ERROR_NOT_FOUND);
  ASSERT_EQ(libusb_set_interface_alt_setting(handle_, commandInterface, 1), 0);
  Async write(handle_, 0x01, {1}, 0, 100);
  ASSERT_EQ(write.submit(), 0);
  ASSERT_TRUE(pump([&] { return write.completions == 1; }));
  EXPECT_EQ(write.transfer->status, LIBUSB_TRANSFER_COMPLETED);

  // Another setting ends what was pending on the interface's endpoints only.
  Async command(handle_, 0x81, {}, 512);
  // Endpoint 0x83 belongs to interface 1. It stays pending when the setting of interface 2
  // changes, which shows that the change does not reach beyond its own interface.
  Async audio(handle_, 0x83, {}, 192);
  ASSERT_EQ(command.submit(), 0);
  ASSERT_EQ(audio.submit(), 0);
  ASSERT_EQ(libusb_set_interface_alt_setting(handle_, commandInterface, 0), 0);
  ASSERT_TRUE(pump([&] { return command.completions == 1; }));
  EXPECT_EQ(command.transfer->status, LIBUSB_TRANSFER_ERROR);
  EXPECT_EQ(audio.completions, 0);
  // The read has no time-out, so it is cancelled and its callback awaited before the object is
  // destroyed.
  ASSERT_EQ(libusb_cancel_transfer(audio.transfer), 0);
  ASSERT_TRUE(pump([&] { return audio.completions == 1; }));
}

TEST_F(UsbBusTest, ClaimsBelongToOneHandleAndOpenErrorsAreThoseSet) {
  const UsbDevice device = plug(commandDeviceSpec());
  open();
  libusb_device* raw = libusb_get_device(handle_);
  libusb_device_handle* second = nullptr;
  ASSERT_EQ(libusb_open(raw, &second), 0);
  EXPECT_EQ(openHandles(device), 2);
  // The claim belongs to the handle and not to the process: the second handle can neither take the
  // interface nor release it while the first holds it.
  ASSERT_EQ(libusb_claim_interface(handle_, commandInterface), 0);
  EXPECT_TRUE(claimed(device, commandInterface));
  EXPECT_EQ(libusb_claim_interface(second, commandInterface), LIBUSB_ERROR_BUSY);
  EXPECT_EQ(libusb_release_interface(second, commandInterface), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_claim_interface(second, 7), LIBUSB_ERROR_NOT_FOUND);
  // Closing a handle gives up its claims, so the second handle can claim the interface right
  // after. The null keeps TearDown from closing it again.
  libusb_close(handle_);
  handle_ = nullptr;
  EXPECT_FALSE(claimed(device, commandInterface));
  EXPECT_EQ(libusb_claim_interface(second, commandInterface), 0);
  libusb_close(second);
  EXPECT_EQ(openHandles(device), 0);

  // The error is chosen by the test and given back by libusb_open unchanged, which lets a test
  // play a device the user has no rights to.
  setOpenError(device, LIBUSB_ERROR_ACCESS);
  libusb_device_handle* refused = nullptr;
  EXPECT_EQ(libusb_open(raw, &refused), LIBUSB_ERROR_ACCESS);
}

TEST_F(UsbBusTest, ResettingTheDeviceEndsItsTransfersAndCountsTheReset) {
  plugCommandDevice();
  Async read(handle_, 0x81, {}, 512);
  ASSERT_EQ(read.submit(), 0);
  // The device itself stays: the pending read ends with an error and not with NO_DEVICE, and the
  // reset appears in the transcript beside the transfers.
  ASSERT_EQ(libusb_reset_device(handle_), 0);
  ASSERT_TRUE(pump([&] { return read.completions == 1; }));
  EXPECT_EQ(read.transfer->status, LIBUSB_TRANSFER_ERROR);
  EXPECT_EQ(resetCount(device_), 1);
  const auto entries = transcript(device_);
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const TranscriptEntry& entry) { return entry.kind == TransferKind::reset; }), 1);
}

// A device that comes back from a reset as another one (a firmware loader).
struct AnotherDeviceAfterReset : DeviceBehaviour {
  void busReset(DeviceContext& device) override {
    device.reenumerate(withProductId(device.spec().deviceDescriptor, 0x0FFF));
  }
};

TEST_F(UsbBusTest, AResetThatChangesTheDescriptorsReEnumeratesTheDevice) {
  const UsbDevice device = plug(commandDeviceSpec(), {std::make_shared<AnotherDeviceAfterReset>()});
  open();
  // libusb gives NOT_FOUND when the device has to be found anew after a reset. The old handle is
  // dead from then on, while the bus's own identifier still names the device and shows its new
  // product id.
  EXPECT_EQ(libusb_reset_device(handle_), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(productId(device), 0x0FFF);
  EXPECT_EQ(libusb_claim_interface(handle_, commandInterface), LIBUSB_ERROR_NO_DEVICE);
  libusb_device* again = findDevice(0x0FFF);
  ASSERT_NE(again, nullptr);
  libusb_unref_device(again);
}

TEST_F(UsbBusTest, ADeviceComesBackAtItsPlaceWithAnotherConfiguration) {
  const UsbDevice device = plug(commandDeviceSpec());
  UsbDeviceSpec loader;
  loader.busNumber = 9;  // ignored: the device comes back where it was
  loader.deviceDescriptor = deviceDescriptor({.vendorId = 0x194F, .productId = 0x004A});
  loader.configurations = {configurationDescriptor({{.number = 0, .interfaceClass = 0xFE, .interfaceSubClass = 1,
                                                     .interfaceProtocol = 2}})};
  // The new specification has one interface and no port path of its own. The old product id must
  // be gone afterwards, since this is a change of the same device and not a second one.
  reenumerate(device, loader, 0);
  libusb_device* again = findDevice(0x004A);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(libusb_get_bus_number(again), 2);
  libusb_config_descriptor* config = nullptr;
  ASSERT_EQ(libusb_get_config_descriptor(again, 0, &config), 0);
  ASSERT_EQ(config->bNumInterfaces, 1);
  EXPECT_EQ(config->interface[0].altsetting[0].bInterfaceClass, 0xFE);
  libusb_free_config_descriptor(config);
  libusb_unref_device(again);
  EXPECT_EQ(findDevice(0x0407), nullptr);
}

TEST_F(UsbBusTest, AnUnplugFaultTakesTheDeviceOffTheBusAsTheTransferArrives) {
  plugCommandDevice();
  Fault fault;
  fault.action = Fault::Action::unplug;
  // Only the bulk endpoint triggers the fault, so the control request before it is still answered.
  // The write is accepted at submission and learns of the loss through its status.
  fault.match.endpoint = 0x01;
  addFault(device_, fault);
  unsigned char reply[2];
  EXPECT_EQ(libusb_control_transfer(handle_, 0xC1, 0, 0, commandInterface, reply, 2, 100), 2);
  Async write(handle_, 0x01, frame(1, {}), 0, 100);
  ASSERT_EQ(write.submit(), 0);
  ASSERT_TRUE(pump([&] { return write.completions == 1; }));
  EXPECT_EQ(write.transfer->status, LIBUSB_TRANSFER_NO_DEVICE);
  EXPECT_FALSE(plugged(device_));
}

// Collects what a hotplug callback is told, and on which thread. The vectors have no lock, so
// events have to be handled on the thread that reads them.
struct HotplugLog {
  std::vector<std::pair<libusb_hotplug_event, uint16_t>> events;
  std::vector<std::thread::id> threads;
  // The number of events after which the callback asks to be deregistered; a negative value means
  // it never does. With 2, the first event answers 0 and the second 1.
  int finishAfter = -1;
  static int LIBUSB_CALL callback(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* data) {
    auto* log = static_cast<HotplugLog*>(data);
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    // The descriptor is read inside the callback, for departures too: a device that has left still
    // tells its product id there.
    log->events.emplace_back(event, descriptor.idProduct);
    log->threads.push_back(std::this_thread::get_id());
    return log->finishAfter >= 0 && static_cast<int>(log->events.size()) >= log->finishAfter;
  }
};

TEST_F(UsbBusTest, HotplugCallbacksSeeArrivalsAndDeparturesInsideTheEventHandler) {
  ASSERT_TRUE(libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG));
  const UsbDevice present = plug(commandDeviceSpec(64, false, 1));
  HotplugLog all;
  HotplugLog filtered;
  libusb_hotplug_callback_handle allHandle = 0;
  libusb_hotplug_callback_handle filteredHandle = 0;
  // With the enumerate flag the callback already runs during this call, once for the device
  // plugged above. The second registration goes without it and hears of later arrivals only.
  ASSERT_EQ(libusb_hotplug_register_callback(
                context_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_ENUMERATE,
                LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &HotplugLog::callback, &all,
                &allHandle),
            0);
  // Devices already present are announced from the registration itself.
  ASSERT_EQ(all.events.size(), 1u);
  ASSERT_EQ(libusb_hotplug_register_callback(context_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, 0, 0x194F, 0x0500,
                                             LIBUSB_HOTPLUG_MATCH_ANY, &HotplugLog::callback, &filtered, &filteredHandle),
            0);
  // A second device on another port with its own product id, the only one the filtered callback
  // matches.
  UsbDeviceSpec other = commandDeviceSpec(64, false, 2);
  other.deviceDescriptor = withProductId(other.deviceDescriptor, 0x0500);
  const UsbDevice second = plug(other);
  unplug(present);
  EXPECT_EQ(all.events.size(), 1u) << "nothing runs outside the event handler";
  // One event from the registration, then one arrival and one departure, both held back until
  // events are handled and delivered in the order they happened.
  ASSERT_TRUE(pump([&] { return all.events.size() == 3; }));
  using Event = std::pair<libusb_hotplug_event, uint16_t>;
  EXPECT_EQ(all.events, (std::vector<Event>{{LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, 0x0407},
                                            {LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, 0x0500},
                                            {LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0x0407}}));
  EXPECT_EQ(filtered.events, (std::vector<Event>{{LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, 0x0500}}));
  for (std::thread::id thread : all.threads)
    EXPECT_EQ(thread, std::this_thread::get_id());

  // A deregistered callback hears nothing more; one that answers 1 is deregistered.
  libusb_hotplug_deregister_callback(context_, allHandle);
  // The filtered log already holds one arrival, so the return of the second device is its last
  // event. Its departure is not reported, as only arrivals were asked for.
  filtered.finishAfter = 2;
  replug(present);
  unplug(second);
  replug(second);
  // The predicate stays false, so events are handled for the full 50 ms and an unwanted callback
  // would have time to show up.
  pump([] { return false; }, 50);
  EXPECT_EQ(all.events.size(), 3u);
  EXPECT_EQ(filtered.events.size(), 2u);
}

TEST_F(UsbBusTest, AudioDeviceRecordsVendorRequestsAndComesBackWithTheModesProductId) {
  AudioDevice::Options options;
  // Maps the index of the mode request to a product id. Only 0 and 1 exist, so the request with
  // index 3 below stalls and leaves the device plugged in.
  options.modeProductIds = {{0, 0x0407}, {1, 0x0406}};
  auto audio = std::make_shared<AudioDevice>(options);
  // Replies are kept by the request's value: 0x0DFF gets these eight bytes, while 0x0AFF has none
  // and stalls.
  audio->setClockReply(0x0DFF, {0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0});
  UsbDeviceSpec spec = commandDeviceSpec();
  const UsbDevice device = plug(spec, {audio});
  // Noted before the mode change, because the device comes back at the same port but with a new
  // address.
  const uint8_t firstAddress = address(device);
  HotplugLog log;
  ASSERT_EQ(libusb_hotplug_register_callback(context_,
                                             LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0,
                                             LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                             &HotplugLog::callback, &log, nullptr),
            0);
  open();
  unsigned char status[8] = {};
  ASSERT_EQ(libusb_control_transfer(handle_, 0xC0, 0x43, 0x0DFF, 0, status, 8, 1000), 8);
  EXPECT_EQ(Bytes(status, status + 8), (Bytes{0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0}));
  EXPECT_EQ(libusb_control_transfer(handle_, 0xC0, 0x43, 0x0AFF, 0, status, 8, 1000), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(libusb_control_transfer(handle_, 0x40, 0x42, 0, 3, nullptr, 0, 1000), LIBUSB_ERROR_PIPE);
  EXPECT_TRUE(plugged(device));

  // The request succeeds before the device goes, so the caller sees 0 bytes sent and no error. The
  // change shows up afterwards as a departure and an arrival, and the old handle stops working.
  ASSERT_EQ(libusb_control_transfer(handle_, 0x40, 0x42, 0, 1, nullptr, 0, 1000), 0);
  ASSERT_TRUE(pump([&] { return log.events.size() == 2; }));
  using Event = std::pair<libusb_hotplug_event, uint16_t>;
  EXPECT_EQ(log.events, (std::vector<Event>{{LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0x0407},
                                            {LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, 0x0406}}));
  EXPECT_EQ(productId(device), 0x0406);
  EXPECT_NE(address(device), firstAddress);
  // The full name is needed because the local variable hides the function of the same name.
  EXPECT_EQ(spec.portPath, SimBus::Usb::spec(device).portPath);
  EXPECT_EQ(libusb_control_transfer(handle_, 0xC0, 0x43, 0x0DFF, 0, status, 8, 1000), LIBUSB_ERROR_NO_DEVICE);

  const auto requests = audio->requests();
  // The two requests that stalled are recorded along with the two that worked. The last one above
  // is not, since it met a device that had already left.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].setup.request, 0x43);
  EXPECT_EQ(requests[0].setup.value, 0x0DFF);
  EXPECT_EQ(requests[0].setup.length, 8);
  EXPECT_EQ(requests[3].setup.request, 0x42);
  EXPECT_EQ(requests[3].setup.index, 1);
  EXPECT_EQ(requests[3].setup.length, 0);
}


// An event thread as a libusb user runs one, synchronous requests and
// command exchanges from another thread, and a third plugging devices in
// and out: every request completes, and nothing races (run under TSan).
TEST_F(UsbBusTest, ThreadsShareTheContextWhileTheEventThreadRuns) {
  plugCommandDevice();
  std::atomic<bool> stop{false};
  // The only thread that handles events in this test. It may sleep for up to a second in the call,
  // which is why it has to be woken at the end.
  std::thread events([&] {
    while (!stop) {
      timeval tv{1, 0};
      libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }
  });
  std::thread plugger([&] {
    // Port 6 keeps this device apart from the one on port 3 that the main thread is using.
    UsbDeviceSpec spec = commandDeviceSpec(64, false, 6);
    for (int i = 0; i < 20; ++i) {
      const UsbDevice other = plug(spec, {std::make_shared<BulkCommandDevice>()});
      unplug(other);
    }
  });
  // A synchronous request and a queued pair of transfers alternate, so the main thread relies on
  // the event thread for its completions all the time. Ids run from 1 to 50.
  for (int i = 0; i < 50; ++i) {
    unsigned char reply[2] = {};
    ASSERT_EQ(libusb_control_transfer(handle_, 0xC1, 0, 0, commandInterface, reply, 2, 1000), 2);
    Async read(handle_, 0x81, {}, 512, 1000);
    Async write(handle_, 0x01, frame(static_cast<uint8_t>(i + 1), {static_cast<uint8_t>(i)}), 0, 500);
    ASSERT_EQ(read.submit(), 0);
    ASSERT_EQ(write.submit(), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // It waits without pump, because handling events here could run the callbacks on this thread,
    // and the check below wants them on the other one.
    while ((read.completions == 0 || write.completions == 0) && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    ASSERT_EQ(read.completions, 1);
    EXPECT_EQ(read.transfer->status, LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(read.received().size(), 9u);
    EXPECT_NE(read.thread, std::this_thread::get_id());
  }
  plugger.join();
  // Set before the interrupt, so the woken thread finds it and leaves. The other way round it
  // could look too early and go back to waiting for a second.
  stop = true;
  libusb_interrupt_event_handler(context_);
  events.join();
}

}  // namespace
