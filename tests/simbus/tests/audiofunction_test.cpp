// The simulated audio interface driven as any libusb user drives one: its
// configuration walked the way a USB Audio Class 2.0 host walks it, and its
// clock controls read and set with plain control transfers.
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <string>
#include <thread>

#include "simbus/dfudevice.h"
#include "simbus/usbdevices.h"

namespace {

using namespace SimBus::Usb;

// Bounds the transfers in milliseconds. Checks that expect silence pass a shorter wait, because
// they always sit out the whole time.
constexpr unsigned timeoutMs = 1000;
// Both values are class requests addressed to an interface; the top bit makes this one
// device-to-host and the next host-to-device.
constexpr uint8_t getRequest = 0xA1;
constexpr uint8_t setRequest = 0x21;

uint32_t le32(const uint8_t* bytes) {
  // The top byte is widened to unsigned before its shift, because a promoted byte of 0x80 or more
  // would reach the sign bit of int. 44 AC 00 00 reads as 44100.
  return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// What a host learns from the configuration of an audio function.
struct ClockView {
  int id = 0;
  int attributes = 0;
  int controls = 0;
  std::string name;
};
struct StreamSetting {
  int channels = 0;
  int subslot = 0;
  int bits = 0;
  // Stays -1 unless the setting has exactly one endpoint.
  int endpoint = -1;
  int endpointType = -1;  // bmAttributes & 3
  bool endpointGeneral = false;
};
struct StreamView {
  int number = -1;
  // Taken from the class-specific descriptor of the settings; if they differ, the last one read
  // stays.
  int terminalLink = -1;
  // True when alternate setting 0 comes first and has no endpoints, so an idle stream reserves no
  // bus time.
  bool zeroBandwidthFirst = false;
  std::vector<StreamSetting> settings;  // alternate settings 1..n
};
struct FunctionView {
  bool association = false;
  int firstInterface = -1;
  int interfaceCount = -1;
  int controlInterface = -1;
  int bcdAdc = 0;
  // Starts at -1, which no sum of descriptor lengths can equal, so an interface without a header
  // never counts as matching.
  int headerTotal = -1;  // the header's wTotalLength
  bool headerLengthMatches = false;
  std::vector<ClockView> clocks;
  // In pin order. Pins count from 1 on the wire, so entry 0 is pin 1.
  std::vector<int> selectorInputs;
  std::string selectorName;
  // Input and output terminals share this list, in descriptor order.
  std::vector<int> terminalClocks;
  std::vector<StreamView> streams;
};

// Gives each test its own libusb context and one open handle at a time. A test plugs a device,
// opens it by product ID, then talks to it through the transfer helpers, while audio_ shows the
// same function from the device's side.
class SimulatedAudioFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    ASSERT_EQ(libusb_init(&context_), 0);
  }
  void TearDown() override {
    // libusb needs the handles of a context closed before libusb_exit().
    close();
    libusb_exit(context_);
    reset();
  }

  // The device is looked up by product ID 0x0049, so the options passed in must leave it at that
  // value.
  void plugAudio(AudioDevice::Options options = {}) {
    auto [usb, device] = AudioDevice::plugNew(std::move(options));
    usb_ = usb;
    // Keeping this pointer lets a test script and inspect the function after the local device
    // pointer is gone.
    audio_ = device->audio();
    open(0x0049);
  }

