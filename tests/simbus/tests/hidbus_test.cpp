// The HID side of the simulated bus as a framed request/reply protocol needs
// it, seen through the plain hidapi and udev calls.
#include <hidapi/hidapi.h>
#include <libudev.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/runtime/coretime.h"
#include "simbus/simbus.h"

// hidapi 0.14's call, which the simulated bus offers though Debian's header
// does not declare it yet.
extern "C" int hid_get_report_descriptor(hid_device* dev, unsigned char* buf, size_t buf_size);

namespace {

using SimBus::Report;

// Tests that plug more than one device tell them apart by path and interface number only. The ids
// and the serial are fixed, because the enumeration test looks for exactly these values.
SimBus::DeviceSpec amp(const char* path, int interfaceNumber = 0) {
  SimBus::DeviceSpec spec;
  spec.vendorId = 0x1ED8;
  spec.productId = 0x0048;
  spec.serialNumber = L"SN-1";
  spec.path = path;
  spec.containerId = "box";
  spec.interfaceNumber = interfaceNumber;
  return spec;
}

// The bus is global state, so it is emptied on both sides of a test: before, so that nothing left
// behind is seen, and after, so that nothing is passed on.
class HidBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBus::reset();
    hid_init();
  }
  void TearDown() override {
    // Handles are closed while hidapi is still initialised and their devices still exist on the
    // bus. hid_exit and the reset come after that.
    for (hid_device* device : opened_)
      hid_close(device);
    hid_exit();
    SimBus::reset();
  }

  // The failure is reported with EXPECT because an ASSERT cannot be used in a function that
  // returns a value. A null handle is returned to the test but not recorded, so TearDown closes
  // real handles only.
  hid_device* open(const char* path) {
    hid_device* device = hid_open_path(path);
    EXPECT_NE(device, nullptr) << path;
    if (device)
      opened_.push_back(device);
    return device;
  }

  // One report as read, empty when nothing came, {0xEE} on an error.
  static Report read(hid_device* device, int timeoutMs = 0, size_t capacity = 360) {
    // The default capacity is well above the 64 bytes an input report can have, so a read is cut
    // by the bus and not by this buffer.
    Report report(capacity);
    const int count = hid_read_timeout(device, report.data(), report.size(), timeoutMs);
    // The marker is an ordinary one-byte report, so a test must not queue {0xEE} itself or it
    // could not tell data from an error.
    if (count < 0)
      return Report{0xEE};
    report.resize(size_t(count));
    return report;
  }

  // The first byte of the report is the report id and counts in the result: writing {0, 7} gives
  // 2.
  static int write(hid_device* device, const Report& report) {
    return hid_write(device, report.data(), report.size());
  }

  // Handles TearDown still has to close. A test that closes one itself must also take it out of
  // here, or it would be closed twice.
  std::vector<hid_device*> opened_;
};

TEST_F(HidBusTest, EachHandleGetsItsOwnCopyOfWhatArrivesWhileItIsOpen) {
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  SimBus::queueInput(bus, Report{9});  // nobody open: lost, as on hidraw
  hid_device* first = open("/dev/hidraw1");
  SimBus::queueInput(bus, Report{1});
  hid_device* second = open("/dev/hidraw1");
  // The responder sees the report as written, id byte included, so written[1] is the first data
  // byte. Writing {0, 7} is answered with {2, 7}.
  SimBus::setResponder(bus, [](const Report& written) { return std::vector<Report>{Report{2, written[1]}}; });
  ASSERT_EQ(write(second, Report{0, 7}), 2);

  EXPECT_EQ(read(first), Report{1});
  EXPECT_EQ(read(first), (Report{2, 7})) << "an answer reaches every open handle";
  EXPECT_EQ(read(first), Report{});
  EXPECT_EQ(read(second), (Report{2, 7})) << "no input older than the handle";
  EXPECT_EQ(read(second), Report{});

  // The first handle opened is the first element, so erasing begin() removes the one just closed.
  // The other handle must go on receiving.
  hid_close(first);
  opened_.erase(opened_.begin());
  SimBus::queueInput(bus, Report{3});
  EXPECT_EQ(read(second), Report{3});
}

