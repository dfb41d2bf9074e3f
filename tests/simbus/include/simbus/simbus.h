// The simulated USB bus of the tests: devices that a test plugs and unplugs,
// seen through a fake hidapi (libhidapi-hidraw.so.0) and a fake udev monitor
// (libudev.so.1) that stand first on the library path of the test programs,
// so the code above them runs unchanged.
//
// Every call is thread-safe; reads waiting in hid_read_timeout wake when a
// test queues input or unplugs the device.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace SimBus {

struct DeviceSpec {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::optional<std::wstring> serialNumber;  // nullopt: the device reports none
  std::string path;
  std::string containerId;  // shared by every view of one physical device
  std::wstring manufacturer;
  std::wstring product;
  uint16_t releaseNumber = 0x0100;
  int interfaceNumber = 0;
};

using DeviceHandle = int;
using Report = std::vector<uint8_t>;
// Answers a written report (report id byte first) with the input reports the
// device sends back.
using WriteResponder = std::function<std::vector<Report>(const Report& written)>;

// Whether plugging and unplugging raise the udev events a real bus raises
// (the USB device, then its hidraw node; removals the other way round), each
// with its device node as udev gives it.
enum class Notify { no, yes };

// Forgets every device, fault, hook and queued event; open handles stay
// valid but behave as unplugged.
void reset();

DeviceHandle plug(const DeviceSpec& spec, Notify notify = Notify::yes);
// Open handles of the device stay valid; their reads and writes fail.
void unplug(DeviceHandle device, Notify notify = Notify::yes);

// Queues one udev event to every enabled monitor whose filter accepts it.
// devtype may be null (hidraw nodes have none).
void raiseChange(const char* action, const char* subsystem = "usb", const char* devtype = "usb_device");

void setResponder(DeviceHandle device, WriteResponder responder);
void queueInput(DeviceHandle device, Report report);
std::vector<Report> writtenReports(DeviceHandle device);

// Faults.
void failReads(DeviceHandle device, bool fail);
void failWrites(DeviceHandle device, bool fail);
void failOpen(DeviceHandle device, bool fail);
void dropDeviceInfo(DeviceHandle device, bool drop);  // hid_get_device_info answers null
void failEnumerations(int count);                     // the next count hid_enumerate calls fail
// Runs at the end of every hid_enumerate, after the list is built and before it
// is returned, so a test can unplug a device between enumerate and open.
void setEnumerateHook(std::function<void()> hook);

// Observations.
int enumerationCount();      // hid_enumerate calls since reset
int openHandleCount();       // handles opened and not yet closed
bool hidInitialised();       // between hid_init and hid_exit
int hidInitCalls();          // hid_init calls since reset
int lastReadTimeout(DeviceHandle device);  // -2 before any read

}  // namespace SimBus