  // Polls for up to 5 seconds, because a device that re-enumerates is absent for a while. The bus
  // is scanned at least once. The result carries its own reference, which the caller must drop;
  // null means the time ran out.
  libusb_device* findDevice(uint16_t productId) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      libusb_device** list = nullptr;
      const ssize_t count = libusb_get_device_list(context_, &list);
      libusb_device* found = nullptr;
      for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        libusb_get_device_descriptor(list[i], &descriptor);
        // The extra reference keeps the device valid past the list, whose freeing drops one
        // reference on each entry.
        if (descriptor.idProduct == productId)
          found = libusb_ref_device(list[i]);
      }
      libusb_free_device_list(list, 1);
      if (found)
        return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
  }
  void open(uint16_t productId) {
    // The old handle goes first, since libusb_open() overwrites handle_. This also lets a test
    // call open() again after the device has changed its product ID.
    close();
    libusb_device* device = findDevice(productId);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(libusb_open(device, &handle_), 0);
    // An open handle holds its own reference to the device, so the one from the lookup can go.
    libusb_unref_device(device);
  }
  void close() {
    if (handle_)
      libusb_close(handle_);
    // Cleared so that closing twice is harmless: some tests close the handle themselves and
    // TearDown() does it again.
    handle_ = nullptr;
  }

  std::string text(uint8_t index) {
    unsigned char buffer[128]{};
    const int length = libusb_get_string_descriptor_ascii(handle_, index, buffer, sizeof buffer);
    // A failed read gives an empty string, so a name that cannot be read compares equal to "".
    return length > 0 ? std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)) : std::string();
  }

  // The association, control and streaming interfaces as libusb hands them out.
  FunctionView walk() {
    // If the configuration cannot be read, the view goes back with its starting values. The -1
    // entries then stand for "not found".
    FunctionView view;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_config_descriptor(libusb_get_device(handle_), 0, &config) != 0)
      return view;
    // Looks for an interface association (type 0x0B) whose function class is 1, audio. libusb
    // attaches descriptors it does not parse to whatever came before them. At the start of the
    // configuration that is the configuration itself; after a DFU interface it is that interface,
    // so the scan runs over the extra bytes of configuration, settings and endpoints alike.
    auto scanAssociation = [&](const unsigned char* extra, int length) {
      // The bound of 8 covers the fields read below, and a length under 2 ends the walk, since a
      // zero would never advance.
      for (int at = 0; at + 8 <= length && extra[at] >= 2; at += extra[at]) {
        if (extra[at + 1] == 0x0B && extra[at + 4] == 1) {
          view.association = true;
          view.firstInterface = extra[at + 2];
          view.interfaceCount = extra[at + 3];
        }
      }
    };
    scanAssociation(config->extra, config->extra_length);
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& interface = config->interface[i];
      // Gathers the alternate settings of one interface. Its number stays -1 for an interface that
      // does not stream, which keeps it out of the view.
      StreamView stream;
      for (int a = 0; a < interface.num_altsetting; ++a) {
        const libusb_interface_descriptor& alt = interface.altsetting[a];
        // Class 1, subclass 1 is audio control, and protocol 0x20 marks version 2.0 of the audio
        // class.
        if (alt.bInterfaceClass == 1 && alt.bInterfaceSubClass == 1 && alt.bInterfaceProtocol == 0x20)
          readControl(view, alt);
        if (alt.bInterfaceClass == 1 && alt.bInterfaceSubClass == 2) {
          stream.number = alt.bInterfaceNumber;
          if (alt.bAlternateSetting == 0)
            stream.zeroBandwidthFirst = a == 0 && alt.bNumEndpoints == 0;
          else
            stream.settings.push_back(readSetting(alt, stream.terminalLink));
        }
        scanAssociation(alt.extra, alt.extra_length);
        for (int e = 0; e < alt.bNumEndpoints; ++e)
          scanAssociation(alt.endpoint[e].extra, alt.endpoint[e].extra_length);
      }
      if (stream.number >= 0)
        view.streams.push_back(stream);
    }
    libusb_free_config_descriptor(config);
    return view;
  }

  // Walks the class-specific descriptors (type 0x24) behind the control interface and sorts them
  // by subtype: 0x01 header, 0x0A clock source, 0x0B clock selector, 0x02 input terminal, 0x03
  // output terminal. Other subtypes are not stored but still count towards the total length.
  void readControl(FunctionView& view, const libusb_interface_descriptor& alt) {
    view.controlInterface = alt.bInterfaceNumber;
    const unsigned char* d = alt.extra;
    const int length = alt.extra_length;
    int classSpecific = 0;
    // Stops at a length below 2, which could loop for ever, and at a descriptor that runs past the
    // end of the extra bytes.
    for (int at = 0; at + 2 <= length && d[at] >= 2 && at + d[at] <= length; at += d[at]) {
      if (d[at + 1] != 0x24)
        continue;
      classSpecific += d[at];
      const unsigned char* e = d + at;
      switch (e[2]) {
        case 0x01:
          view.bcdAdc = e[3] | (e[4] << 8);
          view.headerTotal = e[6] | (e[7] << 8);
          break;
        case 0x0A:
          view.clocks.push_back({e[3], e[4], e[5], text(e[7])});
          break;
        case 0x0B:
          // The pin count sets where the fields behind the pins lie. With two pins, the sources
          // are at offsets 5 and 6, the controls at 7 and the name index at 8, which is 6 + 2.
          for (int pin = 0; pin < e[4]; ++pin)
            view.selectorInputs.push_back(e[5 + pin]);
          view.selectorName = text(e[6 + e[4]]);
          break;
        case 0x02:
          view.terminalClocks.push_back(e[7]);
          break;
        case 0x03:
          // An output terminal names its source before its clock, so the clock sits one byte
          // further on than in an input terminal.
          view.terminalClocks.push_back(e[8]);
          break;
        default:
          break;
      }
    }
    // wTotalLength of the header counts every class-specific descriptor.
    view.headerLengthMatches = view.headerTotal == classSpecific;
  }

  // Reads the format of one alternate setting. terminalLink is an in-out parameter and keeps its
  // value when the setting has no general descriptor.
  static StreamSetting readSetting(const libusb_interface_descriptor& alt, int& terminalLink) {
    StreamSetting setting;
    for (int at = 0; at + 2 <= alt.extra_length && alt.extra[at] >= 2; at += alt.extra[at]) {
      const unsigned char* e = alt.extra + at;
      // Subtype 0x01 is the stream's general descriptor, 16 bytes long, with the terminal at
      // offset 3 and the channel count at 10.
      if (e[1] == 0x24 && e[2] == 0x01 && e[0] >= 16) {
        terminalLink = e[3];
        setting.channels = e[10];
      }
      // Subtype 0x02 with format type 1 gives the bytes per sample slot and the bits used in them:
      // 3 and 24 for packed 24-bit audio.
      if (e[1] == 0x24 && e[2] == 0x02 && e[0] >= 6 && e[3] == 1) {
        setting.subslot = e[4];
        setting.bits = e[5];
      }
    }
    if (alt.bNumEndpoints == 1) {
      const libusb_endpoint_descriptor& endpoint = alt.endpoint[0];
      setting.endpoint = endpoint.bEndpointAddress;
      setting.endpointType = endpoint.bmAttributes & 3;
      // The general descriptor of an audio data endpoint is 8 bytes, type 0x25, subtype 0x01, and
      // must be the endpoint's sole extra descriptor here.
      setting.endpointGeneral = endpoint.extra_length == 8 && endpoint.extra[1] == 0x25 && endpoint.extra[2] == 0x01;
    }
    return setting;
  }

  struct Reply {
    // The byte count of the transfer, or a negative libusb error; data holds just the bytes that
    // arrived.
    int rc = 0;
    Bytes data;
  };
  // wValue carries the control in its high byte and channel 0 in the low one; wIndex carries the
  // entity above the interface. Control 1 of clock 0x10 on interface 0 is wValue 0x0100, wIndex
  // 0x1000; on interface 1 the index is 0x1001.
  Reply get(uint8_t request, uint8_t control, uint8_t entity, uint16_t length, uint8_t interface = 0) {
    Reply reply;
    reply.data.resize(length);
    reply.rc = libusb_control_transfer(handle_, getRequest, request, static_cast<uint16_t>(control << 8),
                                       static_cast<uint16_t>((entity << 8) | interface), reply.data.data(), length,
                                       timeoutMs);
    // Drops the unused part of the buffer, so a failed transfer compares as empty data and not as
    // zeros.
    reply.data.resize(reply.rc > 0 ? static_cast<size_t>(reply.rc) : 0);
    return reply;
  }
  // Returns the number of bytes sent, or LIBUSB_ERROR_PIPE when the device stalls. The data comes
  // by value because libusb takes a pointer to non-const bytes.
  int set(uint8_t control, uint8_t entity, Bytes data, uint8_t interface = 0) {
    return libusb_control_transfer(handle_, setRequest, AudioRequest::cur, static_cast<uint16_t>(control << 8),
                                   static_cast<uint16_t>((entity << 8) | interface), data.data(),
                                   static_cast<uint16_t>(data.size()), timeoutMs);
  }
  uint32_t currentRate(uint8_t clock = 0x10, uint8_t interface = 0) {
    const Reply reply = get(AudioRequest::cur, AudioControl::samplingFrequency, clock, 4, interface);
    EXPECT_EQ(reply.rc, 4);
    // A short or failed read has already been reported by the expectation; returning 0 avoids
    // decoding a buffer that lacks four bytes.
    return reply.rc == 4 ? le32(reply.data.data()) : 0;
  }

  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
  UsbDevice usb_ = 0;
  std::shared_ptr<AudioFunction> audio_;
};

