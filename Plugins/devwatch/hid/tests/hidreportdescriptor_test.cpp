#include "devwatch/hid/hidreportdescriptor.h"

#include <hidapi/hidapi.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "devwatch/hid/hidapidevice.h"
#include "devwatch/hid/hiddescriptorreader.h"
#include "devwatch/hid/tests/hidtesting.h"

namespace DevWatch {
namespace {

using SimBus::Report;
using Bytes = std::vector<uint8_t>;

// A vendor-defined device with one 64-byte input and one 64-byte output
// report and no report ids, as the amplifiers' bootloader declares them.
const Bytes kUnnumbered64 = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                             0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};

OutputReportSizes parse(const Bytes& bytes) { return OutputReportSizes::parse(bytes.data(), bytes.size()); }

TEST(OutputReportSizes, AreTheDeclaredOutputBitsOfEachReportIdPlusItsIdByte) {
  const struct {
    const char* name;
    Bytes descriptor;
    std::vector<std::pair<uint8_t, size_t>> lengths;  // report id, length through hidapi
  } cases[] = {
      {"no ids, 64 bytes out", kUnnumbered64, {{0, 65}, {1, 0}}},
      {"numbered: 63 bytes as 1, 7 as 2 in two items, none as 3",
       {0x85, 0x01, 0x75, 0x08, 0x95, 0x3F, 0x91, 0x02, 0x85, 0x02, 0x95, 0x03, 0x91, 0x02, 0x75, 0x04, 0x95,
        0x08, 0x91, 0x02, 0x85, 0x03, 0x95, 0x04, 0x81, 0x02},
       {{0, 0}, {1, 64}, {2, 8}, {3, 0}}},
      {"bits rounded up to whole bytes", {0x75, 0x01, 0x95, 0x03, 0x91, 0x02}, {{0, 2}}},
      {"push and pop keep the sizes of the outer scope",
       {0x75, 0x08, 0x95, 0x10, 0xA4, 0x95, 0x01, 0x81, 0x02, 0xB4, 0x91, 0x02},
       {{0, 17}}},
      {"a long item is stepped over", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02}, {{0, 3}}},
      {"input and feature only", {0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xB1, 0x02}, {{0, 0}}},
      {"empty", {}, {{0, 0}}},
      // Damaged descriptors tell nothing: no length is guessed from them.
      {"an item cut short", {0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0x96, 0x01}, {{0, 0}}},
      {"a long item cut short", {0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xFE, 0x09, 0x00}, {{0, 0}}},
      {"report id 0", {0x85, 0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02}, {{0, 0}}},
      {"a pop without a push", {0xB4, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02}, {{0, 0}}},
      {"output before the first id", {0x75, 0x08, 0x95, 0x08, 0x91, 0x02, 0x85, 0x01, 0x91, 0x02}, {{0, 0}, {1, 0}}},
      {"a report longer than any device's",
       {0x77, 0xFF, 0xFF, 0x00, 0x00, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x91, 0x02},
       {{0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputReportSizes sizes = parse(c.descriptor);
    for (const auto& [id, length] : c.lengths) EXPECT_EQ(sizes.lengthOf(id), length) << "report id " << int(id);
  }
}

class PaddedWriteTest : public Testing::SimulatedBusTest {};

// A device with fixed 64-byte output reports takes every report whole: a
// shorter one goes out padded with zeros to the declared length, a longer
// one goes as it is (and is refused), and a device that declares nothing is
// written what it was given.
TEST_F(PaddedWriteTest, ShortReportsArePaddedWithZerosToTheDeclaredLength) {
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  hid_device* handle = hid_open_path("/dev/hidraw1");
  ASSERT_NE(handle, nullptr);
  HidApiDevice device(handle, parse(kUnnumbered64));

  const uint8_t frame[] = {0x00, 0x35, 0x00, 0x04, 0x0A, 0x02, 0x08, 0x01};
  EXPECT_EQ(device.write(frame, sizeof frame), 65);
  Report expected(65, 0);
  std::copy(std::begin(frame), std::end(frame), expected.begin());
  Report whole(65, 0x77);
  whole[0] = 0;
  EXPECT_EQ(device.write(whole.data(), 65), 65);
  const Report tooLong(66, 0);
  EXPECT_EQ(device.write(tooLong.data(), 66), -1) << "hidraw refuses a report longer than the device's";
  const uint8_t numbered[] = {0x02, 0x01};
  EXPECT_EQ(device.write(numbered, 2), 2) << "no report 2 declared: written as it is";
  EXPECT_EQ(SimBus::writtenReports(bus), (std::vector<Report>{expected, whole, Report{0x02, 0x01}}));

  HidApiDevice undeclared(hid_open_path("/dev/hidraw1"));
  EXPECT_EQ(undeclared.write(frame, sizeof frame), int32_t(sizeof frame));
}

// A padded report that goes out cut short is a failed write even where the
// caller's own bytes all went: the device got less than its whole report.
TEST_F(PaddedWriteTest, APaddedReportCutShortIsAShortWrite) {
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  hid_device* handle = hid_open_path("/dev/hidraw1");
  ASSERT_NE(handle, nullptr);
  HidApiDevice device(handle, parse(kUnnumbered64));
  const uint8_t frame[] = {0x00, 0x35, 0x00, 0x04, 0x0A, 0x02, 0x08, 0x01};
  for (size_t keep : {size_t(3), size_t(8), size_t(30), size_t(64)}) {
    SCOPED_TRACE(keep);
    SimBus::shortenWrite(bus, 1, keep);
    const int32_t written = device.write(frame, sizeof frame);
    EXPECT_LT(written, int32_t(sizeof frame)) << "the caller must not take it for a whole report";
    EXPECT_GE(written, 0);
  }
  EXPECT_EQ(device.write(frame, sizeof frame), 65) << "a whole report still answers hid_write's count";
}

// Where hidapi cannot give the descriptor, it is the kernel's copy of the
// device behind the opened node, and only of that device; whatever the files
// hold, nothing else is taken and nothing throws.
TEST(KernelReportDescriptor, IsTheOpenedDevicesOwnAndNothingElse) {
  std::string root = (std::filesystem::temp_directory_path() / "gearbay-hidraw-XXXXXX").string();
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  const auto write = [](const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  };
  const std::string descriptor(kUnnumbered64.begin(), kUnnumbered64.end());
  const std::string amplifier = "DRIVER=hid-generic\nHID_ID=0003:00001ED8:0000004D\nHID_NAME=Brisavel II\n";
  const struct {
    const char* name;
    std::string path;
    std::string uevent;  // "-" for none
    std::string descriptor;
    bool taken;
  } rows[] = {
      {"the amplifier's node", "/dev/hidraw3", amplifier, descriptor, true},
      {"a node of another device", "/dev/hidraw3", "HID_ID=0003:0000046D:0000C52B\n", descriptor, false},
      {"the same vendor, another product", "/dev/hidraw3", "HID_ID=0003:00001ED8:0000004C\n", descriptor, false},
      {"HID_ID cut short", "/dev/hidraw3", "DRIVER=hid-generic\nHID_ID=0003:00001ED8", descriptor, false},
      {"HID_ID with nothing after it", "/dev/hidraw3", "HID_ID=", descriptor, false},
      {"the ids only inside another line", "/dev/hidraw3", "HID_NAME=x HID_ID=0003:00001ED8:0000004D\n",
       descriptor, false},
      {"no uevent", "/dev/hidraw3", "-", descriptor, false},
      {"a descriptor longer than any", "/dev/hidraw3", amplifier, std::string(4097, '\x05'), false},
      {"the longest descriptor", "/dev/hidraw3", amplifier, std::string(4096, '\x05'), true},
      {"not a hidraw node", "1-2:1.0", amplifier, descriptor, false},
      {"a hidraw node without a number", "/dev/hidraw", amplifier, descriptor, false},
      {"a hidraw node and more", "/dev/hidraw3/../hidraw4", amplifier, descriptor, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(std::filesystem::path(root) / "hidraw3");
    const std::filesystem::path device = std::filesystem::path(root) / "hidraw3" / "device";
    if (row.uevent != "-") write(device / "uevent", row.uevent);
    write(device / "report_descriptor", row.descriptor);
    std::vector<uint8_t> read;
    EXPECT_NO_THROW(read = kernelReportDescriptor(root, row.path, 0x1ED8, 0x004D));
    EXPECT_EQ(read, row.taken ? Bytes(row.descriptor.begin(), row.descriptor.end()) : Bytes());
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace DevWatch
