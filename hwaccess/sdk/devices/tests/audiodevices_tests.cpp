// The device classes over the deployed driver-API library, the USB kit and
// the simulated bus: what the devices' vendor requests put on the wire, and
// what the devices' answers come back as.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/base/utf16.h"
#include "sdk/devices/audiomode.h"
#include "sdk/devices/corveldevice.h"
#include "sdk/devices/selvarnusbdevice.h"
#include "sdk/devices/tamrickdevice.h"
#include "sdk/driverapi/tusbaudioapicontainer.h"
#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"
#include "simbus/usbdevices.h"

namespace korsdk {
namespace {

namespace Usb = SimBus::Usb;

// The interface descriptor and the simulated bulk device both use this number; they must agree for
// the channel to be found and answered.
constexpr uint8_t kCommandInterface = 2;

// An audio interface as the maker builds them: audio control, audio
// streaming and the vendor interface of the bulk command channel.
Usb::UsbDeviceSpec audioInterfaceSpec(uint16_t vendorId, uint16_t productId, uint8_t port = 1) {
  Usb::UsbDeviceSpec spec;
  spec.busNumber = 1;
  // The port is what sets two otherwise equal devices apart, here and in the serial number below.
  spec.portPath = {2, port};
  spec.deviceDescriptor = Usb::deviceDescriptor({.vendorId = vendorId, .productId = productId, .bcdDevice = 0x0231});
  spec.configurations = {Usb::configurationDescriptor({
      {.number = 0, .interfaceClass = 1, .interfaceSubClass = 1},
      {.number = 1, .interfaceClass = 1, .interfaceSubClass = 2, .endpoints = {{0x83, 5, 192, 1}}},
      {.number = kCommandInterface, .endpoints = {{0x01, 2, 64, 0}, {0x81, 2, 64, 0}}},
  })};
  // The serial number ends in the port digit, so port 1 gives "SN-1". The digit is made by adding
  // to '0', which holds for ports 0 to 9 only.
  spec.strings = {{1, u"Maker"}, {2, u"Interface \u00e9"}, {3, u"SN-" + std::u16string(1, u'0' + port)}};
  return spec;
}

// Fixture that plugs simulated devices into the bus and opens them through the driver API, as the
// SDK would. A test plugs first and opens afterwards, because the device list is refreshed at
// opening.
class AudioDevicesOnTheBus : public ::testing::Test {
 protected:
  // The simulated bus is shared by all tests in the process, so it is emptied both before and
  // after each one.
  void SetUp() override { Usb::reset(); }
  void TearDown() override { Usb::reset(); }

  // Gives each device an audio behaviour, which a test may pass in to set replies and read back
  // requests, and a bulk behaviour of its own. The bulk behaviours are kept in plug order:
  // bulks_[1] belongs to the second device plugged.
  Usb::UsbDevice plug(uint16_t vendorId, uint16_t productId, uint8_t port = 1,
                      std::shared_ptr<Usb::AudioDevice> audio = std::make_shared<Usb::AudioDevice>()) {
    std::vector<std::shared_ptr<Usb::DeviceBehaviour>> behaviours{audio};
    auto bulk = std::make_shared<Usb::BulkCommandDevice>(Usb::BulkCommandDevice::Options{
        .interfaceNumber = kCommandInterface, .outEndpoint = 0x01, .inEndpoint = 0x81});
    behaviours.push_back(bulk);
    bulks_.push_back(bulk);
    return Usb::plug(audioInterfaceSpec(vendorId, productId, port), behaviours);
  }

  // The family's driver API, its device list refreshed.
  TUsbAudioApiHandlePtr api(int32_t familyId) {
    DriverApiHandleResult result = container_.GetDriverApiHandle(familyId);
    EXPECT_EQ(result.status, TLSTATUS_SUCCESS);
    if (result.handle) {
      // Without this refresh an index would refer to an older device list, or to none.
      EXPECT_EQ(result.handle->api().TUSBAUDIO_EnumerateDevices(), TLSTATUS_SUCCESS);
    }
    return result.handle;
  }

  // The driver API's device at an index, opened.
  TUsbAudioDeviceHandle openAt(int32_t familyId, uint32_t index = 0) {
    // The holder keeps its share of the API handle, so the library outlives the local result of
    // api().
    TUsbAudioDeviceHandle holder(api(familyId));
    EXPECT_EQ(holder.OpenByIndex(index), TLSTATUS_SUCCESS);
    return holder;
  }