// The inverse of le32(): 96000 is 0x17700 and becomes 00 77 01 00.
Bytes rateBytes(uint32_t rate) {
  return {static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate >> 16),
          static_cast<uint8_t>(rate >> 24)};
}

// ---- Descriptors ------------------------------------------------------------

TEST_F(SimulatedAudioFunctionTest, DescriptorWalkFindsTheConfiguredClocksAndFormats) {
  struct Case {
    const char* name;
    AudioFunctionOptions options;
    std::vector<std::string> clockNames;
    std::vector<std::vector<int>> playback;  // channels, subslot, bits of each setting
    std::vector<std::vector<int>> capture;
  };
  // A second clock source is what brings in the clock selector; the other two cases have a single
  // clock and expect none.
  AudioFunctionOptions twoClocks;
  twoClocks.clockSources = {AudioClockSource{}, AudioClockSource{.id = 0x11, .name = u"SPDIF", .internal = false, .rates = {48000}}};
  twoClocks.playbackFormats = {{2, 3, 24}, {2, 2, 16}};
  AudioFunctionOptions captureOnly;
  // Without playback the capture stream moves up to interface 1, so this case catches numbers that
  // are fixed and not counted.
  captureOnly.playbackFormats = {};
  captureOnly.captureFormats = {{4, 4, 32}};
  const Case cases[] = {
      {"default", {}, {"Internal"}, {{2, 3, 24}}, {{2, 3, 24}}},
      {"selector", twoClocks, {"Internal", "SPDIF"}, {{2, 3, 24}, {2, 2, 16}}, {{2, 3, 24}}},
      {"capture only", captureOnly, {"Internal"}, {}, {{4, 4, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    plugAudio({.audio = c.options});
    const FunctionView view = walk();
    // One interface per direction that has formats. With the control interface this makes 3 for
    // the default and 2 for capture only.
    const size_t streams = (c.playback.empty() ? 0 : 1) + (c.capture.empty() ? 0 : 1);
    EXPECT_TRUE(view.association);
    EXPECT_EQ(view.firstInterface, 0);
    EXPECT_EQ(view.interfaceCount, static_cast<int>(1 + streams));
    EXPECT_EQ(view.controlInterface, 0);
    EXPECT_EQ(view.bcdAdc, 0x0200);
    EXPECT_TRUE(view.headerLengthMatches);

    std::vector<std::string> names;
    for (const ClockView& clock : view.clocks)
      names.push_back(clock.name);
    EXPECT_EQ(names, c.clockNames);
    // Internal clocks are programmable with a read/write frequency; the
    // external one only reads; validity reads on both.
    for (size_t i = 0; i < view.clocks.size(); ++i) {
      const bool internal = c.options.clockSources[i].internal;
      EXPECT_EQ(view.clocks[i].attributes, internal ? 3 : 0);
      // Each control takes two bits, 01 for read-only and 11 for read/write. Frequency is in bits
      // 0-1 and validity in bits 2-3, so 0x07 is writable frequency with readable validity and
      // 0x05 is both read-only.
      EXPECT_EQ(view.clocks[i].controls, internal ? 0x07 : 0x05);
    }
    // Terminals refer to the selector when there is one and directly to the clock otherwise.
    const int terminalClock = c.clockNames.size() > 1 ? 0x20 : 0x10;
    EXPECT_EQ(view.selectorInputs, (c.clockNames.size() > 1 ? std::vector<int>{0x10, 0x11} : std::vector<int>{}));
    EXPECT_EQ(view.selectorName, c.clockNames.size() > 1 ? "Clock Selector" : "");
    // A stream needs an input and an output terminal, so the default function lists the clock four
    // times and the capture-only one twice.
    EXPECT_EQ(view.terminalClocks, std::vector<int>(streams * 2, terminalClock));

    ASSERT_EQ(view.streams.size(), streams);
    size_t next = 0;
    // Each tuple holds the formats, the linked terminal, the endpoint address and the transfer
    // type. Address 0x01 is an OUT endpoint for playback, 0x82 an IN endpoint for capture.
    for (const auto& [formats, terminal, endpoint, type] :
         {std::tuple{c.playback, 0x01, 0x01, 1}, std::tuple{c.capture, 0x04, 0x82, 1}}) {
      if (formats.empty())
        continue;
      const StreamView& stream = view.streams[next++];
      // The increment above makes next the expected interface number, since the control interface
      // takes 0: the first stream is 1, the second 2.
      EXPECT_EQ(stream.number, static_cast<int>(next));
      EXPECT_TRUE(stream.zeroBandwidthFirst);
      EXPECT_EQ(stream.terminalLink, terminal);
      ASSERT_EQ(stream.settings.size(), formats.size());
      for (size_t s = 0; s < formats.size(); ++s) {
        EXPECT_EQ((std::vector<int>{stream.settings[s].channels, stream.settings[s].subslot, stream.settings[s].bits}),
                  formats[s]);
        EXPECT_EQ(stream.settings[s].endpoint, endpoint);
        EXPECT_EQ(stream.settings[s].endpointType, type);  // isochronous
        EXPECT_TRUE(stream.settings[s].endpointGeneral);
      }
    }
    // Lets go of the handle before the next case resets the bus.
    close();
  }
}

TEST_F(SimulatedAudioFunctionTest, TheDeviceCarriesItsDfuRunTimeInterfaceAfterTheFunction) {
  plugAudio();
  libusb_config_descriptor* config = nullptr;
  ASSERT_EQ(libusb_get_config_descriptor(libusb_get_device(handle_), 0, &config), 0);
  // Control, playback and capture take 0 to 2, which leaves 3 for DFU.
  ASSERT_EQ(config->bNumInterfaces, 4);
  const libusb_interface_descriptor& dfu = config->interface[3].altsetting[0];
  EXPECT_EQ((std::vector<int>{dfu.bInterfaceNumber, dfu.bInterfaceClass, dfu.bInterfaceSubClass, dfu.bInterfaceProtocol}),
            (std::vector<int>{3, 0xFE, 1, 1}));
  // The DFU functional descriptor: 9 bytes, type 0x21.
  ASSERT_EQ(dfu.extra_length, 9);
  EXPECT_EQ(dfu.extra[1], 0x21);
  libusb_free_config_descriptor(config);
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(libusb_get_device(handle_), &descriptor);
  // Class 0xEF, subclass 2, protocol 1 tells a host that the configuration groups its interfaces
  // with associations.
  EXPECT_EQ((std::vector<int>{descriptor.idVendor, descriptor.bDeviceClass, descriptor.bDeviceSubClass,
                              descriptor.bDeviceProtocol}),
            (std::vector<int>{0x1ED8, 0xEF, 2, 1}));
}

// ---- Class requests ---------------------------------------------------------

TEST_F(SimulatedAudioFunctionTest, SampleRateCurReadsAndSetsOnlyTheClocksOwnRates) {
  AudioFunctionOptions options;
  options.clockSources = {AudioClockSource{}, AudioClockSource{.id = 0x11, .name = u"ADAT", .internal = false, .rates = {48000}}};
  plugAudio({.audio = options});
  EXPECT_EQ(currentRate(), 44100u);
  EXPECT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(96000)), 4);
  EXPECT_EQ(currentRate(), 96000u);
  // Asks the function directly, which shows that the SET reached the clock and that the read over
  // USB agrees with it.
  EXPECT_EQ(audio_->sampleRate(0x10), 96000u);
  struct Refused {
    const char* what;
    uint8_t entity;
    Bytes data;
  };
  // Each entry breaks a single rule. 80 BB 00 is 48000 short of its fourth byte, so its length is
  // the reason, not the rate. The external clock is offered the one rate it has, so there it is
  // the SET itself that is refused.
  for (const Refused& r : {Refused{"a rate not offered", 0x10, rateBytes(32000)},
                           Refused{"three bytes", 0x10, {0x80, 0xBB, 0x00}},
                           Refused{"the external clock", 0x11, rateBytes(48000)},
                           Refused{"no such entity", 0x33, rateBytes(48000)}}) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(set(AudioControl::samplingFrequency, r.entity, r.data), LIBUSB_ERROR_PIPE);
  }
  // The refused requests must have changed neither clock.
  EXPECT_EQ(currentRate(), 96000u);
  EXPECT_EQ(currentRate(0x11), 48000u);
  // Another interface's requests are not the function's.
  EXPECT_EQ(get(AudioRequest::cur, AudioControl::samplingFrequency, 0x10, 4, 1).rc, LIBUSB_ERROR_PIPE);
}

