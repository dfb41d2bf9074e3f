// The simulated DFU device driven as any libusb user drives one: plain
// control transfers on its DFU interface, checked against USB DFU 1.1's
// state table and the maker's request tables.
#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "simbus/dfudevice.h"

namespace {

using namespace SimBus::Usb;
using Mode = DfuDevice::Mode;

// Given to every transfer made through out() and in(). The tests that call libusb directly either
// reuse it or, where silence is the expected result, pass a much shorter wait of their own.
constexpr unsigned timeoutMs = 1000;

// Each test plugs a device with plugDevice(), opens it by product id, sends requests through out()
// and in(), and checks the result twice: in what the host received, and in the device object
// behind dfu_. After a reboot or a mode change, open() must be called again, because the device
// returns as a new libusb device.
class SimulatedDfuDeviceTest : public ::testing::Test {
 protected:
  // The bus is reset before the libusb context exists, so devices of an earlier test are gone by
  // the time this context first looks.
  void SetUp() override {
    reset();
    ASSERT_EQ(libusb_init(&context_), 0);
  }
  // The order matters: libusb wants handles closed before libusb_exit(), and the bus is reset once
  // no context uses it any more.
  void TearDown() override {
    close();
    libusb_exit(context_);
    reset();
  }

  void plugDevice(DfuDevice::Options options = {}) {
    // Read before options is moved from. The number is kept because open() claims this interface
    // and out() and in() put it in wIndex, so a test that plugs the device on interface 2 needs no
    // other change.
    interface_ = options.interfaceNumber;
    // Both members are replaced together, so usb_ and dfu_ refer to the same device even when a
    // loop plugs a new one for each case.
    std::tie(usb_, dfu_) = DfuDevice::plugNew(std::move(options));
  }

  // Finds the device by product id, waiting for a re-enumeration to end.
  libusb_device* findDevice(uint16_t productId) {
    // A rebooting device is off the bus for a while, so the list is read again until the product
    // id shows up or five seconds pass. The do-while makes sure of at least one look, and the
    // steady clock keeps the limit independent of changes to the wall clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      libusb_device** list = nullptr;
      // On failure the count is negative and list stays null: the loop below is skipped, and
      // freeing a null list does nothing.
      const ssize_t count = libusb_get_device_list(context_, &list);
      libusb_device* found = nullptr;
      for (ssize_t i = 0; i < count; ++i) {
        // Zeroed for each device, so that a descriptor that could not be read gives product id 0
        // and not the value of the device before.
        libusb_device_descriptor descriptor{};
        libusb_get_device_descriptor(list[i], &descriptor);
        if (descriptor.idProduct == productId)
          found = libusb_ref_device(list[i]);
      }
      // The 1 drops the list's reference to every device. The match survives only through the
      // extra reference taken above, which the caller has to release with libusb_unref_device().
      libusb_free_device_list(list, 1);
      if (found)
        return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
  }

  // Closes the handle of the earlier enumeration first, so tests can call it repeatedly as the
  // device changes mode. It returns void because the ASSERT macros need that.
  void open(uint16_t productId) {
    close();
    libusb_device* device = findDevice(productId);
    ASSERT_NE(device, nullptr) << "no device " << std::hex << productId;
    ASSERT_EQ(libusb_open(device, &handle_), 0);
    // The open handle holds its own reference to the device, so the one from findDevice() can be
    // given back here.
    libusb_unref_device(device);
    ASSERT_EQ(libusb_claim_interface(handle_, interface_), 0);
  }
  // Clearing the handle makes a second call harmless: tests close at the end of a loop pass, and
  // open() or TearDown() then closes again.
  void close() {
    if (handle_)
      libusb_close(handle_);
    handle_ = nullptr;
  }

  // Returns the number of bytes sent or a negative libusb error; a stalled request is
  // LIBUSB_ERROR_PIPE. The default request type 0x21 is a class request to an interface, and tests
  // pass 0x41 for vendor requests. Data comes by value because libusb takes a non-const buffer
  // even for OUT transfers.
  int out(uint8_t request, uint16_t value = 0, Bytes data = {}, uint8_t requestType = 0x21) {
    return libusb_control_transfer(handle_, requestType, request, value, interface_, data.data(),
                                   static_cast<uint16_t>(data.size()), timeoutMs);
  }
  // An IN request: the bytes, or the libusb error as the only element's
  // negation is not representable, so the error comes back separately.
  struct InResult {
    int rc = 0;
    Bytes data;
  };
  // The request type defaults to 0xA1, the class request in the IN direction; 0xC1 makes it a
  // vendor request. The length is the buffer offered, and the device may send less.
  InResult in(uint8_t request, uint16_t length, uint16_t value = 0, uint8_t requestType = 0xA1) {
    InResult result;
    result.data.resize(length);
    result.rc = libusb_control_transfer(handle_, requestType, request, value, interface_, result.data.data(), length,
                                        timeoutMs);
    // Trimmed to what arrived, so a short reply is visible in data.size() and a failed transfer
    // leaves no bytes. Asking for 8 bytes when 2 are left gives rc 2 and two bytes.
    result.data.resize(result.rc > 0 ? static_cast<size_t>(result.rc) : 0);
    return result;
  }
  // DFU_GETSTATUS: bState, or -1 with the test failed.
  int getStatus() {
    // The six bytes are bStatus, three bytes of poll time-out with the lowest first, bState and a
    // string index. The request also moves the device on, for instance from dfuDNLOAD-SYNC to
    // dfuDNLOAD-IDLE, so an extra call in a test changes what the next one sees.
    const InResult status = in(DfuRequest::getStatus, 6);
    EXPECT_EQ(status.rc, 6);
    return status.rc == 6 ? status.data[4] : -1;
  }
  int getState() {
    // Unlike DFU_GETSTATUS, this leaves the state as it is, as the GETSTATE rows of the table
    // check, so tests can use it to look without advancing the device.
    const InResult state = in(DfuRequest::getState, 1);
    EXPECT_EQ(state.rc, 1);
    return state.rc == 1 ? state.data[0] : -1;
  }

  // One block through dfuDNLOAD-SYNC to dfuDNLOAD-IDLE.
  void downloadBlock(uint16_t number, const Bytes& block) {
    // The transfer itself only proves that the device took the bytes. Whether the block was
    // accepted shows in the status requests that follow.
    ASSERT_EQ(out(DfuRequest::dnload, number, block), static_cast<int>(block.size()));
    int state = getStatus();
    // The limit of 100 polls turns a device that stays busy into a failed test, not a hang. A
    // failed status request gives -1, which also ends the loop and then fails the check below.
    for (int polls = 0; state == static_cast<int>(DfuState::dnBusy) && polls < 100; ++polls)
      state = getStatus();
    ASSERT_EQ(state, static_cast<int>(DfuState::dnloadIdle));
  }

  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
  UsbDevice usb_ = 0;
  // The test's own view into the device, for state, flash and recorded exchanges. The same object
  // lives on through reboots, so flash contents and counters can be compared before and after one.
  std::shared_ptr<DfuDevice> dfu_;
  uint8_t interface_ = 0;
};

// A repeatable filling in which neighbouring bytes differ: pattern(3) is 1, 32, 63. As 31 is odd,
// the bytes repeat only after 256, and two seeds that differ modulo 256 give data that differs at
// every position.
Bytes pattern(size_t size, uint8_t seed = 1) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>((i * 31 + seed) & 0xFF);
  return bytes;
}


// Turns the enumeration into a number that compares directly with a bState byte from the wire and
// prints readably when a check fails.
int stateOf(DfuState state) { return static_cast<int>(state); }

// ---- Descriptors ------------------------------------------------------------

// The DFU interface's alternate settings and the functional descriptor found
// in the extra bytes of one of them, as libusb parses the configuration (an
// interface association that follows the interface lands there too).
struct DfuInterfaceView {
  // The -1 defaults cannot come from a descriptor byte, so an interface that was not found fails
  // every comparison and cannot pass for interface 0.
  int number = -1;
  int settings = 0;
  int interfaceClass = -1;
  int subClass = -1;
  int protocol = -1;
  Bytes functional;
};