  // The class's own kFamilyId picks the driver API, so a test cannot pair a class with another
  // family's library. The model id is passed separately and may differ from the product id the
  // device reports.
  template <typename DeviceClass>
  std::unique_ptr<DeviceClass> open(uint64_t modelId, uint32_t index = 0) {
    return std::make_unique<DeviceClass>(openAt(DeviceClass::kFamilyId, index), modelId);
  }

  // Built anew for each test from the registry the build names, so no test inherits an API handle
  // from another.
  TUsbAudioApiContainer container_{DriverApiRegistry(DEPLOYED_DRIVERAPI_REGISTRY)};
  std::vector<std::shared_ptr<Usb::BulkCommandDevice>> bulks_;
};

TEST_F(AudioDevicesOnTheBus, PropertiesAndContainerIdComeFromTheDevice) {
  // Two devices with equal vendor and product ids: only the port and serial number differ, so the
  // values read below must come from the one that was opened.
  Usb::UsbDevice first = plug(0x1ED8, 0x0210, 1);
  plug(0x1ED8, 0x0210, 2);
  auto device = open<SelvarnUsbDevice>(usbAudioModelId(0x1ED8, 0x0210), 0);
  UsbDeviceProperties properties;
  ASSERT_EQ(device->GetDeviceProperties(properties), TLSTATUS_SUCCESS);
  EXPECT_EQ(properties.vendorId, 0x1ED8u);
  EXPECT_EQ(properties.productId, 0x0210u);
  EXPECT_EQ(properties.bcdDevice, 0x0231u);
  EXPECT_EQ(properties.manufacturerString, u"Maker");
  EXPECT_EQ(properties.productString, u"Interface \u00e9");
  EXPECT_EQ(properties.serialNumberString, u"SN-1");
  // Reading the properties works on the handle already open and leaves no second one behind.
  EXPECT_EQ(Usb::openHandles(first), 1);

  std::u16string containerId;
  ASSERT_EQ(device->GetContainerIdString(containerId), TLSTATUS_SUCCESS);
  // A braced GUID string: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(containerId.size(), 38u);
  EXPECT_EQ(containerId.front(), u'{');
  auto other = open<SelvarnUsbDevice>(usbAudioModelId(0x1ED8, 0x0210), 1);
  std::u16string otherId;
  ASSERT_EQ(other->GetContainerIdString(otherId), TLSTATUS_SUCCESS);
  // The container id belongs to the physical device and not to its model.
  EXPECT_NE(otherId, containerId);

  // Channels are the audio driver's own; the stand-in library has none.
  bool isInput = true;
  // The flag starts as true, so finding it false afterwards shows that the call clears it even
  // when it fails.
  uint32_t index = 9;
  EXPECT_EQ(device->GetChannelIndexForChannelId(u"ch", &isInput, &index), TLSTATUS_NOT_SUPPORTED);
  EXPECT_FALSE(isInput);
}

// Plugs a device under the product id it reports in some mode, opens it with its model id, and
// expects the mode from that model's row.
TEST_F(AudioDevicesOnTheBus, TheReportedProductIdTellsTheModeByModel) {
  struct Row {
    const char* name;
    // Picks the class to open: TamrickDevice when true, SelvarnUsbDevice otherwise.
    bool tamrick;
    uint64_t modelId;
    uint16_t vendorId, reportedProductId;
    uint8_t mode;
  };
  // Mode 0 is expected in two cases: the model has no row, as with 0x0D05, or its row lacks the
  // reported id. In the last entry 0x020E is a known id, but of model 0x020C, so it tells nothing
  // for model 0x0210.
  const Row rows[] = {
      {"Tamrick 0407 reporting 0423", true, usbAudioModelId(0x194F, 0x0407), 0x194F, 0x0423, 2},
      {"Tamrick 0407 reporting 0422", true, usbAudioModelId(0x194F, 0x0407), 0x194F, 0x0422, 1},
      {"Tamrick 0407 reporting 0500", true, usbAudioModelId(0x194F, 0x0407), 0x194F, 0x0500, 0},
      {"Tamrick 0D04 reporting 0D0B", true, usbAudioModelId(0x194F, 0x0D04), 0x194F, 0x0D0B, 2},
      {"Tamrick of a model without modes", true, usbAudioModelId(0x194F, 0x0D05), 0x194F, 0x0D05, 0},
      {"Selvarn 0210 reporting 0213", false, usbAudioModelId(0x1ED8, 0x0210), 0x1ED8, 0x0213, 12},
      {"Selvarn 060D reporting 061B", false, usbAudioModelId(0x194F, 0x060D), 0x194F, 0x061B, 13},
      {"Selvarn 020C reporting 020E", false, usbAudioModelId(0x1ED8, 0x020C), 0x1ED8, 0x020E, 11},
      {"Selvarn 0210 reporting 020E", false, usbAudioModelId(0x1ED8, 0x0210), 0x1ED8, 0x020E, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Empties the bus for each row, so that index 0 is the device plugged next. The device of the
    // previous row was already destroyed at the end of its pass.
    Usb::reset();
    plug(row.vendorId, row.reportedProductId);
    // Holds either class through the one interface they share here; its virtual destructor lets
    // the pointer delete the whole device.
    std::unique_ptr<AudioModeSwitchingInterface> device;
    if (row.tamrick) {
      device = open<TamrickDevice>(row.modelId);
    } else {
      device = open<SelvarnUsbDevice>(row.modelId);
    }
    EXPECT_EQ(device->GetCurrentAudioMode(), row.mode);
  }
}

TEST_F(AudioDevicesOnTheBus, AModeSwitchIsOneVendorRequestNamingTheModeByIndex) {
  // The simulated device changes its product id when it gets a mode index: index 2, which is mode
  // 12 less 10, makes it 0x0213.
  auto audio = std::make_shared<Usb::AudioDevice>(Usb::AudioDevice::Options{.modeProductIds = {{2, 0x0213}}});
  Usb::UsbDevice bus = plug(0x1ED8, 0x0210, 1, audio);
  auto device = open<SelvarnUsbDevice>(usbAudioModelId(0x1ED8, 0x0210));
  ASSERT_EQ(device->SwitchAudioMode(12), TLSTATUS_SUCCESS);
  std::vector<Usb::AudioDevice::Request> requests = audio->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].setup.requestType, 0x40);  // host to device, vendor, device
  EXPECT_EQ(requests[0].setup.request, 0x42);
  EXPECT_EQ(requests[0].setup.value, 0);
  EXPECT_EQ(requests[0].setup.index, 2);
  EXPECT_EQ(requests[0].setup.length, 0);
  // The bus shows the new product id, so the request had its effect on the device as well as the
  // right form.
  EXPECT_EQ(Usb::productId(bus), 0x0213);
}

TEST_F(AudioDevicesOnTheBus, ModeThreeOfATamrickIsRefusedWithoutARequest) {
  auto audio = std::make_shared<Usb::AudioDevice>(Usb::AudioDevice::Options{.modeProductIds = {{1, 0x0423}}});
  Usb::UsbDevice bus = plug(0x194F, 0x0407, 1, audio);
  auto device = open<TamrickDevice>(usbAudioModelId(0x194F, 0x0407));
  // Opening the device may leave traffic in the transcript; clearing it makes the emptiness check
  // below concern the refused switch alone.
  Usb::clearTranscript(bus);
  EXPECT_EQ(device->SwitchAudioMode(3), TLSTATUS_INVALID_PARAMETER);
  EXPECT_TRUE(audio->requests().empty());
  EXPECT_TRUE(Usb::transcript(bus).empty());
  // Mode 2 is the second request index.
  ASSERT_EQ(device->SwitchAudioMode(2), TLSTATUS_SUCCESS);
  ASSERT_EQ(audio->requests().size(), 1u);
  // The index is the mode less one for this family, where the Selvarn class subtracts 10.
  EXPECT_EQ(audio->requests()[0].setup.index, 1);
  EXPECT_EQ(Usb::productId(bus), 0x0423);
}

TEST_F(AudioDevicesOnTheBus, ClockSourceThreeOfTheLastSelvarnModelAsksForValue0DFF) {
  auto audio = std::make_shared<Usb::AudioDevice>();
  // The value is 0x0AFF + 3 * 0x100 = 0x0DFF. The first four bytes are the status with the lowest
  // byte first, giving 0x12345678, and the fifth byte is the indicator.
  audio->setClockReply(0x0DFF, {0x78, 0x56, 0x34, 0x12, 0x01, 0, 0, 0});
  plug(0x1ED8, 0x0210, 1, audio);
  auto device = open<SelvarnUsbDevice>(usbAudioModelId(0x1ED8, 0x0210));
  uint32_t status = 0;
  bool indicator = false;
  ASSERT_EQ(device->GetClockSourceStatus(3, &status, &indicator), TLSTATUS_SUCCESS);
  EXPECT_EQ(status, 0x12345678u);
  EXPECT_TRUE(indicator);
  std::vector<Usb::AudioDevice::Request> requests = audio->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].setup.requestType, 0xC0);  // device to host, vendor, device
  EXPECT_EQ(requests[0].setup.request, 0x43);
  EXPECT_EQ(requests[0].setup.value, 0x0DFF);
  EXPECT_EQ(requests[0].setup.index, 0);
  // The request asks for the full 8 bytes although five are enough for the result.
  EXPECT_EQ(requests[0].setup.length, 8);

  // A source the device does not answer (it stalls): the failure comes back
  // and the outputs stay as they were.
  status = 5;
  indicator = false;
  // Source 2 exists on this model, so the request does go out, with value 0x0CFF, for which no
  // reply was set.
  EXPECT_NE(device->GetClockSourceStatus(2, &status, &indicator), TLSTATUS_SUCCESS);
  EXPECT_EQ(status, 5u);
  EXPECT_FALSE(indicator);
}