TEST_F(SimulatedAudioFunctionTest, RangeIsTheCountThenATripletPerRate) {
  plugAudio();
  // Two bytes fetch just the count, as a host does to size its second request: 4 ranges of 12
  // bytes plus the count make 50.
  const Reply count = get(AudioRequest::range, AudioControl::samplingFrequency, 0x10, 2);
  ASSERT_EQ(count.rc, 2);
  EXPECT_EQ(count.data, (Bytes{4, 0}));
  const Reply range = get(AudioRequest::range, AudioControl::samplingFrequency, 0x10, 2 + 4 * 12);
  ASSERT_EQ(range.rc, 50);
  std::vector<uint32_t> triplets;
  for (size_t at = 2; at + 12 <= range.data.size(); at += 12)
    for (size_t field = 0; field < 3; ++field)
      triplets.push_back(le32(range.data.data() + at + 4 * field));
  // Each triplet is minimum, maximum and step. Equal ends with step 0 describe a single rate, not
  // a span.
  EXPECT_EQ(triplets, (std::vector<uint32_t>{44100, 44100, 0, 48000, 48000, 0, 88200, 88200, 0, 96000, 96000, 0}));
}

TEST_F(SimulatedAudioFunctionTest, ClockSelectorPicksAnInputPinAndValidityReadsPerClock) {
  AudioFunctionOptions options;
  options.clockSources = {AudioClockSource{}, AudioClockSource{.id = 0x11, .name = u"SPDIF", .internal = false}};
  plugAudio({.audio = options});
  EXPECT_EQ(get(AudioRequest::cur, AudioControl::clockSelector, 0x20, 1).data, Bytes{1});
  // Pins count from 1, so 2 selects the second source, clock 0x11. The values 0 and 3 further down
  // lie just outside the two pins.
  EXPECT_EQ(set(AudioControl::clockSelector, 0x20, {2}), 1);
  EXPECT_EQ(get(AudioRequest::cur, AudioControl::clockSelector, 0x20, 1).data, Bytes{2});
  EXPECT_EQ(audio_->selectedClock(), 0x11);
  EXPECT_EQ(set(AudioControl::clockSelector, 0x20, {3}), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(set(AudioControl::clockSelector, 0x20, {0}), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(get(AudioRequest::cur, AudioControl::clockValid, 0x11, 1).data, Bytes{1});
  EXPECT_EQ(set(AudioControl::clockValid, 0x11, {0}), LIBUSB_ERROR_PIPE);  // read-only
}

TEST_F(SimulatedAudioFunctionTest, SetInterfaceOnTheStreamsIsRecordedWithEveryRequest) {
  plugAudio();
  // libusb changes the alternate setting of claimed interfaces only. Interface 2 is the capture
  // stream.
  ASSERT_EQ(libusb_claim_interface(handle_, 2), 0);
  ASSERT_EQ(libusb_set_interface_alt_setting(handle_, 2, 1), 0);
  ASSERT_EQ(libusb_set_interface_alt_setting(handle_, 2, 0), 0);
  currentRate();
  EXPECT_EQ(get(AudioRequest::cur, 0x07, 0x10, 1).rc, LIBUSB_ERROR_PIPE);  // no such control
  const std::vector<AudioFunction::Request> requests = audio_->requests();
  // The exact count matters: two interface changes, one rate read and one refused read. Descriptor
  // reads made while opening the device must not be recorded.
  ASSERT_EQ(requests.size(), 4u);
  // Request 0x0B is the standard SET_INTERFACE, with the alternate setting in wValue and the
  // interface in wIndex.
  EXPECT_EQ((std::vector<int>{requests[0].setup.request, requests[0].setup.value, requests[0].setup.index}),
            (std::vector<int>{0x0B, 1, 2}));
  EXPECT_EQ(requests[1].setup.value, 0);
  EXPECT_EQ(requests[2].reply, rateBytes(44100));
  EXPECT_FALSE(requests[2].stalled);
  EXPECT_TRUE(requests[3].stalled);
}

// ---- Faults -----------------------------------------------------------------

TEST_F(SimulatedAudioFunctionTest, FaultsStallTruncateOrInvalidateOnDemand) {
  plugAudio();
  // Limited to the SET by in = false and to one hit by times = 1. The stalled SET must leave the
  // old rate in place, and the same SET then succeeds.
  audio_->addFault({.request = AudioRequest::cur, .control = AudioControl::samplingFrequency, .entity = 0x10,
                    .in = false, .times = 1});
  EXPECT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(48000)), LIBUSB_ERROR_PIPE);
  EXPECT_EQ(currentRate(), 44100u);  // the GET passes: the fault names the SET
  EXPECT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(48000)), 4);  // once only

  audio_->addFault({.request = AudioRequest::range, .control = AudioControl::samplingFrequency, .entity = 0x10,
                    .action = AudioFunction::Fault::Action::truncate, .length = 20});
  const Reply cut = get(AudioRequest::range, AudioControl::samplingFrequency, 0x10, 50);
  // 20 bytes are the count, one whole triplet and half of the second (2 + 12 + 6), so a host that
  // trusts the count would read past the data.
  EXPECT_EQ(cut.rc, 20);
  EXPECT_EQ(cut.data[0], 4);  // still claims four subranges
  EXPECT_EQ(audio_->requests().back().reply.size(), 50u);  // the record keeps what was due

  audio_->setClockValid(0x10, false);
  EXPECT_EQ(get(AudioRequest::cur, AudioControl::clockValid, 0x10, 1).data, Bytes{0});
  // With the faults cleared, the same RANGE request has to deliver its full 50 bytes again.
  audio_->clearFaults();
  EXPECT_EQ(get(AudioRequest::range, AudioControl::samplingFrequency, 0x10, 50).rc, 50);
}

