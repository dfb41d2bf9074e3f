#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sdk/base/tlstatus.h"
#include "sdk/dfu/port/dfudeviceportusbdfu.h"
#include "sdk/dfu/port/dfuenumeratorportusbdfu.h"
#include "sdk/dfu/port/dfuinterfacelayout.h"
#include "sdk/dfu/port/dfuvalues.h"
#include "sdk/dfu/port/dfuwire.h"
#include "sdk/dfu/port/tests/dfuporttestbus.h"

namespace tldfu {
namespace {

using testing::DfuDeviceShape;
using testing::dfuDeviceSpec;
using testing::FixedReplies;
using testing::kDfuFilter;
namespace bus = SimBus::Usb;

class DfuPortTest : public ::testing::Test {
 protected:
  void SetUp() override { bus::reset(); }
  void TearDown() override {
    port_.reset();
    bus::reset();
  }

  bus::UsbDevice Plug(const DfuDeviceShape& shape, std::map<uint8_t, bus::Bytes> replies = {}) {
    return bus::plug(dfuDeviceSpec(shape), {std::make_shared<FixedReplies>(std::move(replies))});
  }

  TLSTATUS Open() {
    EXPECT_EQ(enumerator_.EnumerateDevices(kDfuFilter, 0), TLSTATUS_SUCCESS);
    port_ = std::make_unique<DfuDevicePortUsbDfu>();
    return port_->OpenPortDevice(enumerator_, 0, 0);
  }

  // The class and vendor requests the device saw, in order.
  static std::vector<bus::TranscriptEntry> Requests(bus::UsbDevice device) {
    std::vector<bus::TranscriptEntry> requests;
    for (const bus::TranscriptEntry& entry : bus::transcript(device)) {
      if (entry.kind == bus::TransferKind::control && !entry.setup.standard()) {
        requests.push_back(entry);
      }
    }
    return requests;
  }

  DfuEnumeratorPortUsbDfu enumerator_;
  std::unique_ptr<DfuDevicePortUsbDfu> port_;
};

TEST_F(DfuPortTest, OpensTheDfuInterfaceOfACompositeDeviceByItsNumberAndCachesWhatItSays) {
  DfuDeviceShape shape;
  shape.dfuInterfaceNumber = 2;
  shape.transferSize = 2048;
  const bus::UsbDevice device = Plug(shape);
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  EXPECT_TRUE(bus::claimed(device, 2));
  EXPECT_FALSE(bus::claimed(device, 0));
  EXPECT_EQ(port_->AlternateSettings(), (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_TRUE(port_->CanDownload());
  EXPECT_FALSE(port_->IsManifestationTolerant());
  EXPECT_EQ(port_->TransferSize(), 2048);
  EXPECT_TRUE(port_->IsReachable());
  uint32_t value = 0;
  ASSERT_EQ(port_->GetCurrentRunMode(value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, TLDfuRunMode_Bootloader);
  ASSERT_EQ(port_->GetDevicePropertyUint(TLDfuDeviceProperty_VendorId, value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, 0x1ED8u);
  ASSERT_EQ(port_->GetDevicePropertyUint(TLDfuDeviceProperty_ProductId, value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, 0x004Au);
  ASSERT_EQ(port_->GetDevicePropertyUint(TLDfuDeviceProperty_BcdDevice, value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, 0x0123u);
  EXPECT_EQ(port_->GetDevicePropertyUint(TLDfuDeviceProperty_CurrentRunMode, value), TLSTATUS_INVALID_PARAMETER);

  char16_t text[64] = {};
  ASSERT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_UsbProductString, text, 64), TLSTATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Corvel DFU");
  ASSERT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_UsbSerialNumberString, text, 64), TLSTATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"SN0042");
  // The string and its NUL must fit: six items need seven.
  EXPECT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_UsbSerialNumberString, text, 6),
            TLSTATUS_BUFFER_TOO_SMALL);
  ASSERT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_DeviceInstanceIdString, text, 64), TLSTATUS_SUCCESS);
  EXPECT_NE(std::u16string(text).find(u"MI_02"), std::u16string::npos);
  ASSERT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_PhysicalDeviceIdString, text, 64), TLSTATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text).size(), 38u);
  EXPECT_EQ(enumerator_.CompareDeviceInstance(0, *port_), TLSTATUS_SUCCESS);
}