// Works on an unopened device and looks at its first configuration. Every alternate setting of the
// DFU interface overwrites the view, so the fields are those of the last one; functional keeps the
// last descriptor found and stays empty when there is none.
DfuInterfaceView viewDfuInterface(libusb_device* device) {
  DfuInterfaceView view;
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_config_descriptor(device, 0, &config) != 0)
    return view;
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    const libusb_interface& interface = config->interface[i];
    for (int a = 0; a < interface.num_altsetting; ++a) {
      const libusb_interface_descriptor& alt = interface.altsetting[a];
      // 0xFE is the application-specific class that DFU belongs to; the device's other interfaces
      // are skipped.
      if (alt.bInterfaceClass != 0xFE)
        continue;
      view.number = alt.bInterfaceNumber;
      view.settings = interface.num_altsetting;
      view.interfaceClass = alt.bInterfaceClass;
      view.subClass = alt.bInterfaceSubClass;
      view.protocol = alt.bInterfaceProtocol;
      // Steps from descriptor to descriptor by the length byte. A length under 2 ends the walk,
      // since 0 would never advance, and at + 1 must lie inside because the type is read from
      // there. With 9 extra bytes holding one descriptor, at goes from 0 to 9 and the loop stops.
      for (int at = 0; at + 1 < alt.extra_length && alt.extra[at] >= 2; at += alt.extra[at]) {
        // A descriptor whose stated length runs past the extra bytes is left out, so the copy
        // cannot read beyond the buffer.
        if (alt.extra[at + 1] == 0x21 && at + alt.extra[at] <= alt.extra_length)
          view.functional.assign(alt.extra + at, alt.extra + at + alt.extra[at]);
      }
    }
  }
  libusb_free_config_descriptor(config);
  return view;
}

// The application shows one setting with protocol 1, the bootloader three with protocol 2, one for
// each target from 0 to 2. Both are tried on interface 0 and interface 2, to show that neither
// depends on being the first interface.
TEST_F(SimulatedDfuDeviceTest, EachModeShowsItsDfuInterfaceWithTheFunctionalDescriptorInside) {
  struct Case {
    Mode mode;
    uint8_t interfaceNumber;
    uint16_t productId;
    int protocol;
    int settings;
  };
  for (const Case& c : {Case{Mode::application, 0, 0x0049, 1, 1}, Case{Mode::dfu, 0, 0x004A, 2, 3},
                        Case{Mode::application, 2, 0x0049, 1, 1}, Case{Mode::dfu, 2, 0x004A, 2, 3}}) {
    SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " interface " << int(c.interfaceNumber));
    reset();
    // The two bytes of each value differ, so a swapped byte order would show: 0x1234 must appear
    // as 0x34, 0x12 and 0x0800 as 0x00, 0x08.
    plugDevice({.mode = c.mode, .interfaceNumber = c.interfaceNumber, .detachTimeOutMs = 0x1234, .transferSize = 0x0800});
    libusb_device* device = findDevice(c.productId);
    ASSERT_NE(device, nullptr);
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    EXPECT_EQ(descriptor.idVendor, 0x1ED8);
    const DfuInterfaceView view = viewDfuInterface(device);
    libusb_unref_device(device);
    EXPECT_EQ(view.number, c.interfaceNumber);
    EXPECT_EQ(view.subClass, 1);
    EXPECT_EQ(view.protocol, c.protocol);
    EXPECT_EQ(view.settings, c.settings);
    // In order: length, type, attributes, detach time-out, transfer size and DFU version 0x0110.
    // Attributes are not set above, so 0x0F also pins the default: download, upload, manifestation
    // tolerant and will detach.
    EXPECT_EQ(view.functional, (Bytes{9, 0x21, 0x0F, 0x34, 0x12, 0x00, 0x08, 0x10, 0x01}));
  }
}

TEST_F(SimulatedDfuDeviceTest, FunctionalDescriptorCarriesTheValuesGivenBadOnesIncluded) {
  struct Case {
    uint8_t attributes;
    uint16_t transferSize;
    uint16_t bcdDfu;
  };
  // A transfer size of 0 and a version of 0x011A are passed on unchanged, so that host code can be
  // tried against descriptors it has to cope with. The device must not correct them.
  for (const Case& c : {Case{DfuAttribute::canDnload, 0, 0x0110}, Case{0x0B, 8192, 0x0100}, Case{0, 1, 0x011A}}) {
    reset();
    plugDevice({.mode = Mode::dfu, .attributes = c.attributes, .transferSize = c.transferSize, .bcdDfu = c.bcdDfu});
    libusb_device* device = findDevice(0x004A);
    ASSERT_NE(device, nullptr);
    const Bytes functional = viewDfuInterface(device).functional;
    libusb_unref_device(device);
    ASSERT_EQ(functional.size(), 9u);
    EXPECT_EQ(functional[2], c.attributes);
    // Both fields have the low byte first: 8192 is 0x2000, stored as 0x00, 0x20, and 0x20 << 8
    // gives 8192 again.
    EXPECT_EQ(functional[5] | (functional[6] << 8), c.transferSize);
    EXPECT_EQ(functional[7] | (functional[8] << 8), c.bcdDfu);
  }
}

// The raw configuration: where the functional descriptor (type 0x21) lies
// among the interface descriptors.
TEST_F(SimulatedDfuDeviceTest, FunctionalDescriptorCanBeMissingOrOutsideTheDfuInterface) {
  struct Case {
    DfuDevice::FunctionalPlacement placement;
    std::vector<std::pair<int, int>> expected;  // (descriptor type, interface number or -1)
  };
  using P = DfuDevice::FunctionalPlacement;
  for (const Case& c : {Case{P::insideInterface, {{4, 0}, {0x21, -1}}}, Case{P::missing, {{4, 0}}},
                        Case{P::afterNextInterface, {{4, 0}, {4, 1}, {0x21, -1}}}}) {
    reset();
    // Without the audio part the expected lists hold only the DFU interface, its descriptor and,
    // in the last case, the interface placed between them.
    plugDevice({.audio = std::nullopt, .functionalPlacement = c.placement});
    open(0x0049);
    Bytes config(512);
    // The raw bytes are read because libusb's parsed form attaches extra descriptors to an
    // interface and would hide their exact place.
    const int length = libusb_get_descriptor(handle_, LIBUSB_DT_CONFIG, 0, config.data(), 512);
    ASSERT_GT(length, 9);
    std::vector<std::pair<int, int>> seen;
    // Starts at config[0], the length of the configuration descriptor, to skip that one, then
    // steps by each length byte. In an interface descriptor, type 4, byte 2 is the interface
    // number; other types get -1. A descriptor after the next interface therefore reads (4, 0),
    // (4, 1), (0x21, -1).
    for (int at = config[0]; at + 1 < length; at += config[static_cast<size_t>(at)])
      seen.emplace_back(config[static_cast<size_t>(at) + 1], config[static_cast<size_t>(at) + 1] == 4 ? config[static_cast<size_t>(at) + 2] : -1);
    EXPECT_EQ(seen, c.expected);
    close();
  }
}

TEST_F(SimulatedDfuDeviceTest, StringsNameEachModeAndASerialNumberOnlyWhenGiven) {
  // An empty serial number counts as none: the descriptor's string index must be 0, which in USB
  // means that there is no such string.
  plugDevice({.serialNumber = u""});
  open(0x0049);
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(libusb_get_device(handle_), &descriptor);
  EXPECT_EQ(descriptor.iSerialNumber, 0);
  unsigned char text[64] = {};
  ASSERT_GT(libusb_get_string_descriptor_ascii(handle_, descriptor.iProduct, text, sizeof text), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "Pellor I/O");
  ASSERT_EQ(out(DfuRequest::rebootIntoBootloader), 0);
  open(0x004A);
  // Read again from the new handle, because after the reboot the host sees another device, with
  // its own descriptor and string indexes.
  libusb_get_device_descriptor(libusb_get_device(handle_), &descriptor);
  ASSERT_GT(libusb_get_string_descriptor_ascii(handle_, descriptor.iProduct, text, sizeof text), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "Pellor I/O DFU");
}

// ---- The state table ----------------------------------------------------------