// ---- The DFU device's application -------------------------------------------

// ---- Interrupt data messages ---------------------------------------------------

// The audio-control interface's endpoints as libusb parses them:
// {address, bmAttributes, wMaxPacketSize, bInterval} each.
std::vector<std::vector<int>> controlInterfaceEndpoints(libusb_device_handle* handle, int controlInterface) {
  // Looks at alternate setting 0 alone. The list is empty when the interface has no endpoints, is
  // not found, or the configuration cannot be read.
  std::vector<std::vector<int>> endpoints;
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_config_descriptor(libusb_get_device(handle), 0, &config) != 0)
    return endpoints;
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    const libusb_interface_descriptor& setting = config->interface[i].altsetting[0];
    if (setting.bInterfaceNumber != controlInterface)
      continue;
    for (int e = 0; e < setting.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
      endpoints.push_back({endpoint.bEndpointAddress, endpoint.bmAttributes, endpoint.wMaxPacketSize,
                           endpoint.bInterval});
    }
  }
  libusb_free_config_descriptor(config);
  return endpoints;
}

// Adds reading of interrupt messages to the fixture. A test has to claim interface 0 before it
// calls readInterrupt(), because the endpoint belongs to that interface.
class SimulatedAudioInterruptTest : public SimulatedAudioFunctionTest {
 protected:
  // One transfer of wMaxPacketSize on the interrupt endpoint: the message,
  // or empty when none came within the time-out.
  Bytes readInterrupt(unsigned timeout = timeoutMs) {
    Bytes data(6);
    int transferred = 0;
    const int rc = libusb_interrupt_transfer(handle_, 0x83, data.data(), static_cast<int>(data.size()), &transferred,
                                             timeout);
    // A time-out and any other failure both give empty data, so comparing with an expected message
    // fails in either case.
    data.resize(rc == 0 ? static_cast<size_t>(transferred) : 0);
    return data;
  }
};