TEST_F(DfuPortTest, RunModeComesFromTheInterfaceProtocol) {
  for (const auto& [protocol, runMode] : std::vector<std::pair<uint8_t, uint32_t>>{
           {1, TLDfuRunMode_Application}, {2, TLDfuRunMode_Bootloader}, {0, TLDfuRunMode_Unknown}}) {
    bus::reset();
    DfuDeviceShape shape;
    shape.protocol = protocol;
    Plug(shape);
    ASSERT_EQ(Open(), TLSTATUS_SUCCESS) << int{protocol};
    uint32_t value = 99;
    EXPECT_EQ(port_->GetCurrentRunMode(value), TLSTATUS_SUCCESS);
    EXPECT_EQ(value, runMode) << int{protocol};
  }
}

TEST_F(DfuPortTest, ADeviceWithoutSerialNumberOpensAndHasNoSuchProperty) {
  DfuDeviceShape shape;
  shape.serialNumber = false;
  Plug(shape);
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  char16_t text[64] = {u'x'};
  EXPECT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_UsbSerialNumberString, text, 64),
            TLSTATUS_NOT_AVAILABLE);
}

TEST_F(DfuPortTest, DescriptorsThatAreNotDfu11AreRefusedAndLeaveNothingClaimed) {
  struct Case {
    const char* what;
    DfuDeviceShape shape;
    TLSTATUS expected;
  };
  std::vector<Case> cases;
  {
    Case version{"bcdDFU 1.0", {}, TLSTATUS_VERSION_MISMATCH};
    version.shape.bcdDfu = 0x0100;
    cases.push_back(version);
  }
  {
    Case missing{"no functional descriptor", {}, TLSTATUS_INVALID_DESCRIPTOR};
    missing.shape.functionalDescriptor = false;
    cases.push_back(missing);
  }
  {
    Case elsewhere{"functional descriptor in the next interface", {}, TLSTATUS_INVALID_DESCRIPTOR};
    elsewhere.shape.functionalInNextInterface = true;
    cases.push_back(elsewhere);
  }
  for (const Case& testCase : cases) {
    bus::reset();
    const bus::UsbDevice device = Plug(testCase.shape);
    EXPECT_EQ(Open(), testCase.expected) << testCase.what;
    EXPECT_FALSE(bus::claimed(device, 0)) << testCase.what;
    EXPECT_EQ(bus::openHandles(device), 0) << testCase.what;
  }
}

TEST_F(DfuPortTest, TheLayoutFinderStopsAtDamagedDescriptors) {
  // An interface descriptor whose bLength runs past the block, then nothing.
  const std::vector<uint8_t> damaged = {9, 2, 27, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 0, 0xFE, 1, 2, 0,
                                        40, 0x21, 0x0B, 0, 0, 0, 0x10, 0x10, 0x01};
  DfuInterfaceLayout layout;
  EXPECT_EQ(FindDfuInterfaceLayout(damaged, 0, layout), TLSTATUS_INVALID_DESCRIPTOR);
  EXPECT_EQ(FindDfuInterfaceLayout({}, 0, layout), TLSTATUS_INVALID_DESCRIPTOR);
}