// One request in one state, as USB DFU 1.1's table lists them.
struct StateRow {
  const char* name;
  Mode mode;
  // The state the device is forced into before the request; to and status are what it must hold
  // afterwards.
  DfuState from;
  uint8_t requestType;
  uint8_t request;
  uint16_t length;  // OUT: that many data bytes; IN: the buffer
  // True when the host must see LIBUSB_ERROR_PIPE. In DFU mode most stalls also lead to dfuERROR
  // with errStalledPkt, while in application mode the status stays ok.
  bool stalls;
  DfuState to;
  DfuStatus status;
  // The last member, so rows may leave it out. Rows about a missing capability give their own
  // value, and the default includes manifestationTolerant because without it manifestation does
  // not end in dfuIDLE.
  uint8_t attributes = DfuAttribute::canDnload | DfuAttribute::canUpload | DfuAttribute::manifestationTolerant;
};

// bmRequestType for class requests to an interface, host to device here and device to host below.
// They differ in the top bit, 0x80, which the table test uses to choose between out() and in().
constexpr uint8_t O = 0x21;
constexpr uint8_t I = 0xA1;
using S = DfuState;
using E = DfuStatus;

// The upload rows count on the 10 bytes of flash set by the test: asking for 4 fills the frame and
// stays in dfuUPLOAD-IDLE, while asking for 64 gets a short frame and returns to dfuIDLE. Rows
// from dfuERROR start with errVerify, so that a stall there can be seen to keep the first error
// and not replace it.
const StateRow stateRows[] = {
    {"appIDLE DETACH", Mode::application, S::appIdle, O, DfuRequest::detach, 0, false, S::appDetach, E::ok},
    {"appIDLE GETSTATUS", Mode::application, S::appIdle, I, DfuRequest::getStatus, 6, false, S::appIdle, E::ok},
    {"appIDLE GETSTATE", Mode::application, S::appIdle, I, DfuRequest::getState, 1, false, S::appIdle, E::ok},
    {"appIDLE other", Mode::application, S::appIdle, O, DfuRequest::dnload, 4, true, S::appIdle, E::ok},
    {"appIDLE CLRSTATUS", Mode::application, S::appIdle, O, DfuRequest::clrStatus, 0, true, S::appIdle, E::ok},
    {"appDETACH GETSTATUS", Mode::application, S::appDetach, I, DfuRequest::getStatus, 6, false, S::appDetach, E::ok},
    {"appDETACH GETSTATE", Mode::application, S::appDetach, I, DfuRequest::getState, 1, false, S::appDetach, E::ok},
    {"appDETACH other", Mode::application, S::appDetach, O, DfuRequest::abort, 0, true, S::appIdle, E::ok},
    {"dfuIDLE DNLOAD", Mode::dfu, S::dfuIdle, O, DfuRequest::dnload, 16, false, S::dnloadSync, E::ok},
    {"dfuIDLE DNLOAD empty", Mode::dfu, S::dfuIdle, O, DfuRequest::dnload, 0, true, S::error, E::errStalledPkt},
    {"dfuIDLE DNLOAD no bitCanDnload", Mode::dfu, S::dfuIdle, O, DfuRequest::dnload, 16, true, S::error,
     E::errStalledPkt, DfuAttribute::canUpload},
    {"dfuIDLE UPLOAD", Mode::dfu, S::dfuIdle, I, DfuRequest::upload, 4, false, S::uploadIdle, E::ok},
    {"dfuIDLE UPLOAD no bitCanUpload", Mode::dfu, S::dfuIdle, I, DfuRequest::upload, 4, true, S::error,
     E::errStalledPkt, DfuAttribute::canDnload},
    {"dfuIDLE ABORT", Mode::dfu, S::dfuIdle, O, DfuRequest::abort, 0, false, S::dfuIdle, E::ok},
    {"dfuIDLE GETSTATUS", Mode::dfu, S::dfuIdle, I, DfuRequest::getStatus, 6, false, S::dfuIdle, E::ok},
    {"dfuIDLE GETSTATE", Mode::dfu, S::dfuIdle, I, DfuRequest::getState, 1, false, S::dfuIdle, E::ok},
    {"dfuIDLE CLRSTATUS", Mode::dfu, S::dfuIdle, O, DfuRequest::clrStatus, 0, true, S::error, E::errStalledPkt},
    {"dfuIDLE GETSTATUS as OUT", Mode::dfu, S::dfuIdle, O, DfuRequest::getStatus, 0, true, S::error, E::errStalledPkt},
    {"dfuDNLOAD-SYNC GETSTATUS", Mode::dfu, S::dnloadSync, I, DfuRequest::getStatus, 6, false, S::dnloadIdle, E::ok},
    {"dfuDNLOAD-SYNC GETSTATE", Mode::dfu, S::dnloadSync, I, DfuRequest::getState, 1, false, S::dnloadSync, E::ok},
    {"dfuDNLOAD-SYNC other", Mode::dfu, S::dnloadSync, O, DfuRequest::abort, 0, true, S::error, E::errStalledPkt},
    {"dfuDNLOAD-IDLE DNLOAD", Mode::dfu, S::dnloadIdle, O, DfuRequest::dnload, 16, false, S::dnloadSync, E::ok},
    {"dfuDNLOAD-IDLE DNLOAD empty", Mode::dfu, S::dnloadIdle, O, DfuRequest::dnload, 0, false, S::manifestSync, E::ok},
    {"dfuDNLOAD-IDLE ABORT", Mode::dfu, S::dnloadIdle, O, DfuRequest::abort, 0, false, S::dfuIdle, E::ok},
    {"dfuDNLOAD-IDLE GETSTATUS", Mode::dfu, S::dnloadIdle, I, DfuRequest::getStatus, 6, false, S::dnloadIdle, E::ok},
    {"dfuDNLOAD-IDLE GETSTATE", Mode::dfu, S::dnloadIdle, I, DfuRequest::getState, 1, false, S::dnloadIdle, E::ok},
    {"dfuDNLOAD-IDLE other", Mode::dfu, S::dnloadIdle, I, DfuRequest::upload, 4, true, S::error, E::errStalledPkt},
    {"dfuMANIFEST-SYNC GETSTATUS done", Mode::dfu, S::manifestSync, I, DfuRequest::getStatus, 6, false, S::dfuIdle,
     E::ok},
    {"dfuMANIFEST-SYNC GETSTATUS not tolerant", Mode::dfu, S::manifestSync, I, DfuRequest::getStatus, 6, false,
     S::manifest, E::ok, DfuAttribute::canDnload},
    {"dfuMANIFEST-SYNC GETSTATE", Mode::dfu, S::manifestSync, I, DfuRequest::getState, 1, false, S::manifestSync,
     E::ok},
    {"dfuMANIFEST-SYNC other", Mode::dfu, S::manifestSync, O, DfuRequest::abort, 0, true, S::error, E::errStalledPkt},
    {"dfuMANIFEST poll time-out passed, tolerant", Mode::dfu, S::manifest, I, DfuRequest::getStatus, 6, false,
     S::dfuIdle, E::ok},
    {"dfuMANIFEST-WAIT-RESET any", Mode::dfu, S::manifestWaitReset, I, DfuRequest::getStatus, 6, true,
     S::manifestWaitReset, E::ok},
    {"dfuDNBUSY poll time-out passed", Mode::dfu, S::dnBusy, I, DfuRequest::getStatus, 6, false, S::dnloadIdle, E::ok},
    {"dfuDNBUSY poll time-out passed, other", Mode::dfu, S::dnBusy, O, DfuRequest::abort, 0, true, S::error,
     E::errStalledPkt},
    {"dfuUPLOAD-IDLE UPLOAD", Mode::dfu, S::uploadIdle, I, DfuRequest::upload, 4, false, S::uploadIdle, E::ok},
    {"dfuUPLOAD-IDLE UPLOAD short frame", Mode::dfu, S::uploadIdle, I, DfuRequest::upload, 64, false, S::dfuIdle,
     E::ok},
    {"dfuUPLOAD-IDLE ABORT", Mode::dfu, S::uploadIdle, O, DfuRequest::abort, 0, false, S::dfuIdle, E::ok},
    {"dfuUPLOAD-IDLE GETSTATUS", Mode::dfu, S::uploadIdle, I, DfuRequest::getStatus, 6, false, S::uploadIdle, E::ok},
    {"dfuUPLOAD-IDLE GETSTATE", Mode::dfu, S::uploadIdle, I, DfuRequest::getState, 1, false, S::uploadIdle, E::ok},
    {"dfuUPLOAD-IDLE other", Mode::dfu, S::uploadIdle, O, DfuRequest::dnload, 4, true, S::error, E::errStalledPkt},
    {"dfuERROR GETSTATUS", Mode::dfu, S::error, I, DfuRequest::getStatus, 6, false, S::error, E::errVerify},
    {"dfuERROR GETSTATE", Mode::dfu, S::error, I, DfuRequest::getState, 1, false, S::error, E::errVerify},
    {"dfuERROR CLRSTATUS", Mode::dfu, S::error, O, DfuRequest::clrStatus, 0, false, S::dfuIdle, E::ok},
    {"dfuERROR other", Mode::dfu, S::error, O, DfuRequest::abort, 0, true, S::error, E::errVerify},
};