// bInfo, bAttribute, CN, CS, interface, entity.
Bytes message(uint8_t entity, uint8_t control, uint8_t channel = 0, uint8_t attribute = AudioInterrupt::cur) {
  // The last four bytes mirror wValue and wIndex of the matching request, low byte first: control
  // 1 of entity 0x10 ends in 00 01 00 10. The interface byte is fixed at 0, so the helper suits
  // functions whose control interface is 0.
  return {0x00, attribute, channel, control, 0x00, entity};
}

// Nothing is read until three messages are waiting, which tests the queue; after that, each change
// is followed by its read, and the full record is compared at the end.
TEST_F(SimulatedAudioInterruptTest, ChangesOfEitherSideArriveInOrderOnTheControlInterfacesInterruptEndpoint) {
  AudioFunctionOptions options;
  options.clockSources = {AudioClockSource{}, AudioClockSource{.id = 0x11, .name = u"SPDIF", .internal = false}};
  plugAudio({.audio = options});
  // An IN endpoint, number 3, of interrupt type, with 6-byte packets to hold one message and
  // bInterval 4.
  EXPECT_EQ(controlInterfaceEndpoints(handle_, 0), (std::vector<std::vector<int>>{{0x83, 0x03, 6, 4}}));
  ASSERT_EQ(libusb_claim_interface(handle_, 0), 0);

  // Told by the test: a volume and a mute of a unit the descriptors do not
  // name, and a RANGE change; queued until the host reads them, in order.
  EXPECT_TRUE(audio_->notifyControlChanged(usb_, 0x05, 0x02, 1));
  EXPECT_TRUE(audio_->notifyControlChanged(usb_, 0x05, 0x01));
  EXPECT_TRUE(audio_->notifyControlChanged(usb_, 0x10, AudioControl::samplingFrequency, 0, AudioInterrupt::range));
  EXPECT_EQ(readInterrupt(), message(0x05, 0x02, 1));
  EXPECT_EQ(readInterrupt(), message(0x05, 0x01));
  EXPECT_EQ(readInterrupt(), message(0x10, 0x01, 0, AudioInterrupt::range));

  // The device's external clock changes rate: announced, and read back.
  EXPECT_TRUE(audio_->changeSampleRate(usb_, 0x11, 96000));
  EXPECT_EQ(readInterrupt(), message(0x11, AudioControl::samplingFrequency));
  EXPECT_EQ(currentRate(0x11), 96000u);
  EXPECT_FALSE(audio_->changeSampleRate(usb_, 0x33, 96000));  // no such clock

  // The host's SET CUR that changes a value is announced; one that leaves
  // it, or that is refused, is not.
  ASSERT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(48000)), 4);
  EXPECT_EQ(readInterrupt(), message(0x10, AudioControl::samplingFrequency));
  ASSERT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(48000)), 4);
  ASSERT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(32000)), LIBUSB_ERROR_PIPE);
  // Messages keep their order, so reading the selector's message next shows that neither SET
  // before it queued one. The final short read then checks that nothing follows.
  ASSERT_EQ(set(AudioControl::clockSelector, 0x20, {2}), 1);
  EXPECT_EQ(readInterrupt(), message(0x20, AudioControl::clockSelector));
  EXPECT_TRUE(readInterrupt(20).empty()) << "an unchanged or refused SET was announced";

  // Six messages in the order they were caused. The unknown clock, the repeated rate and the
  // refused rate have left no entry.
  EXPECT_EQ(audio_->interruptsSent(),
            (std::vector<Bytes>{message(0x05, 0x02, 1), message(0x05, 0x01), message(0x10, 0x01, 0, 2),
                                message(0x11, 0x01), message(0x10, 0x01), message(0x20, 0x01)}));
}