// A reply too short to hold the status word and the indicator byte carries
// no status: the request fails and the outputs stay as they were, whatever
// the length; from five bytes on the reply is read.
TEST_F(AudioDevicesOnTheBus, AClockReplyTooShortForTheStatusFailsAndLeavesTheOutputs) {
  auto audio = std::make_shared<Usb::AudioDevice>();
  const Usb::Bytes full = {0x78, 0x56, 0x34, 0x12, 0x01, 0, 0, 0};
  // One reply per source lets a single device cover every length. Four bytes would fill the status
  // word but leave no indicator, so source 2 must fail too.
  for (uint16_t source = 0; source < 4; ++source) {
    // Sources 0..3 get replies of 0, 2, 4 and 5 bytes.
    const size_t length = source == 3 ? 5 : source * 2;
    audio->setClockReply(static_cast<uint16_t>(0x0AFF + 0x100 * source), Usb::Bytes(full.begin(), full.begin() + length));
  }
  plug(0x1ED8, 0x0210, 1, audio);
  auto device = open<SelvarnUsbDevice>(usbAudioModelId(0x1ED8, 0x0210));
  // Sources 0 to 2 have the replies that are too short; the preset values would show any partial
  // write.
  for (int32_t source = 0; source < 3; ++source) {
    SCOPED_TRACE(source);
    uint32_t status = 5;
    bool indicator = false;
    EXPECT_EQ(device->GetClockSourceStatus(source, &status, &indicator), TLSTATUS_UNEXPECTED_DEVICE_RESPONSE);
    EXPECT_EQ(status, 5u);
    EXPECT_FALSE(indicator);
  }
  uint32_t status = 5;
  bool indicator = false;
  // Five bytes are just enough, although the request asked for eight.
  ASSERT_EQ(device->GetClockSourceStatus(3, &status, &indicator), TLSTATUS_SUCCESS);
  EXPECT_EQ(status, 0x12345678u);
  EXPECT_TRUE(indicator);
}