TEST_F(HidBusTest, InputReportsAre64BytesAndAWriteLongerThan65Fails) {
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  int responded = 0;
  // The responder counts calls through a reference to a local, which shows whether a refused write
  // got as far as the device.
  SimBus::setResponder(bus, [&](const Report&) {
    ++responded;
    return std::vector<Report>{};
  });
  hid_device* device = open("/dev/hidraw1");
  SimBus::queueInput(bus, Report(80, 0x5A));
  EXPECT_EQ(read(device, 0, 360), Report(64, 0x5A)) << "a larger buffer still gets one 64-byte report";

  // The limit is 64 data bytes plus the id byte: 65 is accepted and its full length returned, 66
  // is refused as a whole and not cut.
  EXPECT_EQ(write(device, Report(65, 1)), 65);
  EXPECT_EQ(write(device, Report(66, 1)), -1);
  EXPECT_STRNE(hid_error(device), L"Success");
  EXPECT_EQ(SimBus::writtenReports(bus).size(), 1u) << "the refused report reaches no device";
  EXPECT_EQ(responded, 1);
}

// An empty report queued reads as nothing arrived; nothing is copied for it.
TEST_F(HidBusTest, AnEmptyInputReportReadsAsNoBytes) {
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  hid_device* device = open("/dev/hidraw1");
  SimBus::queueInput(bus, Report{});
  SimBus::queueInput(bus, Report{3});
  // The empty report takes its own place in the queue: the first read uses it up, and only the
  // second gets {3}.
  EXPECT_EQ(read(device), Report{});
  EXPECT_EQ(read(device), Report{3});
}

// A hub that repeats reports: each one, answer or queued input, arrives
// twice on every open handle, in order. A device with a fixed output report
// stalls a shorter one, which never reaches it; a full one goes through.
TEST_F(HidBusTest, RepeatedInputAndAFixedSizeOutputReportOnDemand) {
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  int responded = 0;
  SimBus::setResponder(bus, [&](const Report& written) {
    ++responded;
    return std::vector<Report>{Report{0x35, written[1]}};
  });
  hid_device* device = open("/dev/hidraw1");
  // Repeating is switched on before anything arrives and off once the queue is drained, so the
  // counts are clear: two reports give four reads, and the {4} after it gives one.
  SimBus::repeatInput(bus, true);
  SimBus::queueInput(bus, Report{1});
  ASSERT_EQ(write(device, Report{0, 2}), 2);
  EXPECT_EQ(read(device), Report{1});
  EXPECT_EQ(read(device), Report{1});
  EXPECT_EQ(read(device), (Report{0x35, 2}));
  EXPECT_EQ(read(device), (Report{0x35, 2}));
  EXPECT_EQ(read(device), Report{});
  SimBus::repeatInput(bus, false);
  SimBus::queueInput(bus, Report{4});
  EXPECT_EQ(read(device), Report{4});
  EXPECT_EQ(read(device), Report{});

  SimBus::refuseShortWrites(bus, true);
  EXPECT_EQ(write(device, Report{0, 5}), -1);
  EXPECT_EQ(std::wstring(hid_error(device)), L"Write error: Broken pipe");
  // 64 bytes is still one too short, because the fixed size includes the id byte. Only the 65
  // bytes below are a full report.
  EXPECT_EQ(write(device, Report(64, 6)), -1);
  Report full(65, 0);
  full[1] = 7;
  EXPECT_EQ(write(device, full), 65);
  EXPECT_EQ(responded, 2) << "only the full report reached the device";
  EXPECT_EQ(SimBus::writtenReports(bus), (std::vector<Report>{Report{0, 2}, full}));
  SimBus::refuseShortWrites(bus, false);
  EXPECT_EQ(write(device, Report{0, 8}), 2);
}

// A device answers the report descriptor it was given, and none without
// one. The vendor descriptor declares the report sizes (the output report
// without the report id byte hidapi writes first).
TEST_F(HidBusTest, TheReportDescriptorIsTheOneTheDeviceWasGiven) {
  const Report expected{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                        0x95, 64,   0x09, 0x01, 0x81, 0x02, 0x96, 0x2C, 0x01, 0x09, 0x01, 0x91, 0x02, 0xC0};
  // The second size counts the id byte, so 301 is declared as 300 in the descriptor.
  EXPECT_EQ(SimBus::vendorReportDescriptor(64, 301), expected);

  SimBus::DeviceSpec spec = amp("/dev/hidraw1");
  spec.reportDescriptor = expected;
  auto bus = SimBus::plug(spec);
  hid_device* device = open("/dev/hidraw1");
  Report descriptor(4096);
  const int length = hid_get_report_descriptor(device, descriptor.data(), descriptor.size());
  // This has to stop the test on a failure: a length of -1 turned into size_t would ask resize for
  // an enormous buffer.
  ASSERT_GT(length, 0);
  descriptor.resize(size_t(length));
  EXPECT_EQ(descriptor, expected);

  SimBus::plug(amp("/dev/hidraw2"));
  hid_device* other = open("/dev/hidraw2");
  EXPECT_EQ(hid_get_report_descriptor(other, descriptor.data(), descriptor.size()), -1);
  // The first device did have a descriptor, so the error after this comes from its absence from
  // the bus alone.
  SimBus::unplug(bus);
  EXPECT_EQ(hid_get_report_descriptor(device, descriptor.data(), descriptor.size()), -1);
}