TEST_F(SimulatedAudioInterruptTest, WithoutTheEndpointOrForTheHostsOwnChangesNothingIsSent) {
  AudioFunctionOptions none;
  // Zero leaves the endpoint out of the descriptors. Notifying then returns false, while the
  // controls themselves keep working.
  none.interruptEndpoint = 0;
  plugAudio({.audio = none});
  EXPECT_TRUE(controlInterfaceEndpoints(handle_, 0).empty());
  EXPECT_FALSE(audio_->notifyControlChanged(usb_, 0x10, AudioControl::samplingFrequency));
  ASSERT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(48000)), 4);
  EXPECT_TRUE(audio_->interruptsSent().empty());

  reset();
  AudioFunctionOptions quiet;
  // Silences just the changes made by the host. The explicit notification below still arrives, and
  // it is the first message the host sees.
  quiet.interruptOnHostChange = false;
  plugAudio({.audio = quiet});
  ASSERT_EQ(libusb_claim_interface(handle_, 0), 0);
  ASSERT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(48000)), 4);
  EXPECT_TRUE(readInterrupt(20).empty());
  EXPECT_TRUE(audio_->notifyControlChanged(usb_, 0x10, AudioControl::samplingFrequency));
  EXPECT_EQ(readInterrupt(), message(0x10, AudioControl::samplingFrequency));
}