TEST_F(AudioDevicesOnTheBus, AClockSourceTheModelLacksSendsNothing) {
  auto audio = std::make_shared<Usb::AudioDevice>();
  plug(0x194F, 0x0609, 1, audio);
  auto device = open<SelvarnUsbDevice>(usbAudioModelId(0x194F, 0x0609));
  uint32_t status = 0;
  bool indicator = false;
  // This model has one clock source, number 0, so source 1 is the first one past its range.
  EXPECT_EQ(device->GetClockSourceStatus(1, &status, &indicator), TLSTATUS_NOT_SUPPORTED);
  EXPECT_TRUE(audio->requests().empty());
}

TEST_F(AudioDevicesOnTheBus, OpeningAnOpenHolderAgainClosesTheOldHandleFirst) {
  Usb::UsbDevice bus = plug(0x1ED8, 0x0049);
  TUsbAudioDeviceHandle holder = openAt(12);
  // Kept as a bare value to compare and to try closing later; the holder still owns the handle.
  TUsbAudioHandle first = holder.handle();
  ASSERT_EQ(holder.OpenByIndex(0), TLSTATUS_SUCCESS);
  EXPECT_NE(holder.handle(), first);
  // Two opens but one open handle: the holder let go of the first itself.
  EXPECT_EQ(Usb::openHandles(bus), 1);
  // The first handle is gone from the driver.
  EXPECT_EQ(holder.api().TUSBAUDIO_CloseDevice(first), TUSBAUDIO_STATUS_INVALID_HANDLE);
  // An index past the list fails and leaves the holder closed.
  EXPECT_EQ(holder.OpenByIndex(1), TUSBAUDIO_STATUS_INVALID_INDEX);
  // The old handle is closed before the new open is tried, so a failed open does not fall back to
  // the earlier device.
  EXPECT_FALSE(holder.isOpen());
  EXPECT_EQ(Usb::openHandles(bus), 0);
}