TEST_F(HidBusTest, VirtualTimeMovesOnlyWhenAdvancedOrWhenAReadWaits) {
  SimBus::useVirtualClock(5000);
  // The time source belongs to the whole process. The previous one is kept so that it can be put
  // back at the end, or later tests would go on reading the bus's clock.
  const CoreTimeSource previous = coreSetTimeSource(&SimBus::clockMs);
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  SimBus::setResponder(bus, [](const Report&) { return std::vector<Report>{Report{0x35}}; });
  // The write happens at 5000, so its answer is due at 5005. The poll leaves the clock at 5000,
  // the 3 ms read moves it to 5003, and the long read stops at 5005 with the answer.
  SimBus::setReplyLatency(bus, 5);
  hid_device* device = open("/dev/hidraw1");

  ASSERT_EQ(write(device, Report{0, 1}), 2);
  EXPECT_EQ(read(device, 0), Report{}) << "the answer is 5 ms away";
  EXPECT_EQ(read(device, 3), Report{});
  EXPECT_EQ(SimBus::clockMs(), 5003) << "a read that found nothing took its whole time-out";
  EXPECT_EQ(read(device, 1000), Report{0x35});
  EXPECT_EQ(SimBus::clockMs(), 5005) << "a read takes time only up to the report it gets";
  EXPECT_EQ(currentTimeMs(), 5005) << "the code under test sees the bus's time";

  // Queued at 5005 with a delay of 40, the report is due at 5045. Advancing by 39 stops at 5044,
  // one millisecond short.
  SimBus::queueInput(bus, Report{4}, 40);
  SimBus::advanceClock(39);
  EXPECT_EQ(read(device, 0), Report{});
  SimBus::advanceClock(1);
  EXPECT_EQ(read(device, 0), Report{4});
  EXPECT_EQ(currentTimeMs(), 5045);

  EXPECT_EQ(read(device, 60000), Report{}) << "a long time-out passes at once";
  EXPECT_EQ(SimBus::clockMs(), 65045);
  coreSetTimeSource(previous);
}

TEST_F(HidBusTest, InRealTimeALateAnswerArrivesAfterItsLatency) {
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  SimBus::setResponder(bus, [](const Report&) { return std::vector<Report>{Report{0x35}}; });
  SimBus::setReplyLatency(bus, 30);
  hid_device* device = open("/dev/hidraw1");
  const int64_t before = SimBus::clockMs();
  ASSERT_EQ(write(device, Report{0, 1}), 2);
  EXPECT_EQ(read(device, 0), Report{});
  EXPECT_EQ(read(device, 2000), Report{0x35});
  // Only the lower bound is checked, since a busy machine may deliver later than 30 ms but never
  // should earlier.
  EXPECT_GE(SimBus::clockMs() - before, 30);
}

TEST_F(HidBusTest, AReaderBlockedWithoutTimeOutWakesForReportsAndUnplugsFromOtherThreads) {
  SimBus::useVirtualClock(0);
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  hid_device* device = open("/dev/hidraw1");
  Report first;
  Report second;
  // A time-out of -1 blocks without limit, so the first read can end only with the report and the
  // second only with the unplug.
  std::thread reader([&] {
    first = read(device, -1);
    second = read(device, -1);
  });
  SimBus::queueInput(bus, Report{7}, 50);
  // Unplugging before the report is due could end the first read with an error, so the main thread
  // waits for the clock to reach 50.
  while (SimBus::clockMs() < 50)
    std::this_thread::yield();  // the reader takes virtual time up to the report
  SimBus::unplug(bus);
  // The two results are plain variables written by the reader, so they may be compared only after
  // the join.
  reader.join();
  EXPECT_EQ(first, Report{7});
  EXPECT_EQ(second, Report{0xEE});
}

