// Binding an enumerated unit to the driver API's device by container id: the
// text forms compared, and the search over two units of one model on the
// simulated bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/driverapi/tusbaudioapicontainer.h"
#include "sdk/familyenum/containeridtext.h"
#include "sdk/familyenum/driverapidevicebycontainer.h"
#include "simbus/usb.h"
#include "simbus/usbdescriptors.h"
#include "simbus/usbdevices.h"

namespace korsdk {
namespace {

namespace Usb = SimBus::Usb;

TEST(ContainerIdText, StoredGuidBytesGiveBraceTextAndAllZeroGivesNone) {
  const std::array<uint8_t, 16> guid = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0xCD, 0xAB,
                                        0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(containerIdText(guid), "{12345678-1234-ABCD-0123-456789ABCDEF}");
  EXPECT_EQ(containerIdText(std::array<uint8_t, 16>{}), "");
}

TEST(ContainerIdText, TextsMatchIgnoringTheCaseOfLettersOnly) {
  struct Row {
    const char* driver;
    const char* record;
    bool match;
  };
  const Row rows[] = {
      {"{12345678-1234-ABCD-0123-456789ABCDEF}", "{12345678-1234-ABCD-0123-456789ABCDEF}", true},
      {"{12345678-1234-abcd-0123-456789abcdef}", "{12345678-1234-ABCD-0123-456789ABCDEF}", true},
      {"{12345678-1234-ABCD-0123-456789ABCDEF}", "{12345678-1234-ABCD-0123-456789ABCDEE}", false},
      // A longer text that starts with the other is another device.
      {"{12345678-1234-ABCD-0123-456789ABCDEF}x", "{12345678-1234-ABCD-0123-456789ABCDEF}", false},
      {"{12345678-1234-ABCD-0123-456789ABCDEF}", "{12345678-1234-ABCD-0123-456789ABCDEF}x", false},
      // Only a-z fold: '@' (0x40) and '`' (0x60) differ by the case bit but are
      // not letters.
      {"@", "`", false},
      // A unit without a container id must never take another's that also
      // reports none.
      {"", "", false},
      {"", "{12345678-1234-ABCD-0123-456789ABCDEF}", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.driver) + " / " + row.record);
    EXPECT_EQ(containerIdTextsMatch(row.driver, row.record), row.match);
  }
}

class DriverApiDeviceByContainerId : public ::testing::Test {
 protected:
  void SetUp() override { Usb::reset(); }
  void TearDown() override { Usb::reset(); }

  // An audio interface of family 12 on its own port.
  Usb::UsbDevice plugUnit(uint8_t port) {
    Usb::UsbDeviceSpec spec;
    spec.busNumber = 1;
    spec.portPath = {3, port};
    spec.deviceDescriptor = Usb::deviceDescriptor({.vendorId = 0x1ED8, .productId = 0x0049, .bcdDevice = 0x0100});
    spec.configurations = {Usb::configurationDescriptor({
        {.number = 0, .interfaceClass = 1, .interfaceSubClass = 1},
        {.number = 1, .interfaceClass = 1, .interfaceSubClass = 2, .endpoints = {{0x83, 5, 192, 1}}},
    })};
    spec.strings = {{1, u"Maker"}, {2, u"Interface"}, {3, u"SN-" + std::u16string(1, u'0' + port)}};
    return Usb::plug(spec, {std::make_shared<Usb::AudioDevice>()});
  }

  TUsbAudioApiHandlePtr refreshedApi() {
    DriverApiHandleResult result = container_.GetDriverApiHandle(12);
    EXPECT_EQ(result.status, TLSTATUS_SUCCESS);
    if (result.handle) {
      EXPECT_EQ(result.handle->api().TUSBAUDIO_EnumerateDevices(), TLSTATUS_SUCCESS);
    }
    return result.handle;
  }

