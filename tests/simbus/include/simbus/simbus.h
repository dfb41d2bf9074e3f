// The simulated USB bus of the tests: devices that a test plugs and unplugs,
// seen through a fake hidapi (libhidapi-hidraw.so.0) and a fake udev monitor
// (libudev.so.1) that stand first on the library path of the test programs,
// so the code above them runs unchanged.
//
// Every call is thread-safe; reads waiting in hid_read_timeout wake when a
// test queues input or unplugs the device.
//
// Like hidraw, every open handle gets its own copy of each input report that
// arrives while it is open; a report that arrived before the handle opened is
// never seen through it.
#pragma once

#include <cstddef>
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
  // Report sizes of the device: an input report is cut to inputReportSize,
  // and a write longer than outputReportSize (report id byte included) fails.
  size_t inputReportSize = 64;
  size_t outputReportSize = 65;
  // What hid_get_report_descriptor answers (hidapi 0.14 on); empty: the call
  // fails, as it does on a library that cannot read the descriptor.
  std::vector<uint8_t> reportDescriptor;
};

// A vendor collection of bytes with one input and one output report of these
// sizes as hidapi reads and writes them (the output one with its report id
// byte), no report ids.
std::vector<uint8_t> vendorReportDescriptor(size_t inputReportSize, size_t outputReportSize);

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
// One USB device with several HID interfaces (one description each, in interface
// order): every interface reports the serial number and container of the
// first, the bus raises one USB event around their hidraw events, and
// unplugging any of them unplugs them all.
std::vector<DeviceHandle> plugComposite(const std::vector<DeviceSpec>& interfaces, Notify notify = Notify::yes);
// Open handles of the device stay valid; their reads and writes fail.
void unplug(DeviceHandle device, Notify notify = Notify::yes);

// Queues one udev event to every enabled monitor whose filter accepts it.
// devtype may be null (hidraw nodes have none).
void raiseChange(const char* action, const char* subsystem = "usb", const char* devtype = "usb_device");

void setResponder(DeviceHandle device, WriteResponder responder);
// The report arrives delayMs after now on the bus clock.
void queueInput(DeviceHandle device, Report report, int64_t delayMs = 0);
// The responder's reports arrive this long after the write that caused them.
void setReplyLatency(DeviceHandle device, int64_t milliseconds);
std::vector<Report> writtenReports(DeviceHandle device);

// The bus clock in milliseconds, which schedules input reports and times the
// reads. It is the monotonic clock until a test switches to virtual time,
// where it moves only when the test advances it or a read waits: a read that
// would wait takes virtual time up to its next report or to its time-out at
// once. clockMs fits coreSetTimeSource, so the code under test and the bus
// share one time.
int64_t clockMs();
void useVirtualClock(int64_t startMs = 1000000);
void useRealClock();
void advanceClock(int64_t milliseconds);  // virtual time only

// Faults.
void failReads(DeviceHandle device, bool fail);
void failWrites(DeviceHandle device, bool fail);
void failOpen(DeviceHandle device, bool fail);
// One-shot faults counted in hid_read_timeout / hid_write calls on the device
// (any handle) from now: nth = 1 is the next call. A failed read or write
// answers -1; a shortened write sends only its first keep bytes (the
// responder sees them) and answers keep.
void failRead(DeviceHandle device, int nth = 1);
void failWrite(DeviceHandle device, int nth = 1);
void shortenWrite(DeviceHandle device, int nth, size_t keep);
// Every read fails from the nth hid_write call on (that write still reaches
// the device), whichever thread reads, until failReads(device, false).
void failReadsFromWrite(DeviceHandle device, int nth);
void dropDeviceInfo(DeviceHandle device, bool drop);  // hid_get_device_info answers null
// Every input report reaches each open handle twice, as from a device or hub
// that repeats its reports.
void repeatInput(DeviceHandle device, bool repeat);
// A device whose output report has a fixed size: a write shorter than
// outputReportSize fails (the device stalls it) and reaches nothing.
void refuseShortWrites(DeviceHandle device, bool refuse);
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