// The DFU device's application carries the function with its endpoint.
TEST_F(SimulatedAudioInterruptTest, TheDfuDevicesApplicationAnnouncesTheHostsChangesToo) {
  // With DFU on interface 3 the function takes 0 to 2, so the default interface of the helpers and
  // of message() fits.
  auto [usb, dfu] = DfuDevice::plugNew({.interfaceNumber = 3, .audio = AudioFunctionOptions{}});
  usb_ = usb;
  audio_ = dfu->audio();
  open(0x0049);
  ASSERT_EQ(libusb_claim_interface(handle_, 0), 0);
  // The rate must differ from the 44100 the clock starts with, or no change would be announced.
  ASSERT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(88200)), 4);
  EXPECT_EQ(readInterrupt(), message(0x10, AudioControl::samplingFrequency));
}

// Follows one device from application to bootloader and back. Each step is recognised by the
// product ID: 0x0049 with the audio function, 0x004A without it.
TEST_F(SimulatedAudioFunctionTest, TheDfuDeviceComesBackFromAnUpdateAsAWholeAudioInterface) {
  auto [usb, dfu] = DfuDevice::plugNew({.interfaceNumber = 3, .audio = AudioFunctionOptions{}});
  usb_ = usb;
  audio_ = dfu->audio();
  ASSERT_NE(audio_, nullptr);
  open(0x0049);
  EXPECT_EQ(walk().controlInterface, 0);
  // Moves the rate away from its default, so that the check after the restart can tell a fresh
  // function from one that kept its state.
  ASSERT_EQ(set(AudioControl::samplingFrequency, 0x10, rateBytes(88200)), 4);
  // A class request to DFU interface 3 without data, so success is 0 bytes. The open() that
  // follows closes the old handle and waits for the new product ID.
  ASSERT_EQ(libusb_control_transfer(handle_, 0x21, DfuRequest::rebootIntoBootloader, 0, 3, nullptr, 0, timeoutMs), 0);
  open(0x004A);
  EXPECT_EQ(walk().controlInterface, -1);
  ASSERT_EQ(libusb_control_transfer(handle_, 0x21, DfuRequest::rebootIntoApplication, 0, 3, nullptr, 0, timeoutMs), 0);
  open(0x0049);
  const FunctionView view = walk();
  EXPECT_EQ(view.controlInterface, 0);
  EXPECT_EQ(view.streams.size(), 2u);
  EXPECT_EQ(currentRate(), 44100u);  // a restart forgets the rate set before
  EXPECT_TRUE(dfu->exchanges().size() == 2u) << "the audio requests are not the DFU interface's";
}

TEST_F(SimulatedAudioFunctionTest, TheDfuDeviceKeepsItsDfuInterfaceNumberAndPutsTheFunctionAfterIt) {
  struct Case {
    uint8_t dfuInterface;
    int controlInterface;
  };
  // The function needs three numbers in a row. DFU on 0 or 1 leaves no room below it, so the
  // function starts right after it, at 1 or 2. DFU on 3 or 5 leaves 0 to 2 free, so it starts at
  // 0.
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{3, 0}, Case{5, 0}}) {
    SCOPED_TRACE(testing::Message() << "DFU interface " << int(c.dfuInterface));
    reset();
    auto [usb, dfu] = DfuDevice::plugNew({.interfaceNumber = c.dfuInterface, .audio = AudioFunctionOptions{}});
    audio_ = dfu->audio();
    open(0x0049);
    const FunctionView view = walk();
    EXPECT_EQ(view.controlInterface, c.controlInterface);
    EXPECT_EQ(view.firstInterface, c.controlInterface);
    // The request has to name the control interface the function really got: wIndex is 0x1001 in
    // the first case.
    EXPECT_EQ(currentRate(0x10, static_cast<uint8_t>(c.controlInterface)), 44100u);
    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(libusb_get_config_descriptor(libusb_get_device(handle_), 0, &config), 0);
    int dfuNumber = -1;
    // Searched by class 0xFE because the array position is not the interface number: with DFU on
    // 5, the numbers 3 and 4 are unused.
    for (int i = 0; i < config->bNumInterfaces; ++i)
      if (config->interface[i].altsetting[0].bInterfaceClass == 0xFE)
        dfuNumber = config->interface[i].altsetting[0].bInterfaceNumber;
    libusb_free_config_descriptor(config);
    EXPECT_EQ(dfuNumber, c.dfuInterface);
    close();
  }
  reset();
  // Without audio options the device has no function at all: audio() is null and the walk finds no
  // control interface.
  auto [usb, plain] = DfuDevice::plugNew({.audio = std::nullopt});
  EXPECT_EQ(plain->audio(), nullptr);
  open(0x0049);
  EXPECT_EQ(walk().controlInterface, -1);
}

}  // namespace
