// The simulated USB bus seen as any libusb user sees it: through libusb's
// own calls, against what the devices' documents say they answer.
#include <gtest/gtest.h>
#include <libusb.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"
#include "simbus/usbdevices.h"

namespace {

using namespace SimBus::Usb;

constexpr uint8_t commandInterface = 2;

UsbDeviceSpec commandDeviceSpec(uint16_t packetSize = 64, bool alternateSetting = false, uint8_t port = 3) {
  UsbDeviceSpec spec;
  spec.busNumber = 2;
  spec.portPath = {1, port};
  spec.deviceDescriptor = deviceDescriptor({.vendorId = 0x194F, .productId = 0x0407, .bcdDevice = 0x0123});
  std::vector<InterfaceFields> interfaces{
      {.number = 0, .interfaceClass = 1, .interfaceSubClass = 1},
      {.number = 1, .interfaceClass = 1, .interfaceSubClass = 2, .endpoints = {{0x83, 5, 192, 1}}},
  };
  const std::vector<EndpointFields> bulk{{0x01, 2, packetSize, 0}, {0x81, 2, packetSize, 0}};
  if (alternateSetting) {
    interfaces.push_back({.number = commandInterface, .alternateSetting = 0});
    interfaces.push_back({.number = commandInterface, .alternateSetting = 1, .endpoints = bulk});
  } else {
    interfaces.push_back({.number = commandInterface, .endpoints = bulk});
  }
  spec.configurations = {configurationDescriptor(interfaces)};
  spec.strings = {{1, u"Maker"}, {2, u"Amp \u00e9"}, {3, u"SN0001"}};
  return spec;
}

Bytes frame(uint8_t id, const Bytes& payload, uint8_t code = 0x01) {
  const size_t length = payload.size() + 8;
  Bytes bytes(length, 0);
  bytes[0] = static_cast<uint8_t>(length & 0xFF);
  bytes[1] = static_cast<uint8_t>(length >> 8);
  bytes[2] = 1;
  bytes[3] = code;
  bytes[4] = id;
  std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
  return bytes;
}

class UsbBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    ASSERT_EQ(libusb_init(&context_), 0);
  }
  void TearDown() override {
    if (handle_)
      libusb_close(handle_);
    libusb_exit(context_);
    reset();
  }

  libusb_device* findDevice(uint16_t productId) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
      libusb_device_descriptor descriptor{};
      libusb_get_device_descriptor(list[i], &descriptor);
      if (descriptor.idProduct == productId)
        found = libusb_ref_device(list[i]);
    }
    libusb_free_device_list(list, 1);
    return found;
  }

  void open(uint16_t productId = 0x0407) {
    libusb_device* device = findDevice(productId);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(libusb_open(device, &handle_), 0);
    libusb_unref_device(device);
  }

  // Runs the event loop until the predicate holds or a generous limit passes.
  template <typename Predicate>
  bool pump(Predicate done, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
      timeval tv{0, 10'000};
      libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }
    return done();
  }

  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
};

// An asynchronous bulk transfer whose completion the test waits for.
struct Async {
  explicit Async(libusb_device_handle* handle, uint8_t endpoint, Bytes data, int capacity = 0, unsigned timeout = 0,
                 uint8_t flags = 0)
      : buffer(capacity > 0 ? static_cast<size_t>(capacity) : data.size()) {
    std::memcpy(buffer.data(), data.data(), data.size());
    transfer = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(transfer, handle, endpoint, buffer.data(), static_cast<int>(buffer.size()), &Async::done,
                              this, timeout);
    transfer->flags = flags;
  }
  ~Async() { libusb_free_transfer(transfer); }
  int submit() { return libusb_submit_transfer(transfer); }
  static void LIBUSB_CALL done(libusb_transfer* transfer) {
    auto* self = static_cast<Async*>(transfer->user_data);
    self->thread = std::this_thread::get_id();
    self->completions.fetch_add(1);
  }
  Bytes received() const { return Bytes(buffer.begin(), buffer.begin() + transfer->actual_length); }