TEST_F(SimulatedDfuDeviceTest, EveryRowOfTheStateTable) {
  // Every row gets a new device, so neither an error nor a changed attribute carries over to the
  // next one.
  for (const StateRow& row : stateRows) {
    SCOPED_TRACE(row.name);
    reset();
    // With no manifestation polls, one status request from dfuMANIFEST-SYNC takes a tolerant
    // device straight to dfuIDLE, which is what the row marked done expects.
    plugDevice({.mode = row.mode, .attributes = row.attributes, .manifestPolls = 0});
    open(row.mode == Mode::application ? 0x0049 : 0x004A);
    dfu_->setFlash(0, pattern(10));
    // Puts the device in the row's state directly. Reaching it by requests would make each row
    // depend on the rows before it being right.
    dfu_->force(row.from, row.from == S::error ? E::errVerify : E::ok);
    InResult result;
    if (row.requestType & 0x80)
      result = in(row.request, row.length);
    else
      result.rc = out(row.request, 0, pattern(row.length), row.requestType);
    EXPECT_EQ(result.rc == LIBUSB_ERROR_PIPE, row.stalls) << "rc " << result.rc;
    EXPECT_EQ(dfu_->state(), row.to);
    EXPECT_EQ(dfu_->status(), row.status);
    // A status reply must name the state that the request leads to: from dfuDNLOAD-SYNC it already
    // says dfuDNLOAD-IDLE.
    if (row.request == DfuRequest::getStatus && !row.stalls) {
      ASSERT_EQ(result.data.size(), 6u);
      EXPECT_EQ(result.data[0], static_cast<uint8_t>(row.status));
      EXPECT_EQ(result.data[4], static_cast<uint8_t>(row.to));  // the state it enters with the reply
    }
    if (row.request == DfuRequest::getState && !row.stalls) {
      EXPECT_EQ(result.data, Bytes{static_cast<uint8_t>(row.from)});
    }
    close();
  }
}

// The standard's table makes DFU_ABORT an error in both sync states, which is the default here.
// The option gives a device that is more lenient, and each combination is checked on a new device.
TEST_F(SimulatedDfuDeviceTest, AbortInTheSyncStatesReturnsToIdleOnlyWhenAllowed) {
  for (const bool allowed : {false, true}) {
    for (const DfuState from : {S::dnloadSync, S::manifestSync}) {
      SCOPED_TRACE(testing::Message() << "allowed " << allowed << " state " << stateOf(from));
      reset();
      plugDevice({.mode = Mode::dfu, .abortInSyncStates = allowed});
      open(0x004A);
      dfu_->force(from);
      EXPECT_EQ(out(DfuRequest::abort) == LIBUSB_ERROR_PIPE, !allowed);
      EXPECT_EQ(dfu_->state(), allowed ? S::dfuIdle : S::error);
      close();
    }
  }
}

TEST_F(SimulatedDfuDeviceTest, DetachWithoutWillDetachWaitsForAResetWithinItsTimeOut) {
  // Without the willDetach attribute, the device does not leave the bus by itself after DFU_DETACH
  // but waits for the host to reset it.
  plugDevice({.attributes = DfuAttribute::canDnload});
  open(0x0049);
  // For DFU_DETACH, wValue is the time in milliseconds that the device waits for the reset. One
  // second leaves enough time for the checks before it.
  ASSERT_EQ(out(DfuRequest::detach, 1000), 0);
  EXPECT_EQ(getState(), stateOf(S::appDetach));
  EXPECT_EQ(dfu_->mode(), Mode::application);
  // A reset while the timer runs: the device comes back as the bootloader,
  // which libusb reports as a device that is not found any more.
  EXPECT_EQ(libusb_reset_device(handle_), LIBUSB_ERROR_NOT_FOUND);
  open(0x004A);
  EXPECT_EQ(getState(), stateOf(S::dfuIdle));

  // A timer that ran out: back to appIDLE, and a reset starts nothing.
  ASSERT_EQ(out(DfuRequest::rebootIntoApplication), 0);
  open(0x0049);
  ASSERT_EQ(out(DfuRequest::detach, 1), 0);
  // Longer than the 1 ms the device was given, so the timer has run out before the state is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(getState(), stateOf(S::appIdle));
  // Returns 0 this time: the device comes back as the same application, so the handle stays valid,
  // unlike after the reset above.
  EXPECT_EQ(libusb_reset_device(handle_), 0);
  EXPECT_EQ(dfu_->mode(), Mode::application);
}

