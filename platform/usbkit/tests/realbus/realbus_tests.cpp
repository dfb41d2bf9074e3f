// The kit on the real libusb of this machine, which has no USB bus: it finds
// nothing, and says so instead of failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usbkit/usbkit.h"

namespace {

// The sink is a plain function and is registered with a null context, so the lines it collects
// need a place it can reach without one.
std::vector<std::string>& traces() {
  static std::vector<std::string> lines;
  return lines;
}

void collect(void*, int, const char* function, const char* message) {
  traces().push_back(std::string(function) + ": " + message);
}

TEST(RealBus, EnumeratesNothingAndSaysSo) {
  usbkit::UsbKitInterface& kit = *UsbKitGet();
  kit.setTraceSink(&collect, nullptr);
  const std::string text = "GUID={69EE78BD-5751-4BB4-B00C-ECE34E011DF8}\n";
  usbkit::DeviceFilter filter;
  ASSERT_EQ(kit.parseFilter(text.data(), text.size(), &filter), usbkit::kOk);
  usbkit::UsbDeviceListInterface* list = nullptr;
  ASSERT_EQ(kit.enumerate(filter, &list), usbkit::kOk);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 0u);
  usbkit::UsbInstanceId identity;
  // With a count of 0, even the first index is out of range.
  EXPECT_EQ(list->instanceId(0, &identity), usbkit::kInvalidIndex);
  list->release();
  ASSERT_FALSE(traces().empty());
  EXPECT_NE(traces().back().find("usbkit::EnumerateUsbDevices"), std::string::npos) << traces().back();

  usbkit::UsbDeviceInterface* device = nullptr;
  // The path is well formed (bus 1, port 1, interface 0), so the error is about the absent device
  // and not about the text.
  EXPECT_EQ(kit.openDevice("usb:1-1:0", &device), usbkit::kDeviceGone);
  EXPECT_EQ(device, nullptr);
  kit.setTraceSink(nullptr, nullptr);
}

}  // namespace
