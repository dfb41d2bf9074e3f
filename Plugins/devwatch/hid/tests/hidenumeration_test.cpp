/*
 * Checks enumerateHidDevices on a simulated bus: which devices it lists, in what order and with
 * what texts, and that an empty bus and a failed query give different answers.
 */
#include "devwatch/hid/hidenumeration.h"

#include "devwatch/hid/tests/hidtesting.h"

namespace DevWatch {
namespace {

using EnumerationTest = Testing::SimulatedBusTest;

TEST_F(EnumerationTest, ListsTheDevicesOfThePairInBusOrderWithUtf8Serials) {
  SimBus::plug(amp("/dev/hidraw1", L"Žlutý 🎸"));
  SimBus::plug(amp("/dev/hidraw2", nullptr));
  SimBus::plug(amp("/dev/hidraw3", L"S3", 0x0202));      // another product
  auto second = amp("/dev/hidraw4", L"S4");
  second.interfaceNumber = 1;                            // a second HID interface: its own record
  SimBus::plug(second);

  auto records = enumerateHidDevices(0x1234, 0x0101);
  ASSERT_TRUE(records);
  // Whole records are compared, so order, ids, serial bytes and paths must all agree. The missing
  // serial number comes out as an empty string, and the device with product 0x0202 is left out.
  std::vector<HidDeviceRecord> expected = {
      {0x1234, 0x0101, "\xC5\xBDlut\xC3\xBD \xF0\x9F\x8E\xB8", "/dev/hidraw1"},
      {0x1234, 0x0101, "", "/dev/hidraw2"},
      {0x1234, 0x0101, "S4", "/dev/hidraw4"},
  };
  EXPECT_EQ(*records, expected);
}

TEST_F(EnumerationTest, NothingFoundIsAnEmptyListButAFailureIsNoList) {
  auto none = enumerateHidDevices(0x1234, 0x0101);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  SimBus::plug(amp("/dev/hidraw1"));
  // Just one enumeration fails: the first call below gives no list, and the next finds the device
  // again.
  SimBus::failEnumerations(1);
  EXPECT_FALSE(enumerateHidDevices(0x1234, 0x0101));
  EXPECT_EQ(enumerateHidDevices(0x1234, 0x0101)->size(), 1u);
}

}  // namespace
}  // namespace DevWatch