TEST_F(SimulatedDfuDeviceTest, DetachInDfuModeLeavesForTheApplicationUnlessKeptToTheStandard) {
  // By default the bootloader takes DFU_DETACH as an order to start the application. The second
  // half switches that off, and the request then stalls like any other that dfuIDLE does not
  // allow.
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  ASSERT_EQ(out(DfuRequest::detach, 1000), 0);
  open(0x0049);
  EXPECT_EQ(dfu_->mode(), Mode::application);

  reset();
  plugDevice({.mode = Mode::dfu, .detachLeavesDfuMode = false});
  open(0x004A);
  EXPECT_EQ(out(DfuRequest::detach, 1000), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(dfu_->state(), S::error);
  EXPECT_EQ(dfu_->status(), E::errStalledPkt);
}

TEST_F(SimulatedDfuDeviceTest, BusyPollsNameTheirPollTimeOutAndEndInDnloadIdle) {
  // The three bytes of 0x012345 differ, so their order in the reply is checked too. The test polls
  // at once without waiting that long, which works because the time-out is not enforced unless
  // asked for.
  plugDevice({.mode = Mode::dfu, .busyPollTimeoutMs = 0x012345, .busyPolls = 2, .syncAnswers = 1});
  open(0x004A);
  ASSERT_EQ(out(DfuRequest::dnload, 0, pattern(100)), 100);
  std::vector<int> states;
  // Four polls: one answer still in dfuDNLOAD-SYNC from syncAnswers, two busy ones from busyPolls,
  // then dfuDNLOAD-IDLE. Only the busy replies are checked for the time-out.
  for (int i = 0; i < 4; ++i) {
    const InResult status = in(DfuRequest::getStatus, 6);
    ASSERT_EQ(status.rc, 6);
    states.push_back(status.data[4]);
    if (status.data[4] == stateOf(S::dnBusy)) {
      EXPECT_EQ(status.data[1] | (status.data[2] << 8) | (status.data[3] << 16), 0x012345);
    }
  }
  EXPECT_EQ(states, (std::vector<int>{stateOf(S::dnloadSync), stateOf(S::dnBusy), stateOf(S::dnBusy),
                                      stateOf(S::dnloadIdle)}));
  EXPECT_EQ(dfu_->flash(0), pattern(100));
}

TEST_F(SimulatedDfuDeviceTest, ARequestBeforeThePollTimeOutFindsTheDeviceBusyWhenEnforced) {
  // A minute is far longer than the test takes, so the second status request is sure to come too
  // early.
  plugDevice({.mode = Mode::dfu, .busyPollTimeoutMs = 60000, .busyPolls = 1, .enforcePollTimeout = true});
  open(0x004A);
  ASSERT_EQ(out(DfuRequest::dnload, 0, pattern(8)), 8);
  ASSERT_EQ(getStatus(), stateOf(S::dnBusy));
  EXPECT_EQ(in(DfuRequest::getStatus, 6).rc, LIBUSB_ERROR_PIPE);
  EXPECT_EQ(dfu_->state(), S::error);
  EXPECT_EQ(dfu_->status(), E::errStalledPkt);
  // rfind with position 0 tests for a prefix only; the text after the bracket is left open.
  EXPECT_EQ(dfu_->exchanges().back().injected.rfind("early status request (", 0), 0u);

  // A host that waits is answered.
  dfu_->force(S::dfuIdle);
  // One busy poll with a wait of 5 ms, so the sleep of 10 ms below is long enough for the next
  // request to be answered normally.
  dfu_->setBusyPolls(1, 5);
  ASSERT_EQ(out(DfuRequest::dnload, 0, pattern(8)), 8);
  ASSERT_EQ(getStatus(), stateOf(S::dnBusy));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(getStatus(), stateOf(S::dnloadIdle));
}

TEST_F(SimulatedDfuDeviceTest, ManifestationPollsThenIdleWhenTolerant) {
  plugDevice({.mode = Mode::dfu, .manifestPollTimeoutMs = 7, .manifestPolls = 2, .manifestSyncAnswers = 1});
  open(0x004A);
  downloadBlock(0, pattern(20));
  // A download without data ends the transfer and moves the device to dfuMANIFEST-SYNC. The polls
  // then give one sync answer, two in dfuMANIFEST and finally dfuIDLE.
  ASSERT_EQ(out(DfuRequest::dnload, 1), 0);
  std::vector<int> states;
  for (int i = 0; i < 4; ++i)
    states.push_back(getStatus());
  EXPECT_EQ(states, (std::vector<int>{stateOf(S::manifestSync), stateOf(S::manifest), stateOf(S::manifest),
                                      stateOf(S::dfuIdle)}));
  // Counted once for the whole download, however many polls it took.
  EXPECT_EQ(dfu_->manifestations(), 1);
}

TEST_F(SimulatedDfuDeviceTest, NotTolerantManifestationWaitsForResetOrDetachesItself) {
  // Neither device is manifestation tolerant, so neither returns to dfuIDLE. With willDetach it
  // restarts by itself; without it, the host has to send a reset.
  for (const bool willDetach : {false, true}) {
    SCOPED_TRACE(willDetach ? "will detach" : "waits for a reset");
    reset();
    plugDevice({.upgradedBcdDevice = 0x0105,
                .mode = Mode::dfu,
                .attributes = static_cast<uint8_t>(DfuAttribute::canDnload | (willDetach ? DfuAttribute::willDetach : 0)),
                .manifestPollTimeoutMs = 1});
    open(0x004A);
    downloadBlock(0, pattern(20));
    ASSERT_EQ(out(DfuRequest::dnload, 1), 0);
    ASSERT_EQ(getStatus(), stateOf(S::manifest));
    // The next poll moves the device to dfuMANIFEST-WAIT-RESET, where even DFU_GETSTATUS stalls,
    // so only a bus reset gets it out. The reset reports not found because the device comes back
    // as the application.
    if (!willDetach) {
      EXPECT_EQ(in(DfuRequest::getStatus, 6).rc, LIBUSB_ERROR_PIPE);
      EXPECT_EQ(dfu_->state(), S::manifestWaitReset);
      EXPECT_EQ(libusb_reset_device(handle_), LIBUSB_ERROR_NOT_FOUND);
    }
    open(0x0049);
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(libusb_get_device(handle_), &descriptor);
    // The new version and the kept flash together show that the application now running is the one
    // just downloaded.
    EXPECT_EQ(descriptor.bcdDevice, 0x0105);
    EXPECT_EQ(dfu_->flash(0), pattern(20));
  }
}

// ---- Downloads ------------------------------------------------------------------

TEST_F(SimulatedDfuDeviceTest, DownloadsBlocksIntoTheTargetOfTheAlternateSettingOrSelectImage) {
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  // Alternate setting 2 selects target 2, so the image must land there and leave target 0 empty.
  ASSERT_EQ(libusb_set_interface_alt_setting(handle_, 0, 2), 0);
  const Bytes image = pattern(10000);
  uint16_t number = 0;
  // 10000 bytes make blocks of 4096, 4096 and 1808 bytes with numbers 0, 1 and 2. The loop leaves
  // number at 3 for the empty block that ends the download, which is why blockNumbers() lists
  // four.
  for (size_t at = 0; at < image.size(); at += 4096, ++number)
    downloadBlock(number, Bytes(image.begin() + static_cast<long>(at),
                                image.begin() + static_cast<long>(std::min<size_t>(at + 4096, image.size()))));
  ASSERT_EQ(out(DfuRequest::dnload, number), 0);
  EXPECT_EQ(getStatus(), stateOf(S::manifest));
  EXPECT_EQ(getStatus(), stateOf(S::dfuIdle));
  EXPECT_EQ(dfu_->flash(2), image);
  EXPECT_TRUE(dfu_->flash(0).empty());
  EXPECT_EQ(dfu_->blockNumbers(), (std::vector<uint16_t>{0, 1, 2, 3}));

  // Chooses the target by wValue, without a change of alternate setting. The next block goes to
  // target 1 although setting 2 is still selected.
  ASSERT_EQ(out(DfuRequest::selectImage, 1), 0);
  EXPECT_EQ(dfu_->currentTarget(), 1);
  downloadBlock(0, pattern(5, 9));
  EXPECT_EQ(dfu_->flash(1), pattern(5, 9));
  EXPECT_EQ(out(DfuRequest::selectImage, 3), LIBUSB_ERROR_PIPE);  // no target 3
}

TEST_F(SimulatedDfuDeviceTest, BlockNumbersMustFollowOnAndBlocksFitTheTransferSize) {
  struct Case {
    const char* name;
    uint16_t secondNumber;
    uint16_t secondLength;
    bool stalls;
  };
  // After block 0, only number 1 with at most 8 bytes is taken. Skipping to 2, repeating 0 or
  // sending 9 bytes each stalls and ends in dfuERROR.
  for (const Case& c : {Case{"next number", 1, 8, false}, Case{"number skipped", 2, 8, true},
                        Case{"number repeated", 0, 8, true}, Case{"longer than wTransferSize", 1, 9, true}}) {
    SCOPED_TRACE(c.name);
    reset();
    plugDevice({.mode = Mode::dfu, .transferSize = 8});
    open(0x004A);
    downloadBlock(0, pattern(8));
    const int rc = out(DfuRequest::dnload, c.secondNumber, pattern(c.secondLength));
    EXPECT_EQ(rc == LIBUSB_ERROR_PIPE, c.stalls);
    EXPECT_EQ(dfu_->state(), c.stalls ? S::error : S::dnloadSync);
    close();
  }
}

TEST_F(SimulatedDfuDeviceTest, BlockNumbersWrapAfter65535) {
  // Small blocks keep more than 65536 of them to about half a megabyte.
  plugDevice({.mode = Mode::dfu, .transferSize = 8});
  open(0x004A);
  // Three blocks past the wrap: block 65536 goes out as number 0, 65537 as 1 and 65538 as 2, and
  // the empty one that ends the download has number 3.
  const size_t blocks = 65536 + 3;
  for (size_t i = 0; i < blocks; ++i) {
    ASSERT_EQ(out(DfuRequest::dnload, static_cast<uint16_t>(i), Bytes(8, static_cast<uint8_t>(i))), 8) << i;
    // No helper with a busy loop is needed, as the device finishes each block at the first status
    // request by default.
    ASSERT_EQ(getStatus(), stateOf(S::dnloadIdle)) << i;
  }
  ASSERT_EQ(out(DfuRequest::dnload, static_cast<uint16_t>(blocks)), 0);
  EXPECT_EQ(getStatus(), stateOf(S::manifest));
  const Bytes written = dfu_->flash(0);
  // The full size shows that number 0 after the wrap continued the download. Had it been taken for
  // a new one, the target would have been erased and only the last blocks would remain.
  ASSERT_EQ(written.size(), blocks * 8);
  // Each block is filled with the low byte of its index, so block 65536 holds 0 and block 65537
  // holds 1.
  EXPECT_EQ(written[65536 * 8], 0);
  EXPECT_EQ(written[65537 * 8], 1);
  EXPECT_EQ(dfu_->blockNumbers().back(), 3);
}

TEST_F(SimulatedDfuDeviceTest, ErrorOnDemandAfterABlockOrTheManifestation) {
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  // With 1 as the second argument, block 0 is written normally and the one after it fails.
  dfu_->failBlock(E::errVerify, 1);
  downloadBlock(0, pattern(16));
  ASSERT_EQ(out(DfuRequest::dnload, 1, pattern(16, 7)), 16);
  const InResult status = in(DfuRequest::getStatus, 6);
  ASSERT_EQ(status.rc, 6);
  EXPECT_EQ(status.data[0], static_cast<uint8_t>(E::errVerify));
  EXPECT_EQ(status.data[4], stateOf(S::error));
  EXPECT_EQ(dfu_->flash(0), pattern(16));  // the failed block is not written
  // DFU_CLRSTATUS is the request that leads out of dfuERROR; the download below then starts again
  // from block 0.
  ASSERT_EQ(out(DfuRequest::clrStatus), 0);
  EXPECT_EQ(getState(), stateOf(S::dfuIdle));

  dfu_->failManifestation(E::errFirmware);
  downloadBlock(0, pattern(16));
  ASSERT_EQ(out(DfuRequest::dnload, 1), 0);
  // The failure does not show at once: the first poll still reports dfuMANIFEST, and the second
  // brings the error. The manifestation is then not counted.
  EXPECT_EQ(getStatus(), stateOf(S::manifest));
  const InResult last = in(DfuRequest::getStatus, 6);
  ASSERT_EQ(last.rc, 6);
  EXPECT_EQ(last.data[0], static_cast<uint8_t>(E::errFirmware));
  EXPECT_EQ(last.data[4], stateOf(S::error));
  EXPECT_EQ(dfu_->manifestations(), 0);
}

// A failed write reported in bStatus while the state stays dfuDNLOAD-IDLE:
// that block and every later one go unwritten until DFU_ABORT.
TEST_F(SimulatedDfuDeviceTest, AFailedWriteReportedInDnloadIdleKeepsTheBlocksBefore) {
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  // The block after the first fails, but the device stays in dfuDNLOAD-IDLE. A host that looks
  // only at bState would go on without noticing, so bStatus has to be read as well.
  dfu_->failBlockInIdle(E::errWrite, 1);
  downloadBlock(0, pattern(16));
  for (uint16_t block = 1; block <= 2; ++block) {
    ASSERT_EQ(out(DfuRequest::dnload, block, pattern(16, 9)), 16);
    const InResult status = in(DfuRequest::getStatus, 6);
    ASSERT_EQ(status.rc, 6);
    EXPECT_EQ(status.data[0], static_cast<uint8_t>(E::errWrite));
    EXPECT_EQ(status.data[4], stateOf(S::dnloadIdle));
  }
  EXPECT_EQ(dfu_->flash(0), pattern(16));
  const std::vector<DfuDevice::Exchange> exchanges = dfu_->exchanges();
  // Both blocks sent after the failure are marked in the record, not just the one that failed
  // first. The 3 is the number of errWrite.
  EXPECT_EQ(std::count_if(exchanges.begin(), exchanges.end(),
                          [](const auto& exchange) { return exchange.injected == "block status 3"; }),
            2);
  ASSERT_EQ(out(DfuRequest::abort), 0);
  EXPECT_EQ(dfu_->state(), S::dfuIdle);
  EXPECT_EQ(dfu_->status(), E::ok);

  // errPROG (6) on the first block of the next download: nothing is erased.
  dfu_->failBlockInIdle(E::errProg);
  ASSERT_EQ(out(DfuRequest::dnload, 0, pattern(8, 4)), 8);
  const InResult status = in(DfuRequest::getStatus, 6);
  ASSERT_EQ(status.rc, 6);
  EXPECT_EQ(status.data[0], 6);
  EXPECT_EQ(status.data[4], stateOf(S::dnloadIdle));
  // A new download normally erases the target with its first block. Here the 16 bytes of the
  // earlier download must still be there, because that block never got as far as the erase.
  EXPECT_EQ(dfu_->flash(0), pattern(16));
}

TEST_F(SimulatedDfuDeviceTest, ABusyForeverDeviceAsksForTheLongestWaitAtEveryPoll) {
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  // The longest wait that three bytes can name, 0xFFFFFF ms, is more than four and a half hours.
  // The test polls without waiting, since the device does not enforce the time.
  dfu_->setBusyPolls(DfuDevice::kBusyForever, DfuDevice::kLongestPollTimeoutMs);
  ASSERT_EQ(out(DfuRequest::dnload, 0, pattern(8)), 8);
  // The number of polls is only a large sample; the device would answer the same way to any
  // number.
  for (int poll = 0; poll < 200; ++poll) {
    const InResult status = in(DfuRequest::getStatus, 6);
    ASSERT_EQ(status.rc, 6);
    ASSERT_EQ(status.data[4], stateOf(S::dnBusy));
    ASSERT_EQ((Bytes{status.data[1], status.data[2], status.data[3]}), (Bytes{0xFF, 0xFF, 0xFF}));
  }
  // A block is written when its busy phase ends, so a device that never finishes leaves the flash
  // empty.
  EXPECT_TRUE(dfu_->flash(0).empty());

  // The same in the manifestation.
  reset();
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  // Only the manifestation is kept busy, so block 0 still goes through downloadBlock() as usual.
  dfu_->setManifestPolls(DfuDevice::kBusyForever, DfuDevice::kLongestPollTimeoutMs);
  downloadBlock(0, pattern(8));
  ASSERT_EQ(out(DfuRequest::dnload, 1), 0);
  for (int poll = 0; poll < 200; ++poll)
    ASSERT_EQ(getStatus(), stateOf(S::manifest));
  EXPECT_EQ(dfu_->manifestations(), 0);
}

// With resetBeforeRebootAck the reboot requests of the application never
// complete: the device leaves the bus under them and comes back in DFU mode.
TEST_F(SimulatedDfuDeviceTest, AUnitThatResetsBeforeAcknowledgingItsRebootComesBackInDfuMode) {
  for (const uint8_t request : {DfuRequest::detach, DfuRequest::rebootIntoBootloader}) {
    SCOPED_TRACE(static_cast<int>(request));
    reset();
    plugDevice({.resetBeforeRebootAck = true});
    open(0x0049);
    // The host gets no acknowledgement but an error that the device is gone, so it cannot tell
    // from this result alone that the reboot worked. The value 1000 is the detach time-out and is
    // sent with both requests.
    EXPECT_EQ(out(request, 1000), LIBUSB_ERROR_NO_DEVICE);
    open(0x004A);
    EXPECT_EQ(dfu_->mode(), Mode::dfu);
    EXPECT_EQ(getState(), stateOf(S::dfuIdle));
    // The interrupted request must be in the record even though the host never got an answer to
    // it. It comes first, before the state request sent after the reboot.
    const std::vector<DfuDevice::Exchange> exchanges = dfu_->exchanges();
    ASSERT_FALSE(exchanges.empty());
    EXPECT_EQ(exchanges.front().setup.request, request);
    EXPECT_EQ(exchanges.front().injected, "reset before acknowledging");
  }
}

TEST_F(SimulatedDfuDeviceTest, ANewDownloadErasesTheTargetAndUploadReadsItBack) {
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  // The 300 bytes are longer than the new data, so a download that only overwrote would leave 290
  // old bytes behind.
  dfu_->setFlash(0, pattern(300));
  downloadBlock(0, pattern(10, 3));
  ASSERT_EQ(out(DfuRequest::abort), 0);
  EXPECT_EQ(dfu_->flash(0), pattern(10, 3));
  const Bytes written = pattern(10, 3);
  // Both uploads use block number 0, yet the second continues where the first stopped: 8 bytes,
  // then the last 2. That short frame ends the upload and returns the device to dfuIDLE.
  const InResult first = in(DfuRequest::upload, 8);
  EXPECT_EQ(first.data, Bytes(written.begin(), written.begin() + 8));
  EXPECT_EQ(dfu_->state(), S::uploadIdle);
  const InResult rest = in(DfuRequest::upload, 8);
  EXPECT_EQ(rest.data, Bytes(written.begin() + 8, written.end()));
  EXPECT_EQ(dfu_->state(), S::dfuIdle);
}

// ---- The maker's requests -----------------------------------------------------

TEST_F(SimulatedDfuDeviceTest, RebootRequestsBringTheDeviceBackInTheOtherModeAfterTheirDelay) {
  // The delay gives the host time to receive the acknowledgement and the test time to see that the
  // application is still on the bus.
  plugDevice({.upgradedBcdDevice = 0x0200, .rebootDelayMs = 30});
  open(0x0049);
  ASSERT_EQ(out(DfuRequest::rebootIntoBootloader), 0);
  EXPECT_TRUE(plugged(usb_));
  EXPECT_EQ(productId(usb_), 0x0049);  // still the application until the delay passes
  open(0x004A);
  EXPECT_EQ(getState(), stateOf(S::dfuIdle));
  // A complete download with its manifestation comes first, so that the application started
  // afterwards has a new version to show.
  downloadBlock(0, pattern(4));
  ASSERT_EQ(out(DfuRequest::dnload, 1), 0);
  ASSERT_EQ(getStatus(), stateOf(S::manifest));
  ASSERT_EQ(getStatus(), stateOf(S::dfuIdle));
  ASSERT_EQ(out(DfuRequest::rebootIntoApplication), 0);
  open(0x0049);
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(libusb_get_device(handle_), &descriptor);
  EXPECT_EQ(descriptor.bcdDevice, 0x0200);
  // One into the bootloader and one back. The manifestation adds none, because this device is
  // tolerant and stays in DFU mode.
  EXPECT_EQ(dfu_->reboots(), 2);
  EXPECT_EQ(dfu_->flash(0), pattern(4));  // the flash outlives reboots
}

Bytes metadataHeader(uint8_t targetId) {
  // A header of 60 bytes for one target. The tag fills bytes 8 to 23 without its closing zero, and
  // the target's number is at 0x1F, the byte that decides which target the compatibility check
  // accepts.
  Bytes header(60, 0);
  header[0] = 60;
  header[2] = 1;
  header[4] = 0xDE;
  header[5] = 0xAD;
  header[6] = 0xBE;
  header[7] = 0xE1;
  const char tag[] = "TL#IMG#METADATA#";
  std::copy(tag, tag + 16, header.begin() + 8);
  header[0x18] = 60;
  header[0x1F] = targetId;
  return header;
}

uint32_t littleEndian32(const Bytes& bytes) {
  // Fewer than 4 bytes, as after a failed transfer, give 0xFFFFFFFF, so that an error is not taken
  // for the answer 0. The top byte is widened before the shift, as a value from 0x80 up would not
  // fit in an int. EF BE 00 00 gives 0xBEEF.
  return bytes.size() < 4 ? 0xFFFFFFFF
                          : static_cast<uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) |
                                (static_cast<uint32_t>(bytes[3]) << 24);
}

