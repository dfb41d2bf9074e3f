// Container ids and device paths derive from where a device sits on the bus.
#include <gtest/gtest.h>

#include "containerid.h"
#include "guidtext.h"
#include "identity.h"

namespace {

using usbkit::containerIdForPortPath;

TEST(ContainerId, FollowsThePortPathOnly) {
  const uint8_t portA[] = {1, 4};
  const uint8_t portB[] = {1, 5};
  const uint8_t deeper[] = {1, 4, 1};
  const usbkit::Guid a = containerIdForPortPath(3, portA, 2);
  EXPECT_EQ(a, containerIdForPortPath(3, portA, 2));  // every interface, every re-enumeration
  EXPECT_NE(a, containerIdForPortPath(3, portB, 2));
  EXPECT_NE(a, containerIdForPortPath(4, portA, 2));  // same ports, another bus
  EXPECT_NE(a, containerIdForPortPath(3, deeper, 3)); // behind a hub on that port
  EXPECT_FALSE(a.isNull());
  EXPECT_TRUE(containerIdForPortPath(3, portA, 0).isNull());  // a root hub has no port
  EXPECT_EQ(usbkit::guidText(a), "{55534250-0003-0002-0104-000000000000}");
}

TEST(DevicePath, ReadsBusPortsAndInterface) {
  usbkit::PortPath path;
  ASSERT_TRUE(usbkit::parseDevicePath("usb:3-1.4.2:5", &path));
  EXPECT_EQ(path.busNumber, 3);
  ASSERT_EQ(path.portCount, 3);
  EXPECT_EQ(path.portNumbers[0], 1);
  EXPECT_EQ(path.portNumbers[2], 2);
  EXPECT_EQ(path.interfaceNumber, 5);
  ASSERT_TRUE(usbkit::parseDevicePath("usb:1-7", &path));
  EXPECT_EQ(path.interfaceNumber, -1);
  for (const char* bad : {"", "usb:", "usb:1", "usb:1-", "usb:1-2.", "usb:1-2:", "usb:1-2:3:4", "usb:256-1",
                          "usb:1-1.2.3.4.5.6.7.8", "dev:1-2", "usb:1-2x", "usb:-1-2"}) {
    EXPECT_FALSE(usbkit::parseDevicePath(bad, &path)) << bad;
  }
}

}  // namespace
