/*
 * Tests the USB DFU port by its calls and by the traffic they cause on a simulated USB bus. The
 * bus is shared by the whole program, so the fixture resets it around each test. A test plugs a
 * device, Open() enumerates with kDfuFilter and opens index 0, and the checks then compare
 * returned values, claims and open handles with what the bus recorded. Requests() reduces the bus
 * transcript to class and vendor requests, and clearing the transcript after the open leaves just
 * the calls under test in it.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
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
#include "simbus/dfudevice.h"

namespace tldfu {
namespace {

using testing::DfuDeviceShape;
using testing::dfuDeviceSpec;
using testing::kDfuFilter;
namespace bus = SimBus::Usb;

// Holds the enumerator, the port under test and two views of the plugged device: its id on the bus
// and the simulated object behind it. Plug() fills both views, whereas PlugDescriptors() returns
// the id and leaves usb_ and simulated_ as they were.
class DfuPortTest : public ::testing::Test {
 protected:
  void SetUp() override { bus::reset(); }
  // The port goes before the bus is reset, so that it gives up its claim and handle while the
  // device they belong to still exists.
  void TearDown() override {
    port_.reset();
    bus::reset();
  }

  // Descriptors only: nothing answers a class or vendor request.
  bus::UsbDevice PlugDescriptors(const DfuDeviceShape& shape) { return bus::plug(dfuDeviceSpec(shape)); }
  // The simulated DFU device, in DFU mode unless told.
  bus::UsbDevice Plug(bus::DfuDevice::Options options = {.mode = bus::DfuDevice::Mode::dfu}) {
    // The id serves for transcripts, claims and faults; the shared object lets a test set answers,
    // force states and read the flash contents.
    std::tie(usb_, simulated_) = bus::DfuDevice::plugNew(std::move(options));
    return usb_;
  }

  // Returns the status of the open unchecked, because some tests want a refusal. Index 0 is the
  // single plugged device. Assigning port_ destroys the port of an earlier round, so a test may
  // call this repeatedly.
  TLSTATUS Open() {
    EXPECT_EQ(enumerator_.EnumerateDevices(kDfuFilter, 0), TLSTATUS_SUCCESS);
    port_ = std::make_unique<DfuDevicePortUsbDfu>();
    return port_->OpenPortDevice(enumerator_, 0, 0);
  }

  // The class and vendor requests the device saw, in order.
  static std::vector<bus::TranscriptEntry> Requests(bus::UsbDevice device) {
    // Standard requests such as descriptor reads and the setting of an interface are left out. A
    // test can therefore compare exact counts and positions without knowing how many descriptors
    // the port reads.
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
  bus::UsbDevice usb_ = 0;
  std::shared_ptr<bus::DfuDevice> simulated_;
};

// The DFU interface has number 2 here, so a port that assumed interface 0 would claim the wrong
// one. The attributes leave out the manifestation-tolerant bit, which is why that query must
// answer false while CanDownload() is true.
TEST_F(DfuPortTest, OpensTheDfuInterfaceOfACompositeDeviceByItsNumberAndCachesWhatItSays) {
  const bus::UsbDevice device = Plug({.mode = bus::DfuDevice::Mode::dfu,
                                      .interfaceNumber = 2,
                                      .attributes = bus::DfuAttribute::canDnload | bus::DfuAttribute::willDetach,
                                      .transferSize = 2048});
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  EXPECT_TRUE(bus::claimed(device, 2));
  EXPECT_FALSE(bus::claimed(device, 0));
  EXPECT_EQ(port_->AlternateSettings(), (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_TRUE(port_->CanDownload());
  EXPECT_FALSE(port_->IsManifestationTolerant());
  EXPECT_EQ(port_->TransferSize(), 2048);
  // These answers must agree with the descriptors plugged above: 2048 bytes per transfer and DFU
  // mode, which reads as the bootloader run mode.
  EXPECT_TRUE(port_->IsReachable());
  uint32_t value = 0;
  ASSERT_EQ(port_->GetCurrentRunMode(value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, TLDfuRunMode_Bootloader);
  ASSERT_EQ(port_->GetDevicePropertyUint(TLDfuDeviceProperty_VendorId, value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, 0x1ED8u);
  ASSERT_EQ(port_->GetDevicePropertyUint(TLDfuDeviceProperty_ProductId, value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, 0x004Au);
  ASSERT_EQ(port_->GetDevicePropertyUint(TLDfuDeviceProperty_BcdDevice, value), TLSTATUS_SUCCESS);
  EXPECT_EQ(value, 0x0100u);
  // The run mode has its own getter, GetCurrentRunMode(); asked for as a numeric property, its id
  // is an invalid parameter even on an open port.
  EXPECT_EQ(port_->GetDevicePropertyUint(TLDfuDeviceProperty_CurrentRunMode, value), TLSTATUS_INVALID_PARAMETER);

  char16_t text[64] = {};
  ASSERT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_UsbProductString, text, 64), TLSTATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Pellor I/O DFU");
  ASSERT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_UsbSerialNumberString, text, 64), TLSTATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"PIO0001");
  // The string and its NUL must fit: seven items need eight.
  EXPECT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_UsbSerialNumberString, text, 7),
            TLSTATUS_BUFFER_TOO_SMALL);
  ASSERT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_DeviceInstanceIdString, text, 64), TLSTATUS_SUCCESS);
  // The instance id carries the interface number in two digits, so interface 2 shows as MI_02.
  EXPECT_NE(std::u16string(text).find(u"MI_02"), std::u16string::npos);
  ASSERT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_PhysicalDeviceIdString, text, 64), TLSTATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text).size(), 38u);
  // An open port matches the entry it was opened from. A port that was never opened is a plain
  // mismatch, while index 1 lies past the single entry and is an error of its own.
  EXPECT_EQ(enumerator_.CompareDeviceInstance(0, *port_), TLSTATUS_SUCCESS);
  DfuDevicePortUsbDfu unopened;
  EXPECT_EQ(enumerator_.CompareDeviceInstance(0, unopened), TLSTATUS_NO_MATCH);
  EXPECT_EQ(enumerator_.CompareDeviceInstance(1, *port_), TLSTATUS_INVALID_INDEX);
}

// The product id stays the same in all three rounds, so a difference in run mode can come from the
// interface protocol alone. Protocol 0 belongs to neither mode, yet the open succeeds and the mode
// is reported as unknown.
TEST_F(DfuPortTest, RunModeComesFromTheInterfaceProtocol) {
  for (const auto& [protocol, runMode] : std::vector<std::pair<uint8_t, uint32_t>>{
           {1, TLDfuRunMode_Application}, {2, TLDfuRunMode_Bootloader}, {0, TLDfuRunMode_Unknown}}) {
    bus::reset();
    DfuDeviceShape shape;
    shape.protocol = protocol;
    shape.productId = 0x0049;
    PlugDescriptors(shape);
    ASSERT_EQ(Open(), TLSTATUS_SUCCESS) << int{protocol};
    // 99 is no run mode. It shows that the call writes its result even for the unknown mode, whose
    // value is 0.
    uint32_t value = 99;
    EXPECT_EQ(port_->GetCurrentRunMode(value), TLSTATUS_SUCCESS);
    EXPECT_EQ(value, runMode) << int{protocol};
  }
}

// The serial number is optional in USB, so its absence must not stop the open. It shows up later,
// as a property that is not available.
TEST_F(DfuPortTest, ADeviceWithoutSerialNumberOpensAndHasNoSuchProperty) {
  Plug({.mode = bus::DfuDevice::Mode::application, .serialNumber = u""});
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  uint32_t runMode = 0;
  ASSERT_EQ(port_->GetCurrentRunMode(runMode), TLSTATUS_SUCCESS);
  EXPECT_EQ(runMode, TLDfuRunMode_Application);
  char16_t text[64] = {u'x'};
  EXPECT_EQ(port_->GetDevicePropertyString(TLDfuDeviceProperty_UsbSerialNumberString, text, 64),
            TLSTATUS_NOT_AVAILABLE);
}

TEST_F(DfuPortTest, DescriptorsThatAreNotDfu11AreRefusedAndLeaveNothingClaimed) {
  using Placement = bus::DfuDevice::FunctionalPlacement;
  // Each row changes one thing about the functional descriptor. A version other than 1.1 is told
  // apart from a descriptor that cannot be found, and one that follows the next interface counts
  // as not found, since it describes that interface instead.
  struct Case {
    const char* what;
    uint16_t bcdDfu;
    Placement placement;
    TLSTATUS expected;
  };
  const std::vector<Case> cases = {
      {"bcdDFU 1.0", 0x0100, Placement::insideInterface, TLSTATUS_VERSION_MISMATCH},
      {"no functional descriptor", 0x0110, Placement::missing, TLSTATUS_INVALID_DESCRIPTOR},
      {"functional descriptor in the next interface", 0x0110, Placement::afterNextInterface,
       TLSTATUS_INVALID_DESCRIPTOR},
  };
  for (const Case& testCase : cases) {
    bus::reset();
    const bus::UsbDevice device =
        Plug({.mode = bus::DfuDevice::Mode::dfu, .bcdDfu = testCase.bcdDfu, .functionalPlacement = testCase.placement});
    EXPECT_EQ(Open(), testCase.expected) << testCase.what;
    // port_ still exists at this point, so the claim and the handle must have been given back by
    // the failed open itself and not by the destructor.
    EXPECT_FALSE(bus::claimed(device, 0)) << testCase.what;
    EXPECT_EQ(bus::openHandles(device), 0) << testCase.what;
  }
}

// The block is 9 bytes of configuration, 9 of interface and 9 of functional descriptor, 27 in all.
// The last one starts at offset 18 and claims 40 bytes, so it would end at 58, far past the block.
TEST_F(DfuPortTest, TheLayoutFinderStopsAtDamagedDescriptors) {
  // A functional descriptor whose bLength runs past the block.
  const std::vector<uint8_t> damaged = {9, 2, 27, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 0, 0xFE, 1, 2, 0,
                                        40, 0x21, 0x0B, 0, 0, 0, 0x10, 0x10, 0x01};
  DfuInterfaceLayout layout;
  EXPECT_EQ(FindDfuInterfaceLayout(damaged, 0, layout), TLSTATUS_INVALID_DESCRIPTOR);
  EXPECT_EQ(FindDfuInterfaceLayout({}, 0, layout), TLSTATUS_INVALID_DESCRIPTOR);
  // No interface of that number.
  std::vector<uint8_t> whole = damaged;
  // With the length at offset 18 put right, the descriptor ends at 18 + 9 = 27, exactly the end of
  // the block. The same bytes are now accepted, which proves that the length alone caused the
  // refusal.
  whole[18] = 9;
  ASSERT_EQ(FindDfuInterfaceLayout(whole, 0, layout), TLSTATUS_SUCCESS);
  EXPECT_EQ(FindDfuInterfaceLayout(whole, 1, layout), TLSTATUS_INVALID_DESCRIPTOR);
}

// A null filter, a filter without an id pair and one without a GUID give three different statuses.
// A complete filter with nothing plugged in is a success with zero devices, and the failure then
// comes from opening index 0.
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

// Every request of the port, as the simulated device's transcript has it.
TEST_F(DfuPortTest, EveryRequestGoesOutByteForByteAsTheWireTableSays) {
  // The device and this test share the key, so the test can work out the unlock response as a host
  // would.
  const bus::Bytes key(64, 0x77);
  // Interface 1 makes the wIndex check below meaningful, 0x1234 must come back as the value of the
  // detach request, and target 2 starts locked so that the unlock has something to change.
  const bus::UsbDevice device = Plug({.mode = bus::DfuDevice::Mode::dfu,
                                      .interfaceNumber = 1,
                                      .detachTimeOutMs = 0x1234,
                                      .lockedTargets = {2},
                                      .unlockKey = key});
  simulated_->setCompatibilityAnswer(2, 0x8000C123);
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  // What the open itself sent is dropped, so the first recorded entry belongs to the first call
  // below.
  bus::clearTranscript(device);

  std::vector<uint8_t> block(300);
  // The product wraps at 256: index 37 gives 259, stored as 3. As 7 is odd, no value repeats
  // within 256 bytes, so shifted or swapped data would be noticed.
  for (size_t index = 0; index < block.size(); ++index) block[index] = static_cast<uint8_t>(index * 7);
  std::vector<uint8_t> header(60, 0xA5);
  std::vector<uint8_t> region(16, 0x0F);

  DfuStatus status;
  ASSERT_EQ(port_->DfuGetStatus(status), TLSTATUS_SUCCESS);
  EXPECT_EQ(status.bState, dfuwire::kDfuIdle);
  uint8_t state = 0;
  ASSERT_EQ(port_->DfuGetState(state), TLSTATUS_SUCCESS);
  EXPECT_EQ(state, dfuwire::kDfuIdle);
  // Target 0x102 is chosen to exceed one byte. The expected wValue is 0x02, so just the low byte
  // selects the target, here and in the compatibility check.
  ASSERT_EQ(port_->SelectTarget(0x102, TLDFU_UPGRADE_FLAG_USE_XMOS_DFU_EXTENSIONS), TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->PrivStoreImageMetadataHeader(header), TLSTATUS_SUCCESS);
  TLSTATUS compatibility = 0;
  ASSERT_EQ(port_->PrivCheckImageCompatibility(0x102, compatibility), TLSTATUS_SUCCESS);
  // Only the low 14 bits of the answer are the device's reason.
  EXPECT_EQ(compatibility, 0xEE000123u);
  DfuUnlockToken token{};
  ASSERT_EQ(port_->PrivGetUnlockToken(2, token), TLSTATUS_SUCCESS);
  EXPECT_EQ(token[0], 80);
  // The response is computed over the challenge alone: bytes 16 to 79 of the 80-byte token, that
  // is 64 bytes. Including the 16 bytes in front would give another digest and leave the target
  // locked.
  const bus::Bytes response = bus::hmacSha256(key, bus::Bytes(token.begin() + 16, token.end()));
  ASSERT_EQ(port_->PrivUnlockTarget(response), TLSTATUS_SUCCESS);
  EXPECT_TRUE(simulated_->unlocked(2));
  ASSERT_EQ(port_->PrivSetTargetRegion(2, region), TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->DfuDnload(block, 0), TLSTATUS_SUCCESS);
  // In DFU 1.1 a downloaded block is followed by a status request, which lets the device move on
  // to dfuDNLOAD-IDLE.
  ASSERT_EQ(port_->DfuGetStatus(status), TLSTATUS_SUCCESS);
  EXPECT_EQ(status.bState, dfuwire::kDfuDnloadIdle);
  ASSERT_EQ(port_->DfuAbort(), TLSTATUS_SUCCESS);
  // DFU_CLRSTATUS belongs to the dfuERROR state, so the device is put there before the call.
  simulated_->force(bus::DfuState::error, bus::DfuStatus::errVerify);
  ASSERT_EQ(port_->DfuClrStatus(), TLSTATUS_SUCCESS);
  ASSERT_EQ(port_->RebootDevice(TLDfuRunMode_Application, 0), TLSTATUS_SUCCESS);

  struct Expected {
    uint8_t requestType, request;
    uint16_t value, length;
  };
  // Thirteen rows for the thirteen calls above, in the same order. Without the vendor flag the
  // reboot goes out as DFU_DETACH, with the time-out 0x1234 from the functional descriptor as its
  // value.
  const std::vector<Expected> expected = {
      {0xA1, 0x03, 0, 6},      {0xA1, 0x05, 0, 1},  {0x21, 0xF4, 0x02, 0}, {0x41, 0xD1, 0, 60},
      {0xC1, 0xD2, 0x02, 4},   {0xC1, 0xD3, 2, 80}, {0x41, 0xD4, 0, 32},   {0x41, 0xD5, 2, 16},
      {0x21, 0x01, 0, 300},    {0xA1, 0x03, 0, 6},  {0x21, 0x06, 0, 0},    {0x21, 0x04, 0, 0},
      {0x21, 0x00, 0x1234, 0},
  };
  const std::vector<bus::TranscriptEntry> requests = Requests(device);
  // Must stop the test on a difference, because the loop below indexes both lists by the same
  // number.
  ASSERT_EQ(requests.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(requests[index].setup.requestType, expected[index].requestType);
    EXPECT_EQ(requests[index].setup.request, expected[index].request);
    EXPECT_EQ(requests[index].setup.value, expected[index].value);
    EXPECT_EQ(requests[index].setup.index, 1);  // the DFU interface
    EXPECT_EQ(requests[index].setup.length, expected[index].length);
  }
  // Rows 3, 6, 7 and 8 are the requests that carry data to the device: metadata header, unlock
  // response, target region and the block.
  EXPECT_EQ(requests[3].data, header);
  EXPECT_EQ(requests[6].data, response);
  EXPECT_EQ(requests[7].data, region);
  EXPECT_EQ(requests[8].data, block);
  // The block landed in target 2, so the device also took 0x102 as target 2.
  EXPECT_EQ(simulated_->flash(2), block);
}

TEST_F(DfuPortTest, TheVendorRebootRequestsAndDetachInBothModes) {
  struct Case {
    bus::DfuDevice::Mode mode;
    uint32_t runMode;
    uint32_t flags;
    uint8_t request;
    uint16_t value;
    uint16_t productAfter;
  };
  // DFU_DETACH carries the detach time-out, 1000 here, in its value; the two vendor requests carry
  // 0. The last column is the product id under which the device returns in its new mode.
  const std::vector<Case> cases = {
      {bus::DfuDevice::Mode::application, TLDfuRunMode_Bootloader, 0, 0x00, 1000, 0x004A},
      {bus::DfuDevice::Mode::application, TLDfuRunMode_Bootloader, TLDFU_REBOOT_FLAG_USE_XMOS_DFU_EXTENSIONS, 0xF2, 0,
       0x004A},
      {bus::DfuDevice::Mode::dfu, TLDfuRunMode_Application, TLDFU_REBOOT_FLAG_USE_XMOS_DFU_EXTENSIONS, 0xF3, 0,
       0x0049},
  };
  for (const Case& testCase : cases) {
    bus::reset();
    const bus::UsbDevice device = Plug({.mode = testCase.mode});
    ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
    bus::clearTranscript(device);
    ASSERT_EQ(port_->RebootDevice(testCase.runMode, testCase.flags), TLSTATUS_SUCCESS);
    const std::vector<bus::TranscriptEntry> requests = Requests(device);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].setup.requestType, 0x21);
    EXPECT_EQ(requests[0].setup.request, testCase.request);
    EXPECT_EQ(requests[0].setup.value, testCase.value);
    EXPECT_EQ(requests[0].setup.length, 0);
    // The device changes its mode some time after the request has been answered. The loop polls up
    // to 2000 times with a sleep of at least 1 ms, and leaves as soon as the new product id shows.
    for (int slice = 0; slice < 2000 && bus::productId(device) != testCase.productAfter; ++slice) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(bus::productId(device), testCase.productAfter);
    port_.reset();
  }
}

// The faults cut each reply by one byte: 5 of 6 for the status and 79 of 80 for the token. Such a
// reply must be reported as a wrong length, not passed on half filled. The second status request
// succeeds, so the port stays usable.
TEST_F(DfuPortTest, AReplyOfAnotherLengthIsALengthMismatch) {
  const bus::UsbDevice device = Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  bus::addFault(device, {{bus::TransferKind::control, 0, dfuwire::kGetStatus, std::nullopt},
                         bus::Fault::Action::shortReply, 0, 1, bus::Status::completed, 5});
  bus::addFault(device, {{bus::TransferKind::control, 0, dfuwire::kGetUnlockToken, std::nullopt},
                         bus::Fault::Action::shortReply, 0, 1, bus::Status::completed, 79});
  DfuStatus status;
  EXPECT_EQ(port_->DfuGetStatus(status), TLSTATUS_LENGTH_MISMATCH);
  DfuUnlockToken token{};
  EXPECT_EQ(port_->PrivGetUnlockToken(0, token), TLSTATUS_LENGTH_MISMATCH);
  EXPECT_EQ(port_->DfuGetStatus(status), TLSTATUS_SUCCESS);
}

TEST_F(DfuPortTest, ARefusedRebootRequestIsAFailureAndSelectingATargetSetsTheAlternateSetting) {
  const bus::UsbDevice device = Plug({.mode = bus::DfuDevice::Mode::application});
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  bus::addFault(device, {{bus::TransferKind::control, 0, dfuwire::kDetach, std::nullopt}, bus::Fault::Action::stall});
  // The stalled request must reach the caller as an error, and the unchanged product id shows that
  // the device stayed in application mode.
  EXPECT_NE(port_->RebootDevice(TLDfuRunMode_Bootloader, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(bus::productId(device), 0x0049);
  EXPECT_EQ(port_->RebootDevice(3, 0), TLSTATUS_INVALID_PARAMETER);

  bus::reset();
  const bus::UsbDevice dfu = Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  // Without the vendor flag the target is chosen by the interface's alternate setting, so both the
  // bus and the device must report 2.
  ASSERT_EQ(port_->SelectTarget(2, 0), TLSTATUS_SUCCESS);
  EXPECT_EQ(bus::alternateSetting(dfu, 0), 2);
  EXPECT_EQ(simulated_->currentTarget(), 2);
}

TEST_F(DfuPortTest, TransfersWaitWithThePortsTimeOutsAndATransferTooLongIsRefusedUnsent) {
  const bus::UsbDevice device = Plug();
  ASSERT_EQ(Open(), TLSTATUS_SUCCESS);
  bus::clearTranscript(device);
  // 65536 is one more than the 16-bit length field of a control request can hold; cut to 16 bits
  // it would become 0. The port must refuse before sending, which the empty transcript proves.
  std::vector<uint8_t> tooLong(65536);
  EXPECT_EQ(port_->DfuDnload(tooLong, 0), TLSTATUS_INVALID_LENGTH);
  EXPECT_TRUE(Requests(device).empty());
  // A device that never answers fails the request by the time-out given.
  bus::addFault(device, {{bus::TransferKind::control, 0, dfuwire::kAbort, std::nullopt},
                         bus::Fault::Action::noAnswer});
  // The time-outs are set on the open port and apply to the next request, so the unanswered abort
  // ends with a time-out status.
  port_->SetTimeouts(20, 30000);
  EXPECT_EQ(port_->DfuAbort(), TLSTATUS_TIMEOUT);
}

}  // namespace
}  // namespace tldfu