TEST_F(SimulatedDfuDeviceTest, CompatibilityAnswersFromTheStoredHeaderOrAsProgrammed) {
  plugDevice({.mode = Mode::dfu, .incompatibleAnswer = 0x0000BEEF});
  open(0x004A);
  EXPECT_EQ(littleEndian32(in(DfuRequest::checkCompatibility, 4, 1, 0xC1).data), 0xBEEFu);  // no header yet
  // One byte short, so the request is refused and nothing is stored; the header below is then
  // taken with its full 60 bytes.
  EXPECT_EQ(out(DfuRequest::storeMetadataHeader, 0, Bytes(59, 0), 0x41), LIBUSB_ERROR_PIPE);
  ASSERT_EQ(out(DfuRequest::storeMetadataHeader, 0, metadataHeader(1), 0x41), 60);
  EXPECT_EQ(dfu_->storedMetadataHeader(), metadataHeader(1));
  // The stored header names target 1, so target 1 gets 0 and target 2 the answer set for
  // incompatible images.
  EXPECT_EQ(littleEndian32(in(DfuRequest::checkCompatibility, 4, 1, 0xC1).data), 0u);
  EXPECT_EQ(littleEndian32(in(DfuRequest::checkCompatibility, 4, 2, 0xC1).data), 0xBEEFu);
  // An answer set by the test goes before the one worked out from the header, which would still be
  // 0 for target 1.
  dfu_->setCompatibilityAnswer(1, 0xFFFFC123);
  EXPECT_EQ(littleEndian32(in(DfuRequest::checkCompatibility, 4, 1, 0xC1).data), 0xFFFFC123u);
  EXPECT_EQ(in(DfuRequest::checkCompatibility, 4, 3, 0xC1).rc, LIBUSB_ERROR_PIPE);  // no target 3
  EXPECT_EQ(dfu_->state(), S::dfuIdle);  // outside the DFU states
}