  Bytes buffer;
  libusb_transfer* transfer = nullptr;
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
  uint8_t ports[7];
  ASSERT_EQ(libusb_get_port_numbers(list[0], ports, 7), 2);
  EXPECT_EQ(ports[0], 1);
  EXPECT_EQ(ports[1], 3);
  EXPECT_EQ(libusb_get_port_numbers(list[0], ports, 1), LIBUSB_ERROR_OVERFLOW);
  EXPECT_EQ(libusb_get_device_speed(list[0]), LIBUSB_SPEED_HIGH);

  libusb_config_descriptor* config = nullptr;
  ASSERT_EQ(libusb_get_config_descriptor(list[0], 0, &config), 0);
  ASSERT_EQ(config->bNumInterfaces, 3);
  EXPECT_EQ(config->interface[1].altsetting[0].bInterfaceClass, 1);
  EXPECT_EQ(config->interface[1].altsetting[0].endpoint[0].wMaxPacketSize, 192);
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
  ASSERT_EQ(libusb_get_device_list(context_, &list), 0);
  libusb_free_device_list(list, 1);
}

TEST_F(UsbBusTest, StandardRequestsAnswerTheRawDescriptorsAndStrings) {
  const UsbDeviceSpec spec = commandDeviceSpec();
  plug(spec);
  open();
  unsigned char buffer[512];
  ASSERT_EQ(libusb_control_transfer(handle_, 0x80, 6, 0x0100, 0, buffer, 18, 1000), 18);
  EXPECT_EQ(Bytes(buffer, buffer + 18), spec.deviceDescriptor);
  // A short read of the configuration gives its header, then the whole.
  ASSERT_EQ(libusb_control_transfer(handle_, 0x80, 6, 0x0200, 0, buffer, 9, 1000), 9);
  const int total = buffer[2] | (buffer[3] << 8);
  ASSERT_EQ(libusb_control_transfer(handle_, 0x80, 6, 0x0200, 0, buffer, static_cast<uint16_t>(total), 1000), total);
  EXPECT_EQ(Bytes(buffer, buffer + total), spec.configurations[0]);
  EXPECT_EQ(libusb_control_transfer(handle_, 0x80, 6, 0x0201, 0, buffer, 9, 1000), LIBUSB_ERROR_PIPE);

  unsigned char text[64];
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, 1, text, sizeof text), 5);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "Maker");
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, 2, text, sizeof text), 5);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "Amp ?");
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, 3, text, 4), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "SN0");
  EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, 9, text, sizeof text), LIBUSB_ERROR_PIPE);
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
  ASSERT_EQ(libusb_control_transfer(handle_, 0xC1, 0, 0, commandInterface, reply, 2, 1000), 2);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(reply[1], 7);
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
  Async read(handle_, 0x81, {}, 512);
  ASSERT_EQ(read.submit(), 0);
  Async write(handle_, 0x01, frame(7, {0xDE, 0xAD, 0xBE, 0xEF}));
  ASSERT_EQ(write.submit(), 0);
  ASSERT_TRUE(pump([&] { return read.completions == 1 && write.completions == 1; }));
  EXPECT_EQ(write.transfer->status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(write.transfer->actual_length, 12);
  EXPECT_EQ(read.transfer->status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(read.received(), (Bytes{12, 0, 1, 0x81, 7, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(read.thread, std::this_thread::get_id());
  ASSERT_EQ(commands->commands().size(), 1u);
  EXPECT_EQ(commands->commands()[0], frame(7, {0xDE, 0xAD, 0xBE, 0xEF}));

  const auto entries = transcript(device);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].endpoint, 0x01);
  EXPECT_EQ(entries[1].endpoint, 0x81);
  EXPECT_EQ(entries[1].requested, 512);
}

}  // namespace
