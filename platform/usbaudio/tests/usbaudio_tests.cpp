// The driver-API library over the USB kit on the simulated bus, called as
// the SDK calls it.
#include <gtest/gtest.h>
#include <usbaudio/tusbaudioapi.h>

#include <algorithm>
#include <string>

#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"
#include "simbus/usbdevices.h"

namespace {

namespace Usb = SimBus::Usb;

// Builds the description of one simulated device on bus 3. The port is its only place on the bus,
// so a test that plugs several gives each its own. Interface 2 is present in either case;
// interfaces 0 and 1, of class 1, are added only when audio is true, and the strings are the same
// for every device.
Usb::UsbDeviceSpec deviceSpec(uint16_t vendorId, uint16_t productId, uint8_t port, bool audio = true) {
  Usb::UsbDeviceSpec spec;
  spec.busNumber = 3;
  spec.portPath = {port};
  spec.deviceDescriptor = Usb::deviceDescriptor({.vendorId = vendorId, .productId = productId});
  std::vector<Usb::InterfaceFields> interfaces;
  if (audio) {
    // No protocol is set here, and the audio settings test depends on that: it expects this
    // control interface to count as class version 1. Setting one would change what that test
    // exercises.
    interfaces.push_back({.number = 0, .interfaceClass = 1, .interfaceSubClass = 1});
    interfaces.push_back({.number = 1, .interfaceClass = 1, .interfaceSubClass = 2});
  }
  // Endpoint fields run address, attributes, packet size, interval. Attributes 2 means bulk, and
  // bit 0x80 of the address means IN, so 0x01 is bulk OUT and 0x81 bulk IN, both with 64-byte
  // packets.
  interfaces.push_back({.number = 2, .endpoints = {{0x01, 2, 64, 0}, {0x81, 2, 64, 0}}});
  spec.configurations = {Usb::configurationDescriptor(interfaces)};
  spec.strings = {{1, u"Maker"}, {2, u"Product"}, {3, u"0001"}};
  return spec;
}

class UsbAudioLibrary : public ::testing::Test {
 protected:
  // The simulated bus is shared by the whole process, so it is reset on both sides of a test; a
  // device left plugged would otherwise change the counts and indexes of the next one.
  void SetUp() override { Usb::reset(); }
  void TearDown() override { Usb::reset(); }

