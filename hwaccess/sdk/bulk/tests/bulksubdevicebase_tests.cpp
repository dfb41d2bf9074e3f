/*
 * Checks how BulkSubdeviceCmd finds and claims the right bulk device on a simulated bus. A test
 * plugs devices at chosen ports, derives the container id of one of them and passes it as the
 * audio device's; opening has to match that id, pick the interface and setting from the
 * descriptors and claim it. The outcome is read from the bus: claims, open handles, the chosen
 * setting and the control requests sent. A failed open must leave no handle behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/bulk/bulksubdevicecmd.h"
#include "sdk/bulk/tests/bulktestbus.h"
#include "simbus/usbdevices.h"

namespace korsdk {
namespace {

using SimBus::Usb::BulkCommandDevice;
using SimBus::Usb::InterfaceFields;

// Plays the audio device and reports the given id with success, even when it is empty, so the
// empty case reaches the matching code.
class FixedContainerId : public ContainerIdSource {
 public:
  explicit FixedContainerId(std::string id) : text(std::move(id)) {}
  TLSTATUS GetContainerIdUtf8(std::string& containerId) override {
    containerId = text;
    return TLSTATUS_SUCCESS;
  }
  std::string text;
};

std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

class BulkSubdeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { SimBus::Usb::reset(); }
  // Closes the channel while the simulated device it uses is still there.
  void TearDown() override {
    channel_.reset();
    SimBus::Usb::reset();
  }

  SimBus::Usb::UsbDevice Plug(std::vector<uint8_t> portPath, std::vector<InterfaceFields> interfaces = {},
                              BulkCommandDevice::Options options = {}) {
    return SimBus::Usb::plug(testing::bulkDeviceSpec(64, portPath, interfaces),
                             {std::make_shared<BulkCommandDevice>(options)});
  }

  // SET_INTERFACE is standard request 11 sent to an interface (request type 0x01). Its absence
  // shows that no setting was selected.
  static bool SetInterfaceSent(SimBus::Usb::UsbDevice device) {
    for (const SimBus::Usb::TranscriptEntry& entry : SimBus::Usb::transcript(device)) {
      if (entry.kind == SimBus::Usb::TransferKind::control && entry.setup.requestType == 0x01 &&
          entry.setup.request == 11) {
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<BulkSubdeviceCmd> channel_ = std::make_unique<BulkSubdeviceCmd>();
};

// Of two devices with the family's interface only the one that shares the
// audio device's container id is opened, whatever the letter case.
TEST_F(BulkSubdeviceTest, OpensTheDeviceWithTheAudioDevicesContainerId) {
  const SimBus::Usb::UsbDevice first = Plug({1});
  const SimBus::Usb::UsbDevice second = Plug({2});
  FixedContainerId audio(lowerCase(testing::containerIdAt({2})));
  ASSERT_FALSE(audio.text.empty());
  // The ids must differ, or opening the second device would prove nothing.
  ASSERT_NE(audio.text, lowerCase(testing::containerIdAt({1})));
  ASSERT_EQ(channel_->OpenBulkCmdDevice(audio, testing::kBulkFilter), TLSTATUS_SUCCESS);
  EXPECT_TRUE(SimBus::Usb::claimed(second, 0));
  EXPECT_FALSE(SimBus::Usb::claimed(first, 0));
  EXPECT_EQ(SimBus::Usb::openHandles(first), 0);
}

TEST_F(BulkSubdeviceTest, NoDeviceWithTheContainerIdFailsAfterCountingThePresentOnes) {
  const SimBus::Usb::UsbDevice first = Plug({1});
  const SimBus::Usb::UsbDevice second = Plug({2});
  FixedContainerId audio("{00000000-1111-2222-3333-444444444444}");
  testing::TraceCapture capture;
  EXPECT_EQ(channel_->OpenBulkCmdDevice(audio, testing::kBulkFilter), TLSTATUS_NO_DEVICES);
  EXPECT_TRUE(capture.contains("2 WinUsb devices present but no matching device found."));
  EXPECT_EQ(SimBus::Usb::openHandles(first) + SimBus::Usb::openHandles(second), 0);
  FixedContainerId none("");
  // An empty id counts as no match, while an empty filter is an argument error.
  EXPECT_EQ(channel_->OpenBulkCmdDevice(none, testing::kBulkFilter), TLSTATUS_NO_DEVICES);
  EXPECT_EQ(channel_->OpenBulkCmdDevice(audio, ""), TLSTATUS_INVALID_PARAMETER);
}

// A vendor interface whose bulk endpoints live in alternate setting 1 is
// switched to it after the claim; with one setting nothing is selected.
TEST_F(BulkSubdeviceTest, SelectsTheAlternateSettingThatHoldsTheEndpoints) {
  InterfaceFields audioControl;
  audioControl.number = 0;
  audioControl.interfaceClass = 1;
  audioControl.interfaceSubClass = 1;
  // Setting 0 of interface 1 has no endpoints, so the search has to go on to setting 1. Interface
  // 0 is audio class and is to be passed over.
  InterfaceFields idle;
  idle.number = 1;
  InterfaceFields active;
  active.number = 1;
  active.alternateSetting = 1;
  active.endpoints = {{0x02, 2, 64, 0}, {0x82, 2, 64, 0}};
  // The simulated device answers commands where these options say, so they repeat the interface
  // number and endpoints of the descriptor.
  BulkCommandDevice::Options options;
  options.interfaceNumber = 1;
  options.outEndpoint = 0x02;
  options.inEndpoint = 0x82;
  const SimBus::Usb::UsbDevice device = Plug({3}, {audioControl, idle, active}, options);
  FixedContainerId audio(testing::containerIdAt({3}));
  ASSERT_EQ(channel_->OpenBulkCmdDevice(audio, testing::kBulkFilter), TLSTATUS_SUCCESS);
  EXPECT_EQ(channel_->InterfaceNumber(), 1);
  EXPECT_EQ(SimBus::Usb::alternateSetting(device, 1), 1);
  // The echoed byte proves that data flows through the endpoints of setting 1.
  const uint8_t command = 0x42;
  uint8_t response = 0;
  uint32_t returned = 0;
  EXPECT_EQ(channel_->ExecuteCommand(&command, 1, &response, 1, &returned, 1000), TLSTATUS_SUCCESS);
  EXPECT_EQ(response, 0x42);
  channel_.reset();

  const SimBus::Usb::UsbDevice single = Plug({4});
  channel_ = std::make_unique<BulkSubdeviceCmd>();
  FixedContainerId other(testing::containerIdAt({4}));
  ASSERT_EQ(channel_->OpenBulkCmdDevice(other, testing::kBulkFilter), TLSTATUS_SUCCESS);
  EXPECT_FALSE(SetInterfaceSent(single));
}

TEST_F(BulkSubdeviceTest, AVendorInterfaceWithoutABulkOutEndpointIsRefusedAndLeftUnclaimed) {
  InterfaceFields vendor;
  // Transfer type 3 makes the OUT endpoint an interrupt one; only the IN endpoint is bulk (type
  // 2).
  vendor.endpoints = {{0x01, 3, 64, 4}, {0x81, 2, 64, 0}};
  const SimBus::Usb::UsbDevice device = Plug({5}, {vendor});
  FixedContainerId audio(testing::containerIdAt({5}));
  testing::TraceCapture capture;
  EXPECT_EQ(channel_->OpenBulkCmdDevice(audio, testing::kBulkFilter), TLSTATUS_INVALID_DESCRIPTOR);
  EXPECT_TRUE(capture.contains("OUT EP not found in config desc"));
  EXPECT_FALSE(SimBus::Usb::claimed(device, 0));
  EXPECT_EQ(SimBus::Usb::openHandles(device), 0);
  EXPECT_FALSE(channel_->IsOpened());
}

}  // namespace
}  // namespace korsdk