TEST_F(HidBusTest, OneShotFaultsHitTheNthCallOnly) {
  auto bus = SimBus::plug(amp("/dev/hidraw1"));
  std::vector<Report> seen;
  SimBus::setResponder(bus, [&](const Report& written) {
    seen.push_back(written);
    return std::vector<Report>{};
  });
  hid_device* device = open("/dev/hidraw1");

  // Calls are counted from 1, starting at the moment the fault is set: the first read is normal,
  // the second fails, the third is normal again.
  SimBus::failRead(bus, 2);
  EXPECT_EQ(read(device), Report{});
  EXPECT_EQ(read(device), Report{0xEE});
  EXPECT_EQ(read(device), Report{}) << "the fault is used up";

  // Both faults count the same writes. The first write fails, the second is the one shortened to 3
  // bytes, and the third goes through with all 5.
  SimBus::failWrite(bus);
  SimBus::shortenWrite(bus, 2, 3);
  EXPECT_EQ(write(device, Report{0, 1, 2, 3, 4}), -1);
  EXPECT_EQ(write(device, Report{0, 1, 2, 3, 4}), 3);
  EXPECT_EQ(write(device, Report{0, 1, 2, 3, 4}), 5);
  const std::vector<Report> expected{Report{0, 1, 2}, Report{0, 1, 2, 3, 4}};
  EXPECT_EQ(SimBus::writtenReports(bus), expected) << "a failed write sends nothing, a short one its first bytes";
  EXPECT_EQ(seen, expected);

  // The first write from here leaves reads working, the second makes them fail until failReads
  // turns it off. Two reports were seen before, so these two make four.
  SimBus::failReadsFromWrite(bus, 2);
  SimBus::queueInput(bus, Report{1});
  ASSERT_EQ(write(device, Report{0, 9}), 2);
  EXPECT_EQ(read(device), Report{1});
  ASSERT_EQ(write(device, Report{0, 9}), 2);
  EXPECT_EQ(seen.size(), 4u) << "the write that starts the failing reads reaches the device";
  EXPECT_EQ(read(device), Report{0xEE});
  EXPECT_EQ(read(device), Report{0xEE}) << "and every read after it fails";
  SimBus::failReads(bus, false);
  EXPECT_EQ(read(device), Report{});
}

TEST_F(HidBusTest, TwoInterfacesOfOneDeviceShareItsSerialAndLeaveTogether) {
  auto second = amp("/dev/hidraw3", 1);
  second.serialNumber = L"ignored";
  auto handles = SimBus::plugComposite({amp("/dev/hidraw2"), second}, SimBus::Notify::no);
  ASSERT_EQ(handles.size(), 2u);

  hid_device_info* list = hid_enumerate(0x1ED8, 0x0048);
  std::vector<std::pair<std::wstring, int>> seen;
  for (hid_device_info* info = list; info; info = info->next)
    seen.emplace_back(info->serial_number, info->interface_number);
  // The strings belong to the list, so they are copied into seen before it is freed.
  hid_free_enumeration(list);
  EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, int>>{{L"SN-1", 0}, {L"SN-1", 1}}));

  // The monitor starts after the devices were plugged, so the only events it can hold are those of
  // the removal.
  udev* context = udev_new();
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  udev_monitor_enable_receiving(monitor);
  hid_device* a = open("/dev/hidraw2");
  hid_device* b = open("/dev/hidraw3");
  // One handle is enough to remove the whole device: unplugging the second interface also takes
  // the first, which the events and both reads confirm.
  SimBus::unplug(handles[1]);

  std::vector<std::string> events;
  // With nothing left to receive the call gives null, which ends the loop. Each event is released
  // after its strings have been copied.
  while (udev_device* event = udev_monitor_receive_device(monitor)) {
    const char* node = udev_device_get_devnode(event);
    events.push_back(std::string(udev_device_get_action(event)) + " " + udev_device_get_subsystem(event) + " " +
                     (node ? node : ""));
    udev_device_unref(event);
  }
  udev_monitor_unref(monitor);
  udev_unref(context);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "remove hidraw /dev/hidraw2");
  EXPECT_EQ(events[1], "remove hidraw /dev/hidraw3");
  // Only the beginning is compared, since the device number at the end of the node is not fixed by
  // this test.
  EXPECT_EQ(events[2].rfind("remove usb /dev/bus/usb/001/", 0), 0u) << events[2];

  EXPECT_EQ(read(a), Report{0xEE});
  EXPECT_EQ(read(b), Report{0xEE});
  EXPECT_EQ(hid_enumerate(0x1ED8, 0x0048), nullptr);
}

}  // namespace
