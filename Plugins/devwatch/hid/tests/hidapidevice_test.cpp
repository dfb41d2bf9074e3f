/*
 * Runs openHidDevice and HidApiDevice against a simulated HID bus. Each test plugs devices in,
 * opens one by serial number and compares what the caller gets with what the bus recorded. The
 * count of open handles shows that failed opens and destroyed devices leave none behind.
 */
#include "devwatch/hid/hidapidevice.h"

#include <cstring>
#include <memory>

#include "devwatch/hid/hidopen.h"
#include "devwatch/hid/tests/hidtesting.h"

namespace DevWatch {
namespace {

using SimBus::Report;

class HidDeviceTest : public Testing::SimulatedBusTest {
 protected:
  // Opens by serial number and checks the answer against the expected code. The returned pointer
  // deletes the device directly instead of calling close, which is fine here because no read or
  // write is under way when it goes.
  std::unique_ptr<HidApiDevice> open(const char* serial, int32_t expected = kHidOk) {
    HidDeviceId id{0x1234, 0x0101, serial};
    // A failed open that left the pointer alone would hand this bogus address to the unique_ptr
    // instead of null.
    HidApiDevice* device = reinterpret_cast<HidApiDevice*>(0x1);  // must be overwritten
    EXPECT_EQ(openHidDevice(id, &device), expected) << (serial ? serial : "(null)");
    return std::unique_ptr<HidApiDevice>(device);
  }
};

TEST_F(HidDeviceTest, OpensTheDeviceWhoseSerialNumberMatches) {
  SimBus::plug(amp("/dev/hidraw1", L"A"));
  SimBus::plug(amp("/dev/hidraw2", L"B\u00e9"));
  SimBus::plug(amp("/dev/hidraw3", nullptr));

  struct Case {
    const char* serial;
    bool opens;
    const char* expectedSerial;
  } cases[] = {
      {"B\xC3\xA9", true, "B\xC3\xA9"},
      {"A", true, "A"},
      {nullptr, true, ""},  // null matches only the device that reports none
      {"", true, ""},
      {"C", false, nullptr},
      {"a", false, nullptr},  // compared exactly
  };
  for (const auto& c : cases) {
    // The device lives for one round of the loop, so its handle is closed before the next case and
    // the count after the loop must be 0.
    auto device = open(c.serial, c.opens ? kHidOk : kHidDeviceFailed);
    ASSERT_EQ(device != nullptr, c.opens) << (c.serial ? c.serial : "(null)");
    if (device) {
      // The preset text shows that an empty serial number is really written as an empty string and
      // not just skipped.
      char text[32] = "untouched";
      HidTextBuffer buffer{text, sizeof text};
      device->getSerialNumber(&buffer);
      EXPECT_STREQ(text, c.expectedSerial);
    }
  }
  EXPECT_EQ(SimBus::openHandleCount(), 0);
}

// Both interfaces match the id, so the written report is what tells which of them was opened: it
// must turn up at the first and not at the second.
TEST_F(HidDeviceTest, OfTwoInterfacesWithTheSerialNumberOpensTheFirstEnumerated) {
  auto first = SimBus::plug(amp("/dev/hidraw1", L"P"));
  auto secondSpec = amp("/dev/hidraw2", L"P");
  secondSpec.interfaceNumber = 1;
  auto second = SimBus::plug(secondSpec);
  auto device = open("P");
  ASSERT_NE(device, nullptr);
  const uint8_t report[] = {0, 9};
  ASSERT_EQ(device->write(report, 2), 2);
  EXPECT_EQ(SimBus::writtenReports(first), (std::vector<Report>{Report{0, 9}}));
  EXPECT_TRUE(SimBus::writtenReports(second).empty());
}

TEST_F(HidDeviceTest, ADeviceThatCannotBeOpenedLeavesNoDeviceAndNoHandle) {
  auto gone = SimBus::plug(amp("/dev/hidraw1", L"A"));
  // The lookup still finds the path, so it is hid_open_path that fails, not the search.
  SimBus::setEnumerateHook([gone] { SimBus::unplug(gone); });  // vanishes between enumerate and open
  open("A", kHidDeviceFailed);

  // Cleared so that the second half tests a device that is still present but refuses to open.
  SimBus::setEnumerateHook(nullptr);
  auto refusing = SimBus::plug(amp("/dev/hidraw2", L"B"));
  SimBus::failOpen(refusing, true);
  open("B", kHidDeviceFailed);
  EXPECT_EQ(SimBus::openHandleCount(), 0);
}

// Each open has a handle of its own, so destroying the first device must leave the second able to
// write.
TEST_F(HidDeviceTest, TwoOpensOfOneIdAreTwoIndependentDevices) {
  auto bus = SimBus::plug(amp("/dev/hidraw1", L"A"));
  auto first = open("A");
  auto second = open("A");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(SimBus::openHandleCount(), 2);
  first.reset();
  EXPECT_EQ(SimBus::openHandleCount(), 1);
  const uint8_t report[] = {0, 7};
  EXPECT_EQ(second->write(report, 2), 2);
  EXPECT_EQ(SimBus::writtenReports(bus), (std::vector<Report>{Report{0, 7}}));
}

TEST_F(HidDeviceTest, WritesSendTheReportIdByteFirstAndCountIt) {
  auto bus = SimBus::plug(amp("/dev/hidraw1", L"A"));
  auto device = open("A");
  const uint8_t report[] = {0x00, 0x10, 0x20, 0x30};
  // Length 0 is answered with 0 and a negative length with -1 before hidapi is called, even though
  // the data pointer is valid.
  EXPECT_EQ(device->write(report, 0), 0);
  EXPECT_EQ(device->write(report, -1), -1);
  EXPECT_TRUE(SimBus::writtenReports(bus).empty()) << "lengths 0 and below reach no device";
  EXPECT_EQ(device->write(report, 4), 4);
  EXPECT_EQ(SimBus::writtenReports(bus), std::vector<Report>{Report(report, report + 4)});
}

TEST_F(HidDeviceTest, ReadsAnswerWhatTheDeviceSentZeroOnTimeOutAndCutToTheBuffer) {
  auto bus = SimBus::plug(amp("/dev/hidraw1", L"A"));
  // Answers each written report with the same bytes and 0xEE at the end, so the 3 bytes written
  // below come back as 4.
  SimBus::setResponder(bus, [](const Report& written) {
    Report answer = written;
    answer.push_back(0xEE);
    return std::vector<Report>{answer};
  });
  auto device = open("A");
  uint8_t buffer[64] = {};
  EXPECT_EQ(device->read(buffer, sizeof buffer, 0), 0) << "an idle device answers at once";
  EXPECT_EQ(device->read(buffer, sizeof buffer, 5), 0) << "nothing arrived within the time-out";
  // The time-out must reach hidapi unchanged.
  EXPECT_EQ(SimBus::lastReadTimeout(bus), 5);

  const uint8_t report[] = {0x00, 0x01, 0x02};
  ASSERT_EQ(device->write(report, 3), 3);
  ASSERT_EQ(device->read(buffer, sizeof buffer, 100), 4);
  EXPECT_EQ(Report(buffer, buffer + 4), (Report{0x00, 0x01, 0x02, 0xEE}));

  // Of the 80 queued bytes only the 64 that fit the buffer are delivered, and the answer is the
  // count delivered.
  SimBus::queueInput(bus, Report(80, 0x5A));
  EXPECT_EQ(device->read(buffer, 64, 0), 64);
  EXPECT_EQ(device->read(buffer, -1, 0), -1);
}

TEST_F(HidDeviceTest, AnUnpluggedOrFailingDeviceAnswersMinusOneUntilClosed) {
  auto bus = SimBus::plug(amp("/dev/hidraw1", L"A"));
  auto device = open("A");
  uint8_t buffer[64] = {};
  const uint8_t report[] = {0, 1};

  SimBus::failReads(bus, true);
  SimBus::failWrites(bus, true);
  EXPECT_EQ(device->read(buffer, sizeof buffer, 0), -1);
  EXPECT_EQ(device->write(report, 2), -1);
  SimBus::failReads(bus, false);
  SimBus::failWrites(bus, false);

  // The report is queued before the device vanishes, yet the read must answer -1 and not deliver
  // it.
  SimBus::queueInput(bus, Report{1, 2});
  SimBus::unplug(bus);
  EXPECT_EQ(device->read(buffer, sizeof buffer, 1000), -1);
  EXPECT_EQ(device->write(report, 2), -1);
  // Failed calls do not give the handle up; only destroying the device does.
  EXPECT_EQ(SimBus::openHandleCount(), 1);
  device.reset();
  EXPECT_EQ(SimBus::openHandleCount(), 0);
}

TEST_F(HidDeviceTest, TextsAreUtf8CutWholeToTheBufferAndIdsComeFromTheDeviceRecord) {
  auto spec = amp("/dev/hidraw1", L"A");
  // In UTF-8 this is 1 + 2 + 3 + 4 = 10 bytes, or 11 with the closing zero.
  spec.manufacturer = L"G\u00ebar \U0001F3B8";  // 2-byte and 4-byte sequences
  spec.product = L"Amp One";
  auto bus = SimBus::plug(spec);
  auto device = open("A");
  EXPECT_EQ(device->getVendorId(), 0x1234);
  EXPECT_EQ(device->getProductId(), 0x0101);

  struct Case {
    int size;
    // Size 9 has room for the first 6 bytes and the zero, but not for 4 more. Size 3 would need 4
    // for the second letter and the zero, so only the first letter stays. The expected texts are
    // split after \xAB because the letter a would otherwise be read as another hex digit.
    const char* expected;
  } cases[] = {
      {32, "G\xC3\xAB" "ar \xF0\x9F\x8E\xB8"},
      {9, "G\xC3\xAB" "ar "},  // the 4-byte character does not fit with the zero
      {3, "G"},                // nor does half of the 2-byte one
      {1, ""},
  };
  for (const auto& c : cases) {
    char text[40];
    // The array is larger than the largest size tried, so the byte just past the buffer can be
    // checked for its filler.
    std::memset(text, 'x', sizeof text);
    HidTextBuffer buffer{text, c.size};
    device->getManufacturer(&buffer);
    EXPECT_STREQ(text, c.expected) << c.size;
    EXPECT_EQ(text[c.size], 'x') << "nothing written beyond the buffer";
  }
  char product[16] = {};
  HidTextBuffer productBuffer{product, sizeof product};
  device->getProduct(&productBuffer);
  EXPECT_STREQ(product, "Amp One");

  // Without the device's record the buffers stay as they were and the ids are 0.
  SimBus::dropDeviceInfo(bus, true);
  // Opening still works without the record, since the lookup uses the enumerated list.
  auto bare = open("A");
  char text[8] = "keep";
  // All three getters share this buffer, so a write by any one of them would change the text.
  HidTextBuffer buffer{text, sizeof text};
  bare->getManufacturer(&buffer);
  bare->getProduct(&buffer);
  bare->getSerialNumber(&buffer);
  EXPECT_STREQ(text, "keep");
  EXPECT_EQ(bare->getVendorId(), 0);
  EXPECT_EQ(bare->getProductId(), 0);
}

}  // namespace
}  // namespace DevWatch