TEST_F(SimulatedDfuDeviceTest, HmacIsRfc4231) {
  // A published test case with a known result. The unlock test builds its responses with the same
  // function, so its correctness is checked here against a value from outside.
  const std::string key = "Jefe";
  const std::string data = "what do ya want for nothing?";
  const Bytes mac = hmacSha256(Bytes(key.begin(), key.end()), Bytes(data.begin(), data.end()));
  const Bytes expected{0x5b, 0xdc, 0xc1, 0x46, 0xbf, 0x60, 0x75, 0x4e, 0x6a, 0x04, 0x24, 0x26, 0x08, 0x95, 0x75, 0xc7,
                       0x5a, 0x00, 0x3f, 0x08, 0x9d, 0x27, 0x39, 0x83, 0x9d, 0xec, 0x58, 0xb9, 0x64, 0xec, 0x38, 0x43};
  EXPECT_EQ(mac, expected);
}

TEST_F(SimulatedDfuDeviceTest, UnlockTakesTheHmacOfTheLastChallengeUnderTheTestKey) {
  const Bytes key = pattern(64, 42);  // test-only key
  plugDevice({.mode = Mode::dfu, .lockedTargets = {1}, .unlockKey = key});
  open(0x004A);
  ASSERT_EQ(libusb_set_interface_alt_setting(handle_, 0, 1), 0);
  // Locked: the block is refused through dfuERROR.
  ASSERT_EQ(out(DfuRequest::dnload, 0, pattern(8)), 8);
  // The device takes the data of the block and refuses it only in the status reply, so the
  // transfer above succeeds even for a locked target.
  EXPECT_EQ(getStatus(), stateOf(S::error));
  EXPECT_EQ(dfu_->status(), E::errWrite);
  ASSERT_EQ(out(DfuRequest::clrStatus), 0);

  // The target's number goes in wValue. The 80 bytes are a header of 16 followed by a challenge of
  // 64, and the response is computed over the challenge alone.
  const InResult token = in(DfuRequest::getUnlockToken, 80, 1, 0xC1);
  ASSERT_EQ(token.rc, 80);
  EXPECT_EQ(token.data[0], 80);
  EXPECT_EQ(token.data[1], 0);
  const Bytes challenge(token.data.begin() + 16, token.data.end());
  const InResult second = in(DfuRequest::getUnlockToken, 80, 1, 0xC1);
  const Bytes secondChallenge(second.data.begin() + 16, second.data.end());
  EXPECT_NE(challenge, secondChallenge);

  // An answer to the older challenge, then a wrong-length one, fail; each
  // failure uses the token up.
  EXPECT_EQ(out(DfuRequest::unlockTarget, 0, hmacSha256(key, challenge), 0x41), LIBUSB_ERROR_PIPE);
  // This is the right response to the newest challenge, and it still fails, because the wrong
  // attempt just before it has used that token up.
  EXPECT_EQ(out(DfuRequest::unlockTarget, 0, hmacSha256(key, secondChallenge), 0x41), LIBUSB_ERROR_PIPE);
  EXPECT_FALSE(dfu_->unlocked(1));

  const InResult third = in(DfuRequest::getUnlockToken, 80, 1, 0xC1);
  Bytes response = hmacSha256(key, Bytes(third.data.begin() + 16, third.data.end()));
  // The first 31 bytes of a correct response: every byte matches, and the length alone makes it
  // fail.
  EXPECT_EQ(out(DfuRequest::unlockTarget, 0, Bytes(response.begin(), response.end() - 1), 0x41), LIBUSB_ERROR_PIPE);
  const InResult fourth = in(DfuRequest::getUnlockToken, 80, 1, 0xC1);
  response = hmacSha256(key, Bytes(fourth.data.begin() + 16, fourth.data.end()));
  ASSERT_EQ(out(DfuRequest::unlockTarget, 0, response, 0x41), 32);
  EXPECT_TRUE(dfu_->unlocked(1));
  downloadBlock(0, pattern(8));
  EXPECT_EQ(dfu_->flash(1), pattern(8));

  // An unlock lasts until the device restarts.
  ASSERT_EQ(out(DfuRequest::rebootIntoBootloader), 0);
  open(0x004A);
  EXPECT_FALSE(dfu_->unlocked(1));
}