  // The container id the driver API gives its device at each index.
  std::vector<std::string> containerIdsInDriverOrder(const TUsbAudioApiHandlePtr& api) {
    std::vector<std::string> ids;
    for (uint32_t index = 0; index < api->api().TUSBAUDIO_GetDeviceCount(); ++index) {
      TUsbAudioDeviceHandle holder(api);
      EXPECT_EQ(holder.OpenByIndex(index), TLSTATUS_SUCCESS);
      std::string text;
      EXPECT_EQ(holder.GetContainerIdUtf8(text), TLSTATUS_SUCCESS);
      ids.push_back(text);
    }
    return ids;
  }

  static std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
  }

  TUsbAudioApiContainer container_{DriverApiRegistry(DEPLOYED_DRIVERAPI_REGISTRY)};
};

TEST_F(DriverApiDeviceByContainerId, EachUnitIsBoundToItselfWhateverTheDriverOrder) {
  // Plugged in the reverse of their port order, so that the driver API's
  // order is not the order in which the units were enumerated elsewhere.
  for (const std::array<uint8_t, 2>& ports : {std::array<uint8_t, 2>{1, 2}, std::array<uint8_t, 2>{2, 1}}) {
    SCOPED_TRACE(ports[0]);
    Usb::reset();
    plugUnit(ports[0]);
    plugUnit(ports[1]);
    TUsbAudioApiHandlePtr api = refreshedApi();
    ASSERT_TRUE(api);
    const std::vector<std::string> ids = containerIdsInDriverOrder(api);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_NE(ids[0], ids[1]);
    // Asked for in the other order and in lower case, as a record may hold it.
    for (size_t i = ids.size(); i > 0; --i) {
      DriverApiDeviceResult found = openDriverApiDeviceByContainerId(api, lowerCase(ids[i - 1]));
      ASSERT_EQ(found.status, TLSTATUS_SUCCESS);
      ASSERT_TRUE(found.holder && found.holder->isOpen());
      std::string boundId;
      ASSERT_EQ(found.holder->GetContainerIdUtf8(boundId), TLSTATUS_SUCCESS);
      EXPECT_EQ(boundId, ids[i - 1]);
    }
  }
}

TEST_F(DriverApiDeviceByContainerId, AUnitThatCannotBeOpenedIsPassedOverAndTraced) {
  Usb::UsbDevice broken = plugUnit(1);
  plugUnit(2);
  TUsbAudioApiHandlePtr api = refreshedApi();
  ASSERT_TRUE(api);
  const std::vector<std::string> ids = containerIdsInDriverOrder(api);
  ASSERT_EQ(ids.size(), 2u);
  Usb::setOpenError(broken, -3 /* LIBUSB_ERROR_ACCESS */);

  testing::TraceCapture traces;
  size_t bound = 0;
  for (const std::string& id : ids) {
    DriverApiDeviceResult found = openDriverApiDeviceByContainerId(api, id);
    if (found.status == TLSTATUS_SUCCESS) {
      ++bound;
      std::string boundId;
      ASSERT_EQ(found.holder->GetContainerIdUtf8(boundId), TLSTATUS_SUCCESS);
      EXPECT_EQ(boundId, id);
    } else {
      EXPECT_EQ(found.status, TLSTATUS_NOT_FOUND);
      EXPECT_FALSE(found.holder);
    }
  }
  EXPECT_EQ(bound, 1u);
  EXPECT_TRUE(traces.contains("OpenByIndex("));
}

TEST_F(DriverApiDeviceByContainerId, NothingMatchesAnEmptyIdAnUnknownIdOrNoLibrary) {
  plugUnit(1);
  TUsbAudioApiHandlePtr api = refreshedApi();
  ASSERT_TRUE(api);
  const std::array<uint8_t, 16> zero{};
  for (const std::string& id : {containerIdText(zero), std::string("{00000000-0000-0000-0000-000000000001}")}) {
    SCOPED_TRACE(id);
    DriverApiDeviceResult found = openDriverApiDeviceByContainerId(api, id);
    EXPECT_EQ(found.status, TLSTATUS_NOT_FOUND);
    EXPECT_FALSE(found.holder);
  }
  EXPECT_EQ(openDriverApiDeviceByContainerId(nullptr, containerIdsInDriverOrder(api).at(0)).status,
            TLSTATUS_NOT_FOUND);
}

}  // namespace
}  // namespace korsdk