TEST_F(DfuPortTest, EnumerationNeedsAnIdPairAndAGuid) {
  EXPECT_EQ(enumerator_.EnumerateDevices(nullptr, 0), TLSTATUS_INVALID_PARAMETER);
  EXPECT_EQ(enumerator_.EnumerateDevices("GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\n", 0),
            TLSTATUS_INVALID_FORMAT);
  EXPECT_EQ(enumerator_.EnumerateDevices("VID=0x1ED8,PID=0x004A\n", 0), TLSTATUS_INVALID_CONFIGURATION);
  EXPECT_EQ(enumerator_.EnumerateDevices(kDfuFilter, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(enumerator_.GetDeviceCount(), 0u);
  DfuDevicePortUsbDfu port;
  EXPECT_EQ(port.OpenPortDevice(enumerator_, 0, 0), TLSTATUS_INVALID_INDEX);
}

// Every request of the port, as the device sees it on the wire.
TEST_F(DfuPortTest, EveryRequestGoesOutByteForByteAsTheWireTableSays) {
  DfuDeviceShape shape;
  shape.dfuInterfaceNumber = 1;
  shape.detachTimeOut = 0x1234;
  const bus::UsbDevice device =
      Plug(shape, {{dfuwire::kDetach, {}},
                   {dfuwire::kRebootToBootloader, {}},
                   {dfuwire::kRebootToApplication, {}},
                   {dfuwire::kSelectImage, {}},
                   {dfuwire::kDnload, {}},
                   {dfuwire::kGetStatus, {0x00, 0x34, 0x12, 0x00, 0x05, 0x00}},
                   {dfuwire::kClrStatus, {}},
                   {dfuwire::kGetState, {0x02}},
                   {dfuwire::kAbort, {}},
                   {dfuwire::kStoreImageMetadataHeader, {}},
                   {dfuwire::kCheckImageCompatibility, {0x23, 0xC1, 0x00, 0x80}},
                   {dfuwire::kGetUnlockToken, bus::Bytes(80, 0x5A)},
                   {dfuwire::kUnlockTarget, {}},
                   {dfuwire::kSetTargetRegion, {}}});
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  bus::clearTranscript(device);

  std::vector<uint8_t> block(300);
  for (size_t index = 0; index < block.size(); ++index) block[index] = static_cast<uint8_t>(index * 7);
  std::vector<uint8_t> header(60, 0xA5);
  std::vector<uint8_t> response(32, 0x3C);
  std::vector<uint8_t> region(16, 0x0F);

  ASSERT_EQ(port_->RebootDevice(TLDfuRunMode_Application, 0), TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->RebootDevice(TLDfuRunMode_Bootloader, TLDFU_REBOOT_FLAG_USE_XMOS_DFU_EXTENSIONS),
            TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->RebootDevice(TLDfuRunMode_Application, TLDFU_REBOOT_FLAG_USE_XMOS_DFU_EXTENSIONS),
            TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->SelectTarget(0x1F7, TLDFU_UPGRADE_FLAG_USE_XMOS_DFU_EXTENSIONS), TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->DfuDnload(block, 0xFFFF), TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->DfuDnload({}, 0), TLSTATUS_SUCCESS);
  DfuStatus status;
  ASSERT_EQ(port_->DfuGetStatus(status), TLSTATUS_SUCCESS);
  EXPECT_EQ(status.bwPollTimeout, 0x1234u);
  EXPECT_EQ(status.bState, dfuwire::kDfuDnloadIdle);
  ASSERT_EQ(port_->DfuClrStatus(), TLSTATUS_SUCCESS);
  uint8_t state = 0;
  ASSERT_EQ(port_->DfuGetState(state), TLSTATUS_SUCCESS);
  EXPECT_EQ(state, dfuwire::kDfuIdle);
  ASSERT_EQ(port_->DfuAbort(), TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->PrivStoreImageMetadataHeader(header), TLSTATUS_SUCCESS);
  TLSTATUS compatibility = 0;
  ASSERT_EQ(port_->PrivCheckImageCompatibility(0x103, compatibility), TLSTATUS_SUCCESS);
  // Only the low 14 bits of the answer are the device's reason.
  EXPECT_EQ(compatibility, 0xEE000123u);
  DfuUnlockToken token{};
  ASSERT_EQ(port_->PrivGetUnlockToken(4, token), TLSTATUS_SUCCESS);
  EXPECT_EQ(token[79], 0x5A);
  ASSERT_EQ(port_->PrivUnlockTarget(response), TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->PrivSetTargetRegion(5, region), TLSTATUS_SUCCESS);

  struct Expected {
    uint8_t requestType, request;
    uint16_t value, length;
    bus::Bytes data;
  };
  const std::vector<Expected> expected = {
      {0x21, 0x00, 0x1234, 0, {}},
      {0x21, 0xF2, 0, 0, {}},
      {0x21, 0xF3, 0, 0, {}},
      {0x21, 0xF4, 0xF7, 0, {}},
      {0x21, 0x01, 0xFFFF, 300, block},
      {0x21, 0x01, 0, 0, {}},
      {0xA1, 0x03, 0, 6, {0x00, 0x34, 0x12, 0x00, 0x05, 0x00}},
      {0x21, 0x04, 0, 0, {}},
      {0xA1, 0x05, 0, 1, {0x02}},
      {0x21, 0x06, 0, 0, {}},
      {0x41, 0xD1, 0, 60, header},
      {0xC1, 0xD2, 0x03, 4, {0x23, 0xC1, 0x00, 0x80}},
      {0xC1, 0xD3, 4, 80, bus::Bytes(80, 0x5A)},
      {0x41, 0xD4, 0, 32, response},
      {0x41, 0xD5, 5, 16, region},
  };
  const std::vector<bus::TranscriptEntry> requests = Requests(device);
  ASSERT_EQ(requests.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(requests[index].setup.requestType, expected[index].requestType);
    EXPECT_EQ(requests[index].setup.request, expected[index].request);
    EXPECT_EQ(requests[index].setup.value, expected[index].value);
    EXPECT_EQ(requests[index].setup.index, 1);  // the DFU interface
    EXPECT_EQ(requests[index].setup.length, expected[index].length);
    EXPECT_EQ(requests[index].data, expected[index].data);
  }
}

TEST_F(DfuPortTest, AReplyOfAnotherLengthIsALengthMismatch) {
  const bus::UsbDevice device =
      Plug({}, {{dfuwire::kGetStatus, {0, 0, 0, 0, 5}}, {dfuwire::kCheckImageCompatibility, {1, 0}}});
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  DfuStatus status;
  EXPECT_EQ(port_->DfuGetStatus(status), TLSTATUS_LENGTH_MISMATCH);
  TLSTATUS compatibility = 0;
  EXPECT_EQ(port_->PrivCheckImageCompatibility(0, compatibility), TLSTATUS_LENGTH_MISMATCH);
  EXPECT_EQ(compatibility, TLSTATUS_SUCCESS);
  (void)device;
}

TEST_F(DfuPortTest, ARefusedRebootRequestIsAFailureAndSelectingATargetSetsTheAlternateSetting) {
  const bus::UsbDevice device = Plug({});  // DFU_DETACH stalls
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  EXPECT_NE(port_->RebootDevice(TLDfuRunMode_Application, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(port_->RebootDevice(3, 0), TLSTATUS_INVALID_PARAMETER);
  ASSERT_EQ(port_->SelectTarget(2, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(bus::alternateSetting(device, 0), 2);
}

TEST_F(DfuPortTest, TransfersWaitWithThePortsTimeOutsAndATransferTooLongIsRefusedUnsent) {
  const bus::UsbDevice device = Plug({}, {{dfuwire::kDnload, {}}, {dfuwire::kAbort, {}}});
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  bus::clearTranscript(device);
  std::vector<uint8_t> tooLong(65536);
  EXPECT_EQ(port_->DfuDnload(tooLong, 0), TLSTATUS_INVALID_LENGTH);
  EXPECT_TRUE(Requests(device).empty());
  // A device that never answers fails the request by the time-out given.
  bus::addFault(device, {{bus::TransferKind::control, 0, dfuwire::kAbort, std::nullopt},
                         bus::Fault::Action::noAnswer});
  port_->SetTimeouts(20, 30000);
  EXPECT_EQ(port_->DfuAbort(), TLSTATUS_TIMEOUT);
}

}  // namespace
}  // namespace tldfu
