/*
 * Runs a UsbChangeMonitor against the simulated bus in SimBus and checks both what service()
 * reports and when the descriptor polls readable. Tests plug whole devices or raise single events
 * by their udev fields, then call service(). The handler runs inside that call, so its counts can
 * be compared as soon as it returns. SetUp() resets the bus, which is shared state, so devices
 * from one test do not reach the next.
 */
#include "devwatch/notification/usbchangemonitor.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simbus/simbus.h"

namespace DevWatch {
namespace {

bool readable(int descriptor) {
  pollfd entry{descriptor, POLLIN, 0};
  // The zero timeout makes poll() answer for this moment instead of waiting. The revents test
  // keeps an error or hang-up, which also makes poll() return 1, from passing as readable.
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
}

class UsbChangeMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override { SimBus::reset(); }

  SimBus::DeviceSpec device() {
    SimBus::DeviceSpec spec;
    spec.vendorId = 0x1234;
    spec.productId = 0x0101;
    spec.path = "/dev/hidraw1";
    return spec;
  }

  UsbChangeMonitor monitor;
  int changes = 0;
  std::vector<std::string> heard;  // "add <node>" or "remove <node>"
  // Both totals run on across service() calls, so a test sees plugging and unplugging in one
  // sequence.
  std::function<void(const UsbChange&)> count = [this](const UsbChange& change) {
    ++changes;
    heard.push_back((change.removal ? "remove " : "add ") + change.deviceNode);
  };
};

TEST_F(UsbChangeMonitorTest, ArrivalsAndRemovalsMakeTheDescriptorReadableUntilServiced) {
  ASSERT_GE(monitor.descriptor(), 0);
  ASSERT_TRUE(monitor.start());
  EXPECT_FALSE(readable(monitor.descriptor()));

  auto plugged = SimBus::plug(device());  // the USB device and its hidraw node
  EXPECT_TRUE(readable(monitor.descriptor()));
  EXPECT_EQ(monitor.service(count), 2);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(readable(monitor.descriptor()));

  SimBus::unplug(plugged);
  EXPECT_EQ(monitor.service(count), 2);
  EXPECT_EQ(monitor.service(count), 0);
  // A removal names the node that went, which for a hidraw node is the HID
  // interface's hidapi path.
  ASSERT_EQ(heard.size(), 4u);
  // heard[0] is the USB device's arrival; its hidraw node follows it, and on unplugging the node
  // goes first.
  EXPECT_EQ(heard[1], "add /dev/hidraw1");
  EXPECT_EQ(heard[2], "remove /dev/hidraw1");
  // rfind() with position 0 can match only at the start, so this is a prefix check that leaves the
  // bus and device numbers open.
  EXPECT_EQ(heard[3].rfind("remove /dev/bus/usb/", 0), 0u) << heard[3];
}

TEST_F(UsbChangeMonitorTest, OnlyArrivalsAndRemovalsOfUsbDevicesAndHidrawNodesCount) {
  ASSERT_TRUE(monitor.start());
  struct Case {
    const char* action;
    const char* subsystem;
    const char* devtype;
    int counted;
  } cases[] = {
      {"add", "usb", "usb_device", 1},   {"remove", "usb", "usb_device", 1}, {"add", "hidraw", nullptr, 1},
      {"remove", "hidraw", nullptr, 1},  {"bind", "usb", "usb_device", 0},   {"change", "usb", "usb_device", 0},
      {"add", "usb", "usb_interface", 0}, {"add", "input", nullptr, 0},      {"add", "sound", nullptr, 0},
  };
  // "bind" and "change" match the filters set in start() and are dropped by service() for their
  // action; the interface, input and sound events match no filter.
  for (const auto& c : cases) {
    SimBus::raiseChange(c.action, c.subsystem, c.devtype);
    EXPECT_EQ(monitor.service(count), c.counted) << c.action << " " << c.subsystem;
    EXPECT_FALSE(readable(monitor.descriptor())) << "every event is read, counted or not";
  }
}

TEST_F(UsbChangeMonitorTest, AStoppedMonitorHearsNothingAndKeepsItsDescriptor) {
  const int descriptor = monitor.descriptor();
  SimBus::raiseChange("add");
  EXPECT_EQ(monitor.service(count), 0) << "not watching yet";

  ASSERT_TRUE(monitor.start());
  SimBus::raiseChange("add");
  monitor.stop();
  EXPECT_FALSE(monitor.watching());
  EXPECT_FALSE(readable(descriptor)) << "a stopped monitor's waiting events are gone";
  SimBus::raiseChange("add");
  EXPECT_EQ(monitor.service(count), 0);

  ASSERT_TRUE(monitor.start());
  EXPECT_EQ(monitor.descriptor(), descriptor);
  SimBus::raiseChange("remove");
  EXPECT_EQ(monitor.service(count), 1);
}

TEST_F(UsbChangeMonitorTest, AChangeHandlerMayStopTheMonitor) {
  ASSERT_TRUE(monitor.start());
  SimBus::plug(device());
  // Plugging queued two events, but stopping in the first call ends the loop, so the count is 1.
  EXPECT_EQ(monitor.service([this](const UsbChange&) { monitor.stop(); }), 1);
  EXPECT_FALSE(monitor.watching());
}

}  // namespace
}  // namespace DevWatch