  // Enumerates first, because an index refers to the list the last enumeration made. It uses
  // EXPECT since ASSERT cannot be used in a function that returns a value, so a test runs on after
  // a failure here. The caller closes the handle.
  TUsbAudioHandle openFirst() {
    EXPECT_EQ(TUSBAUDIO_EnumerateDevices(), TUSBAUDIO_STATUS_SUCCESS);
    TUsbAudioHandle handle = 0;
    EXPECT_EQ(TUSBAUDIO_OpenDeviceByIndex(0, &handle), TUSBAUDIO_STATUS_SUCCESS);
    return handle;
  }
};

TEST_F(UsbAudioLibrary, ListsTheMakersAudioInterfacesOnlyOncePerDevice) {
  Usb::plug(deviceSpec(0x1ED8, 0x0210, 1));
  Usb::plug(deviceSpec(0x046D, 0x0A44, 2));                 // another maker's headset
  Usb::plug(deviceSpec(0x194F, 0x0206, 3, /*audio=*/false));  // no audio interface
  Usb::plug(deviceSpec(0x194F, 0x0407, 4));
  ASSERT_EQ(TUSBAUDIO_EnumerateDevices(), TUSBAUDIO_STATUS_SUCCESS);
  // Each of the two matching devices has two audio interfaces, so a list made per interface would
  // give 4 here.
  ASSERT_EQ(TUSBAUDIO_GetDeviceCount(), 2u);
  std::vector<uint32_t> productIds;
  for (uint32_t index = 0; index < 2; ++index) {
    TUsbAudioHandle handle = 0;
    ASSERT_EQ(TUSBAUDIO_OpenDeviceByIndex(index, &handle), TUSBAUDIO_STATUS_SUCCESS);
    TUsbAudioDeviceProperties properties{};
    ASSERT_EQ(TUSBAUDIO_GetDeviceProperties(handle, &properties), TUSBAUDIO_STATUS_SUCCESS);
    productIds.push_back(properties.productId);
    EXPECT_EQ(std::u16string(properties.serialNumberString), u"0001");
    EXPECT_EQ(TUSBAUDIO_CloseDevice(handle), TUSBAUDIO_STATUS_SUCCESS);
  }
  // The order of enumeration is not part of what is checked, so the ids are sorted before they are
  // compared.
  std::sort(productIds.begin(), productIds.end());
  EXPECT_EQ(productIds, (std::vector<uint32_t>{0x0210, 0x0407}));
  TUsbAudioHandle handle = 0;
  // With two devices the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(TUSBAUDIO_OpenDeviceByIndex(2, &handle), TUSBAUDIO_STATUS_INVALID_INDEX);
}

TEST_F(UsbAudioLibrary, ADeviceThatLeavesFailsItsCallsAndItsHandleStillCloses) {
  Usb::UsbDevice device = Usb::plug(deviceSpec(0x1ED8, 0x0049, 1));
  TUsbAudioHandle handle = openFirst();
  Usb::unplug(device);
  TUsbAudioDeviceProperties properties{};
  EXPECT_NE(TUSBAUDIO_GetDeviceProperties(handle, &properties), TUSBAUDIO_STATUS_SUCCESS);
  // The structure was zeroed before the call, so a zero here shows that the failed call filled in
  // no vendor id.
  EXPECT_EQ(properties.vendorId, 0u);
  uint8_t reply[8] = {};
  EXPECT_NE(TUSBAUDIO_ClassVendorRequestIn(handle, 0, 0, 0x43, 0x0AFF, 0, reply, 8, nullptr, 100),
            TUSBAUDIO_STATUS_SUCCESS);
  // Unplugging does not end the handle: it stays valid, with failing calls, until it is closed,
  // and only then turns into an invalid one.
  EXPECT_EQ(TUSBAUDIO_CloseDevice(handle), TUSBAUDIO_STATUS_SUCCESS);
  // A closed handle is never given to another device.
  EXPECT_EQ(TUSBAUDIO_CloseDevice(handle), TUSBAUDIO_STATUS_INVALID_HANDLE);
  EXPECT_EQ(TUSBAUDIO_GetDeviceProperties(handle, &properties), TUSBAUDIO_STATUS_INVALID_HANDLE);
  ASSERT_EQ(TUSBAUDIO_EnumerateDevices(), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(TUSBAUDIO_GetDeviceCount(), 0u);
}

TEST_F(UsbAudioLibrary, ATextThatDoesNotFitIsRefusedWithoutWriting) {
  Usb::plug(deviceSpec(0x1ED8, 0x0049, 1));
  TUsbAudioHandle handle = openFirst();
  // The container id is 38 characters long, so 38 units leave no room for the terminator and 39 is
  // the least that fits. Capacities count char16_t units, not bytes.
  char16_t small[38];
  // The filler makes any write visible, even a lone terminator or a cut-off text.
  std::fill(std::begin(small), std::end(small), u'x');
  EXPECT_EQ(TUSBAUDIO_GetDeviceContainerIdString(handle, small, 38), TUSBAUDIO_STATUS_BUFFER_TOO_SMALL);
  EXPECT_TRUE(std::all_of(std::begin(small), std::end(small), [](char16_t c) { return c == u'x'; }));
  char16_t fits[39] = {};
  ASSERT_EQ(TUSBAUDIO_GetDeviceContainerIdString(handle, fits, 39), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(fits).size(), 38u);
  char16_t instance[128] = {};
  ASSERT_EQ(TUSBAUDIO_GetDeviceInstanceIdString(handle, instance, 128), TUSBAUDIO_STATUS_SUCCESS);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::u16string(instance).rfind(u"USB\\VID_1ED8&PID_0049", 0), 0u);
  TUSBAUDIO_CloseDevice(handle);
}

TEST_F(UsbAudioLibrary, DescriptorsAreTheDevicesOwn) {
  Usb::UsbDeviceSpec spec = deviceSpec(0x194F, 0x060F, 1);
  Usb::plug(spec);
  TUsbAudioHandle handle = openFirst();
  uint8_t configuration[512] = {};
  uint32_t length = 0;
  ASSERT_EQ(TUSBAUDIO_GetUsbConfigDescriptor(handle, configuration, sizeof configuration, &length),
            TUSBAUDIO_STATUS_SUCCESS);
  // The range is built from the length the library reported, so a wrong length fails as surely as
  // a wrong byte.
  EXPECT_EQ(Usb::Bytes(configuration, configuration + length), spec.configurations[0]);
  char16_t text[64] = {};
  ASSERT_EQ(TUSBAUDIO_GetUsbStringDescriptorString(handle, 2, text, 64), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Product");
  TUSBAUDIO_CloseDevice(handle);
}

TEST_F(UsbAudioLibrary, ClassAndVendorRequestsGoOutAsTheirSelectorsSay) {
  Usb::UsbDevice device = Usb::plug(deviceSpec(0x1ED8, 0x0210, 1));
  TUsbAudioHandle handle = openFirst();
  // Drops whatever opening the device put on the bus, so that the count of 1 below covers this
  // test's request alone.
  Usb::clearTranscript(device);
  const uint8_t data[3] = {1, 2, 3};
  uint32_t sent = 0;
  // Nobody answers this request: it stalls, and the stall comes back.
  EXPECT_NE(TUSBAUDIO_ClassVendorRequestOut(handle, TUSBAUDIO_RECIPIENT_INTERFACE, TUSBAUDIO_REQUEST_CLASS, 0x01,
                                            0x0100, 0x0002, data, 3, &sent, 1000),
            TUSBAUDIO_STATUS_SUCCESS);
  // The transcript still holds the three data bytes of the stalled request, yet none are reported
  // as sent.
  EXPECT_EQ(sent, 0u);
  std::vector<Usb::TranscriptEntry> transcript = Usb::transcript(device);
  ASSERT_EQ(transcript.size(), 1u);
  // 0x21 is direction OUT (0x00), type class (0x20) and recipient interface (0x01) combined.
  EXPECT_EQ(transcript[0].setup.requestType, 0x21);
  EXPECT_EQ(transcript[0].setup.value, 0x0100);
  EXPECT_EQ(transcript[0].setup.index, 0x0002);
  EXPECT_EQ(transcript[0].data, (Usb::Bytes{1, 2, 3}));
  // Data promised but not given is refused before the bus.
  EXPECT_EQ(TUSBAUDIO_ClassVendorRequestIn(handle, 0, 0, 0x43, 0, 0, nullptr, 8, nullptr, 1000),
            TUSBAUDIO_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Usb::transcript(device).size(), 1u);
  TUSBAUDIO_CloseDevice(handle);
}

TEST_F(UsbAudioLibrary, AudioSettingsNeedAnAudioControlInterfaceOfClassVersionTwo) {
  Usb::plug(deviceSpec(0x1ED8, 0x0049, 1));  // its audio-control interface is of version 1
  TUsbAudioHandle handle = openFirst();
  // A value no call here would give, so the check below shows that a refused call leaves the
  // output alone.
  uint32_t rate = 7;
  EXPECT_EQ(TUSBAUDIO_GetCurrentSampleRate(handle, &rate), TUSBAUDIO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(rate, 7u);
  uint32_t count = 0;
  EXPECT_EQ(TUSBAUDIO_GetSupportedStreamFormats(handle, 0, 0, nullptr, &count), TUSBAUDIO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(TUSBAUDIO_CloseDevice(handle), TUSBAUDIO_STATUS_SUCCESS);
  // The same call on the same handle now answers differently: the handle is judged before the
  // support for audio settings.
  EXPECT_EQ(TUSBAUDIO_GetCurrentSampleRate(handle, &rate), TUSBAUDIO_STATUS_INVALID_HANDLE);
}

// Needs no device, so it runs without the fixture. A version is accepted when its major is 5 and
// its minor is at most 12: 5.12 passes, while 5.13, 4.0 and 6.0 do not.
TEST(UsbAudioLibraryApi, ServesMajorFiveUpToItsOwnMinorAndNothingOfAsio) {
  EXPECT_EQ(TUSBAUDIO_GetApiVersion(), TUsbAudioApiVersion(5, 12));
  EXPECT_EQ(TUSBAUDIO_CheckApiVersion(5, 0), 1u);
  EXPECT_EQ(TUSBAUDIO_CheckApiVersion(5, 5), 1u);
  EXPECT_EQ(TUSBAUDIO_CheckApiVersion(5, 12), 1u);
  EXPECT_EQ(TUSBAUDIO_CheckApiVersion(5, 13), 0u);
  EXPECT_EQ(TUSBAUDIO_CheckApiVersion(4, 0), 0u);
  EXPECT_EQ(TUSBAUDIO_CheckApiVersion(6, 0), 0u);
  uint32_t instance = 7;
  EXPECT_EQ(TUSBAUDIO_GetASIORelation(1, &instance), TUSBAUDIO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(instance, 7u);
  TUsbAudioHandle handle = 0;
  EXPECT_EQ(TUSBAUDIO_OpenDeviceByChannelIdString(u"ch", &handle), TUSBAUDIO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(TUSBAUDIO_GetASIOInstanceCount(), 0u);
  EXPECT_STREQ(TUSBAUDIO_StatusCodeStringA(TUSBAUDIO_STATUS_NOT_SUPPORTED), "not supported");
}

}  // namespace