TEST_F(AudioDevicesOnTheBus, DeletingADeviceClosesItsDriverHandleOnce) {
  Usb::UsbDevice bus = plug(0x1ED8, 0x0049);
  auto device = open<CorvelDevice>(usbAudioModelId(0x1ED8, 0x0049));
  // The handle value and a share of the library are taken before the delete. The share keeps the
  // driver API callable once the device is gone.
  TUsbAudioHandle handle = device->deviceHandle().handle();
  TUsbAudioApiHandlePtr api = device->deviceHandle().apiHandle();
  EXPECT_EQ(Usb::openHandles(bus), 1);
  // release() gives up the unique_ptr's ownership, so this delete is the only one. It goes through
  // a secondary interface and relies on that interface's virtual destructor.
  delete device.release()->GetDeviceContainerIdInterface();
  EXPECT_EQ(Usb::openHandles(bus), 0);
  // The driver no longer knows the handle, which shows that the destructor closed it.
  EXPECT_EQ(api->api().TUSBAUDIO_CloseDevice(handle), TUSBAUDIO_STATUS_INVALID_HANDLE);
}

TEST_F(AudioDevicesOnTheBus, TheBulkChannelIsTheVendorInterfaceOfTheSamePhysicalDevice) {
  plug(0x1ED8, 0x0210, 1);
  plug(0x1ED8, 0x0210, 2);
  // Index 1 is the second device; with equal ids on both, the bulk channel has to find its
  // interface by the physical device and not by vendor and product id.
  auto device = open<SelvarnUsbDevice>(usbAudioModelId(0x1ED8, 0x0210), 1);
  DeviceBulkCommandInterface* bulk = device->GetDeviceBulkCommandInterface();
  uint32_t length = 0;
  // Opening the device does not open its bulk channel: the lengths are unavailable until
  // OpenBulkInterface succeeds.
  EXPECT_EQ(bulk->GetMaxCommandLength(&length), TLSTATUS_NOT_OPENED);
  testing::TraceCapture capture;
  ASSERT_EQ(bulk->OpenBulkInterface(), TLSTATUS_SUCCESS);
  EXPECT_TRUE(capture.contains("Bulk subdevice successfully opened and started"));
  ASSERT_EQ(bulk->GetMaxCommandLength(&length), TLSTATUS_SUCCESS);
  EXPECT_EQ(length, 512u - 8u);

  const uint8_t command[] = {1, 2, 3, 4};
  uint8_t response[16] = {};
  uint32_t returned = 0;
  ASSERT_EQ(bulk->ExecuteCommand(command, 4, response, sizeof response, &returned, 1000), TLSTATUS_SUCCESS);
  // The simulated device returned four bytes for a four-byte command, fewer than the 16 the buffer
  // holds, so the count must come from the reply.
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(response[3], 4);
  // The command went to the second physical device, whose audio side this is.
  EXPECT_TRUE(bulks_[0]->commands().empty());
  ASSERT_EQ(bulks_[1]->commands().size(), 1u);

  EXPECT_EQ(bulk->CloseBulkInterface(), TLSTATUS_SUCCESS);
  // Closing takes the channel back to its first state, while the device itself stays open.
  EXPECT_EQ(bulk->GetMaxCommandLength(&length), TLSTATUS_NOT_OPENED);
}

}  // namespace
}  // namespace korsdk