TEST_F(SimulatedDfuDeviceTest, TokenHeaderAsProgrammed) {
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  // Replaces the first two bytes of the token header, which are otherwise 80 and 0, so that a
  // host's handling of unexpected values can be tried. The token still has 80 bytes.
  dfu_->setTokenHeader(64, 1);
  const InResult token = in(DfuRequest::getUnlockToken, 80, 0, 0xC1);
  ASSERT_EQ(token.rc, 80);
  EXPECT_EQ(token.data[0], 64);
  EXPECT_EQ(token.data[1], 1);
  // No key given: nothing unlocks.
  EXPECT_EQ(out(DfuRequest::unlockTarget, 0, Bytes(32, 0), 0x41), LIBUSB_ERROR_PIPE);
}

TEST_F(SimulatedDfuDeviceTest, TargetRegionIsKeptPerTarget) {
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  ASSERT_EQ(out(DfuRequest::setTargetRegion, 2, pattern(16), 0x41), 16);
  EXPECT_EQ(out(DfuRequest::setTargetRegion, 1, pattern(15), 0x41), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(out(DfuRequest::setTargetRegion, 3, pattern(16), 0x41), LIBUSB_ERROR_PIPE);
  // Only target 2 has an entry: neither the request with 15 bytes nor the one for target 3 left
  // anything behind.
  EXPECT_EQ(dfu_->targetRegions(), (std::map<uint8_t, Bytes>{{2, pattern(16)}}));
}

TEST_F(SimulatedDfuDeviceTest, TheApplicationHasNoBootloaderRequests) {
  plugDevice();
  open(0x0049);
  EXPECT_EQ(out(DfuRequest::storeMetadataHeader, 0, metadataHeader(0), 0x41), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(in(DfuRequest::getUnlockToken, 80, 0, 0xC1).rc, LIBUSB_ERROR_PIPE);
  EXPECT_EQ(out(DfuRequest::selectImage, 0), LIBUSB_ERROR_PIPE);
  // The refused requests stall without moving the application out of appIDLE, as a stall in DFU
  // mode would.
  EXPECT_EQ(dfu_->state(), S::appIdle);
}

// ---- Faults and the record -----------------------------------------------------

Fault requestFault(uint8_t request, Fault::Action action, int length = 0) {
  Fault fault;
  // Of the match only the request code is set here, so the fault waits for that request. The
  // length matters for shortReply, which cuts the reply to that many bytes.
  fault.match.request = request;
  fault.action = action;
  fault.length = length;
  return fault;
}

TEST_F(SimulatedDfuDeviceTest, BusFaultsCutStallOrSilenceItsReplies) {
  // On interface 2, so that the last check can address interface 0 and show that the device
  // answers only for its own interface.
  plugDevice({.mode = Mode::dfu, .interfaceNumber = 2});
  open(0x004A);
  // Each fault added here is used up by one matching request, which is why the plain DFU_GETSTATE
  // at the end is answered again.
  addFault(usb_, requestFault(DfuRequest::getStatus, Fault::Action::shortReply, 5));
  EXPECT_EQ(in(DfuRequest::getStatus, 6).rc, 5);
  addFault(usb_, requestFault(DfuRequest::dnload, Fault::Action::stall));
  EXPECT_EQ(out(DfuRequest::dnload, 0, pattern(8)), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(dfu_->state(), S::dfuIdle);  // the device never saw it
  addFault(usb_, requestFault(DfuRequest::getState, Fault::Action::noAnswer));
  // Sent through libusb directly, with a wait of 20 ms instead of the usual second, since the
  // time-out has to run out for the test to go on.
  Bytes state(1);
  EXPECT_EQ(libusb_control_transfer(handle_, 0xA1, DfuRequest::getState, 0, 2, state.data(), 1, 20),
            LIBUSB_ERROR_TIMEOUT);
  // Requests to another interface are not the DFU interface's.
  EXPECT_EQ(libusb_control_transfer(handle_, 0xA1, DfuRequest::getState, 0, 0, state.data(), 1, 20),
            LIBUSB_ERROR_PIPE);
  EXPECT_EQ(getState(), stateOf(S::dfuIdle));
}

TEST_F(SimulatedDfuDeviceTest, EveryRequestIsRecordedWithTimeAndStates) {
  plugDevice({.mode = Mode::dfu});
  open(0x004A);
  ASSERT_EQ(out(DfuRequest::dnload, 0, pattern(8)), 8);
  ASSERT_EQ(getStatus(), stateOf(S::dnloadIdle));
  // DFU_CLRSTATUS is not allowed in dfuDNLOAD-IDLE. It is sent to have a stalled request in the
  // record too.
  EXPECT_EQ(out(DfuRequest::clrStatus), LIBUSB_ERROR_PIPE);
  const std::vector<DfuDevice::Exchange> exchanges = dfu_->exchanges();
  // Exactly the three DFU requests above: what libusb exchanges with the device while opening it
  // is not recorded here.
  ASSERT_EQ(exchanges.size(), 3u);
  EXPECT_EQ(exchanges[0].setup.request, DfuRequest::dnload);
  EXPECT_EQ(exchanges[0].dataOut, pattern(8));
  EXPECT_EQ(exchanges[0].before, S::dfuIdle);
  EXPECT_EQ(exchanges[0].after, S::dnloadSync);
  EXPECT_EQ(exchanges[1].reply.size(), 6u);
  EXPECT_EQ(exchanges[1].after, S::dnloadIdle);
  EXPECT_TRUE(exchanges[2].stalled);
  EXPECT_EQ(exchanges[2].after, S::error);
  EXPECT_EQ(exchanges[2].status, E::errStalledPkt);
  // Equal times are allowed, because two requests can follow each other within one tick of the
  // clock.
  EXPECT_LE(exchanges[0].at, exchanges[1].at);
  EXPECT_LE(exchanges[1].at, exchanges[2].at);
  // The bus's own transcript has the same requests as they went on the wire.
  int dfuRequests = 0;
  // The mask 0x60 selects the type bits of bmRequestType, and 0x20 means a class request. Standard
  // requests from opening the device are in this transcript as well and must not be counted.
  for (const TranscriptEntry& entry : transcript(usb_))
    dfuRequests += entry.kind == TransferKind::control && (entry.setup.requestType & 0x60) == 0x20;
  EXPECT_EQ(dfuRequests, 3);
}

// Tests read the device while a host thread drives it (an upgrade worker).
TEST_F(SimulatedDfuDeviceTest, ReadsFromAnotherThreadWhileADownloadRuns) {
  plugDevice({.mode = Mode::dfu, .busyPolls = 1});
  open(0x004A);
  const Bytes image = pattern(64 * 200);
  std::atomic<bool> done{false};
  // The thread calls libusb itself, without the fixture's helpers and their checks. It uses
  // handle_, image and done by reference, so it has to be joined before the test ends.
  std::thread host([&] {
    for (uint16_t block = 0; block < 200; ++block) {
      Bytes data(image.begin() + block * 64, image.begin() + (block + 1) * 64);
      libusb_control_transfer(handle_, 0x21, DfuRequest::dnload, block, 0, data.data(), 64, timeoutMs);
      Bytes status(6);
      // With one busy poll per block the loop runs twice: the first reply is dfuDNBUSY, the second
      // dfuDNLOAD-IDLE. Each block therefore gives the reading thread several states to run into.
      do
        libusb_control_transfer(handle_, 0xA1, DfuRequest::getStatus, 0, 0, status.data(), 6, timeoutMs);
      while (status[4] == stateOf(S::dnBusy));
    }
    done = true;
  });
  size_t seen = 0;
  // The results are mostly thrown away; what matters is that these calls run while the other
  // thread changes the same data. The largest flash size is kept to check that no reading exceeded
  // the image.
  while (!done) {
    seen = std::max(seen, dfu_->flash(0).size());
    (void)dfu_->state();
    (void)dfu_->exchanges().size();
    (void)transcript(usb_).size();
  }
  // Only after the join is the download sure to be over, so the full comparison comes here and not
  // in the loop.
  host.join();
  EXPECT_EQ(dfu_->flash(0), image);
  EXPECT_LE(seen, image.size());
}

}  // namespace
