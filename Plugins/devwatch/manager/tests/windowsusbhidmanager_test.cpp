/*
 * Drives the HID manager against a simulated bus and a hand-moved clock. A plug, unplug or raised
 * change leaves notices in the bus; service() hands them to the manager, which tells removals at
 * once and posts a delayed rescan. Moving virtualNow and dispatching delivers that rescan, and its
 * findings reach RecordingObserver objects that write to one log. The expected counts and times
 * follow from rescans 10 ms apart, three retries after a notice, and one second between rescans
 * once failing enumerations have used up the retries.
 */
#include "devwatch/manager/windowsusbhidmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/object/objectinterfaces.h"
#include "qel/system.h"
#include "simbus/simbus.h"

namespace DevWatch {
namespace {

constexpr uint16_t kVendor = 0x1234;
constexpr uint16_t kAmp = 0x0101;
constexpr uint16_t kPedal = 0x0202;

// Makes text such as "added 1234:0101 'S1'". The copy matters, since the id and its serial number
// live only as long as the manager's call.
std::string describe(const HidDeviceId* id, const char* what) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %04X:%04X '%s'", what, id->vendorId, id->productId, id->serialNumber);
  return text;
}

// Records what it is told; may act from inside a call.
class RecordingObserver : public UsbHidObserverInterface {
 public:
  // The log is held by reference, so several observers can write to one list and a test can check
  // the order in which they were called. The name goes in front as it is, so it needs its own
  // trailing space.
  explicit RecordingObserver(std::vector<std::string>& log, std::string name = "") : log_(log), name_(std::move(name)) {}
  void deviceAdded(const HidDeviceId* id) override {
    // Logged before the hook runs, so this line stays ahead of whatever the hook sets off.
    log_.push_back(name_ + describe(id, "added"));
    if (onAdded)
      onAdded(id);
  }
  void deviceRemoved(const HidDeviceId* id) override {
    log_.push_back(name_ + describe(id, "removed"));
    if (onRemoved)
      onRemoved(id);
  }

  std::function<void(const HidDeviceId*)> onAdded;
  std::function<void(const HidDeviceId*)> onRemoved;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// Not set back between tests: it moves only forward, and the tests count in steps from wherever it
// stands.
int64_t virtualNow = 0;
int64_t readVirtualClock(void*) { return virtualNow; }

class HidManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBus::reset();
    // In place before the manager exists, so that each delay it posts is measured on the virtual
    // clock.
    QELSetTickFunction(readVirtualClock, nullptr);
    manager.emplace();
    // This is the first init, so a test that calls init itself takes the count to 2.
    ASSERT_EQ(manager->init(), kHidOk);
  }
  void TearDown() override {
    // The manager goes first: observers local to a test body are already destroyed, yet it may
    // still hold their addresses. Its destructor drops its posted rescans, so the dispatch that
    // follows cannot lead to them.
    manager.reset();
    QELGetSignalHandler()->dispatch();
    QELSetTickFunction(nullptr, nullptr);
  }

  // Services the change watch the way the main loop does, then lets time
  // pass in 1 ms steps, delivering what falls due.
  void run(int64_t milliseconds) {
    // Once, before time moves, so the rescan for a waiting notice falls due 10 ms from here, on
    // the tenth step.
    manager->service();
    for (int64_t step = 0; step < milliseconds; ++step) {
      ++virtualNow;
      QELGetSignalHandler()->dispatch();
    }
  }

  static SimBus::DeviceSpec device(uint16_t productId, const char* path, const wchar_t* serial = L"S1") {
    SimBus::DeviceSpec spec;
    spec.vendorId = kVendor;
    spec.productId = productId;
    spec.path = path;
    // With a null serial the field keeps its default, and the log then shows ''.
    if (serial)
      spec.serialNumber = serial;
    return spec;
  }

  // The filter points into pairs, which may be a temporary; that is enough because addObserver
  // copies the pairs before it returns.
  int32_t add(UsbHidObserverInterface& who, const std::vector<HidIdPair>& pairs) {
    return manager->addObserver(&who, HidDeviceFilter{pairs.data(), static_cast<int32_t>(pairs.size())});
  }

  // Like the library's own, never on the heap: its count is pinned.
  std::optional<WindowsUsbHidManager> manager;
  std::vector<std::string> log;
  RecordingObserver observer{log};
};

TEST_F(HidManagerTest, CountsInitAndExitAndRefusesWorkWhenNotInitialised) {
  // SetUp made the count 1 and this makes it 2, so the first exit below leaves hidapi running, the
  // second ends it and the third is refused.
  EXPECT_EQ(manager->init(), kHidOk);
  EXPECT_EQ(SimBus::hidInitCalls(), 1) << "only the first init starts hidapi";
  EXPECT_EQ(manager->exit(), kHidOk);
  EXPECT_TRUE(SimBus::hidInitialised());
  EXPECT_EQ(manager->exit(), kHidOk);
  EXPECT_FALSE(SimBus::hidInitialised());
  EXPECT_EQ(manager->exit(), kHidNotInitialized);

  UsbHidDeviceInterface* opened = nullptr;
  HidDeviceId id{kVendor, kAmp, "S1"};
  std::vector<HidIdPair> pairs{{kVendor, kAmp}};
  EXPECT_EQ(add(observer, pairs), kHidNotInitialized);
  EXPECT_EQ(manager->removeObserver(&observer), kHidNotInitialized);
  EXPECT_EQ(manager->openDevice(&opened, &id), kHidNotInitialized);
  // A null device also gets kHidNotInitialized, which shows that the count is checked before the
  // arguments.
  EXPECT_EQ(manager->closeDevice(nullptr), kHidNotInitialized);
  manager->init();
}

TEST_F(HidManagerTest, ChecksItsArguments) {
  std::vector<HidIdPair> pairs{{kVendor, kAmp}};
  EXPECT_EQ(manager->addObserver(nullptr, HidDeviceFilter{pairs.data(), 1}), kHidMissingArgument);
  // A null pair list is refused only together with a count above zero.
  EXPECT_EQ(manager->addObserver(&observer, HidDeviceFilter{nullptr, 1}), kHidMissingArgument);
  EXPECT_EQ(manager->removeObserver(nullptr), kHidMissingArgument);
  EXPECT_EQ(manager->removeObserver(&observer), kHidObserverNotRegistered);
  EXPECT_EQ(add(observer, pairs), kHidOk);
  RecordingObserver other{log};
  EXPECT_EQ(manager->removeObserver(&other), kHidObserverNotRegistered);
  EXPECT_EQ(manager->closeDevice(nullptr), kHidMissingArgument);
  UsbHidDeviceInterface* opened = nullptr;
  EXPECT_EQ(manager->openDevice(&opened, nullptr), kHidMissingArgument);
}

TEST_F(HidManagerTest, TellsANewObserverOfMatchingDevicesBeforeAddObserverReturns) {
  // Plugged without a notice, so only the rescan inside addObserver can find these devices.
  SimBus::plug(device(kAmp, "/dev/hidraw1", L"A"), SimBus::Notify::no);
  SimBus::plug(device(kAmp, "/dev/hidraw2", nullptr), SimBus::Notify::no);
  SimBus::plug(device(kPedal, "/dev/hidraw3"), SimBus::Notify::no);
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  // The pedal is absent because only pairs named in a filter are enumerated.
  EXPECT_EQ(log, (std::vector<std::string>{"added 1234:0101 'A'", "added 1234:0101 ''"}));
  EXPECT_TRUE(manager->isWatching());

  // The devices are known now: a later observer of the same pair hears nothing of them.
  log.clear();
  RecordingObserver late{log, "late "};
  ASSERT_EQ(add(late, {{kVendor, kAmp}}), kHidOk);
  EXPECT_TRUE(log.empty());
}

TEST_F(HidManagerTest, AChangeNoticeLeadsToARescanThatReportsArrivalsAndRemovals) {
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  auto amp = SimBus::plug(device(kAmp, "/dev/hidraw1"));
  run(9);
  EXPECT_TRUE(log.empty()) << "the rescan comes 10 ms after the notice";
  run(1);
  EXPECT_EQ(log, std::vector<std::string>{"added 1234:0101 'S1'"});

  log.clear();
  SimBus::unplug(amp);
  run(100);
  // The notice itself tells the removal and drops the device from the known list, so the rescans
  // that follow find no difference and do not tell it again.
  EXPECT_EQ(log, std::vector<std::string>{"removed 1234:0101 'S1'"});
}

TEST_F(HidManagerTest, ANoticeWithoutAChangeEnumeratesFourTimesTenMillisecondsApart) {
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  // Taken after addObserver, whose own rescan has already enumerated once.
  int before = SimBus::enumerationCount();
  SimBus::raiseChange("add", "usb", "usb_device");  // some USB device that is no watched HID device
  std::vector<int> counts;
  manager->service();
  for (int step = 0; step < 5; ++step) {
    run(10);
    counts.push_back(SimBus::enumerationCount() - before);
  }
  // The notice allows three retries: the rescans at 10, 20, 30 and 40 ms run with 3, 2, 1 and 0
  // left, and the last one posts no more.
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 4}));
  EXPECT_TRUE(log.empty());
}

TEST_F(HidManagerTest, RetriesStopAtTheFirstRescanThatShowsTheLateDevice) {
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  int before = SimBus::enumerationCount();
  SimBus::raiseChange("add", "usb", "usb_device");  // the hidraw node comes later
  run(20);
  SimBus::plug(device(kAmp, "/dev/hidraw1"), SimBus::Notify::no);
  run(100);
  EXPECT_EQ(log, std::vector<std::string>{"added 1234:0101 'S1'"});
  // The rescans at 10 and 20 ms see nothing and the one at 30 ms finds the device. A rescan that
  // finds a change posts no retry, so the fourth never runs.
  EXPECT_EQ(SimBus::enumerationCount() - before, 3);
}

TEST_F(HidManagerTest, TheNoticesOfOnePlugShareOneRescan) {
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  int before = SimBus::enumerationCount();
  SimBus::plug(device(kAmp, "/dev/hidraw1"));  // the USB device's notice and the hidraw node's
  // Both notices are handled, but the second finds a rescan already posted and can only raise its
  // retries.
  EXPECT_EQ(manager->service(), 2);
  run(100);
  EXPECT_EQ(log, std::vector<std::string>{"added 1234:0101 'S1'"});
  EXPECT_EQ(SimBus::enumerationCount() - before, 1) << "the rescan that found the device ends the chain";
}

TEST_F(HidManagerTest, ANoticeWhileARescanIsPendingOnlyExtendsItsRetries) {
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  int before = SimBus::enumerationCount();
  SimBus::raiseChange("add", "usb", "usb_device");
  run(25);  // rescans at 10 and 20 ms, the next one is due at 30
  // The waiting rescan has 1 retry left. This notice raises that to max(1, 3) = 3 and leaves its
  // due time alone.
  SimBus::raiseChange("add", "usb", "usb_device");
  run(200);
  // 10, 20, then the three retries of the second notice from 30 on: 30, 40, 50, 60.
  EXPECT_EQ(SimBus::enumerationCount() - before, 6);
}

TEST_F(HidManagerTest, NoticesWhileEnumerationFailsKeepOneRescanGoing) {
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  // More failures than the test can use up, so no enumeration here succeeds.
  SimBus::failEnumerations(1 << 30);
  int before = SimBus::enumerationCount();
  for (int notice = 0; notice < 41; ++notice)
    SimBus::raiseChange("add", "usb", "usb_device");
  // The first notice posts the rescan and the other 40 merge into it; 41 separate chains would
  // multiply the count below.
  EXPECT_EQ(manager->service(), 41);
  run(10000);
  // Four rescans 10 ms apart, then one a second: 1040 ms ... 9040 ms.
  EXPECT_EQ(SimBus::enumerationCount() - before, 4 + 9);

  // A notice in the slow phase adds its retries to the one pending rescan.
  SimBus::raiseChange("add", "usb", "usb_device");
  before = SimBus::enumerationCount();
  run(1000);
  // The pending rescan stays due at 10040 ms but now has three retries, so it runs at 10040,
  // 10050, 10060 and 10070. The next is a second later, at 11070, past the 11000 where this run
  // ends.
  EXPECT_EQ(SimBus::enumerationCount() - before, 4);
}

TEST_F(HidManagerTest, AQuickUnplugAndReplugAtTheSamePathIsToldAsRemovalAndArrival) {
  auto amp = SimBus::plug(device(kAmp, "/dev/hidraw1"), SimBus::Notify::no);
  UsbHidDeviceInterface* opened = nullptr;
  // Each arrival overwrites opened, which is why the first pointer is saved below.
  observer.onAdded = [&](const HidDeviceId* id) { EXPECT_EQ(manager->openDevice(&opened, id), kHidOk); };
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  ASSERT_NE(opened, nullptr);
  UsbHidDeviceInterface* first = opened;

  // Both changes wait in the monitor before the loop services it, and the
  // device is back at the same path with the same serial number.
  SimBus::unplug(amp);
  // A rescan alone would find the device just as it was known and tell nothing. The removal notice
  // must drop it from the known list first, so that the rescan sees it as new.
  SimBus::plug(device(kAmp, "/dev/hidraw1"));
  manager->service();
  EXPECT_EQ(log, (std::vector<std::string>{"added 1234:0101 'S1'", "removed 1234:0101 'S1'"}))
      << "the removal is told before the rescan";
  run(100);
  EXPECT_EQ(log, (std::vector<std::string>{"added 1234:0101 'S1'", "removed 1234:0101 'S1'",
                                           "added 1234:0101 'S1'"}));
  uint8_t buffer[64];
  EXPECT_EQ(first->read(buffer, sizeof buffer, 0), -1) << "the old handle is dead";
  EXPECT_EQ(manager->closeDevice(first), kHidOk);
  // The first device was still held when the second was opened, so the pointers differ. If they
  // are equal, nothing was reopened and opened has just been closed, so it must not be used again.
  if (opened != first) {
    // Zero means that no report was waiting, whereas the dead handle gave -1.
    EXPECT_EQ(opened->read(buffer, sizeof buffer, 0), 0) << "the reopened one answers";
    EXPECT_EQ(manager->closeDevice(opened), kHidOk);
  }
  EXPECT_EQ(SimBus::openHandleCount(), 0);
}

TEST_F(HidManagerTest, OverlappingFiltersEnumerateEachPairOnceAndTellEachEntry) {
  RecordingObserver first{log, "first "};
  RecordingObserver second{log, "second "};
  // A repeated pair inside one filter still makes one entry, and an entry is told once for each
  // device.
  ASSERT_EQ(add(first, {{kVendor, kAmp}, {kVendor, kAmp}}), kHidOk);  // the same pair twice
  ASSERT_EQ(add(second, {{kVendor, kPedal}, {kVendor, kAmp}}), kHidOk);
  // This makes a second entry for the same observer. Entries are told one by one, so an observer
  // hears of a device once for each of its entries that match.
  ASSERT_EQ(add(first, {{kVendor, kPedal}}), kHidOk);                  // the same observer again

  log.clear();
  int before = SimBus::enumerationCount();
  SimBus::plug(device(kAmp, "/dev/hidraw1"), SimBus::Notify::no);
  auto pedal = device(kPedal, "/dev/hidraw2", L"P");
  SimBus::plug(pedal, SimBus::Notify::no);
  // The new path makes this a separate device record although the vendor, product and serial
  // number are the same.
  pedal.path = "/dev/hidraw3";  // a second HID interface of the pedal
  pedal.interfaceNumber = 1;
  SimBus::plug(pedal, SimBus::Notify::no);
  SimBus::raiseChange("add");
  run(10);
  EXPECT_EQ(SimBus::enumerationCount() - before, 2) << "two distinct pairs, two enumerations";
  // Devices come in the order in which their pairs were first named, so the amp is first. For each
  // device the entries are told in order of registration: first (amp), second (pedal, amp), first
  // (pedal). The pedal's two interfaces give the last two lines twice.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "first added 1234:0101 'S1'", "second added 1234:0101 'S1'",
                     "second added 1234:0202 'P'", "first added 1234:0202 'P'",
                     "second added 1234:0202 'P'", "first added 1234:0202 'P'",
                 }));
}

TEST_F(HidManagerTest, KeepsItsOwnCopyOfTheFilter) {
  std::vector<HidIdPair> pairs{{kVendor, kAmp}};
  ASSERT_EQ(manager->addObserver(&observer, HidDeviceFilter{pairs.data(), 1}), kHidOk);
  // Overwritten and then freed, so a manager that kept the caller's pointer would not look for the
  // amp in the rescan below.
  pairs[0] = HidIdPair{0xFFFF, 0xFFFF};
  pairs.clear();
  pairs.shrink_to_fit();
  SimBus::plug(device(kAmp, "/dev/hidraw1"));
  run(10);
  EXPECT_EQ(log, std::vector<std::string>{"added 1234:0101 'S1'"});
}

TEST_F(HidManagerTest, AFailedEnumerationReportsNothingRemovedAndIsTriedAgain) {
  auto amp = SimBus::plug(device(kAmp, "/dev/hidraw1"), SimBus::Notify::no);
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  log.clear();

  // Every rescan of the notice fails: the device stays known, nothing is said.
  SimBus::failEnumerations(4);
  // The four failures are used up at 10, 20, 30 and 40 ms. With no retry left, the last one posts
  // a further rescan one second later, at 1040 ms.
  SimBus::raiseChange("add", "usb", "usb_device");
  run(100);
  EXPECT_TRUE(log.empty());
  // A failed rescan returns before it compares or replaces the known list, so the amp is still in
  // it.
  ASSERT_EQ(manager->getKnownDevices().size(), 1u);

  // The device leaves while hidapi still fails; once it answers again, the
  // removal is reported without a further notice.
  SimBus::failEnumerations(1);
  SimBus::unplug(amp, SimBus::Notify::no);
  // 100 ms have passed. The rescan at 1040 ms meets the one failure and posts another for 2040 ms,
  // which succeeds and misses the amp; the run lasts until 2100 ms.
  run(WindowsUsbHidManager::kFailedRescanDelay * 2);
  EXPECT_EQ(log, std::vector<std::string>{"removed 1234:0101 'S1'"});
}

TEST_F(HidManagerTest, TheLastObserverGoneStopsWatchingAndKnownDevicesAreNotToldAgain) {
  SimBus::plug(device(kAmp, "/dev/hidraw1"), SimBus::Notify::no);
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  // The watch stops with the last entry, but the known list still holds the first amp.
  ASSERT_EQ(manager->removeObserver(&observer), kHidOk);
  EXPECT_FALSE(manager->isWatching());
  int before = SimBus::enumerationCount();
  SimBus::plug(device(kAmp, "/dev/hidraw2", L"S2"));
  run(50);
  EXPECT_EQ(SimBus::enumerationCount(), before) << "no notices reach a manager that is not watching";

  log.clear();
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  EXPECT_TRUE(manager->isWatching());
  // The rescan finds both amps and tells only the one missing from the known list; S1 was told
  // before and is passed over.
  EXPECT_EQ(log, std::vector<std::string>{"added 1234:0101 'S2'"});
}

TEST_F(HidManagerTest, RemovingAnObserverAddedTwiceTakesItsFirstEntry) {
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  ASSERT_EQ(add(observer, {{kVendor, kPedal}}), kHidOk);
  ASSERT_EQ(manager->removeObserver(&observer), kHidOk);
  SimBus::plug(device(kAmp, "/dev/hidraw1"), SimBus::Notify::no);
  SimBus::plug(device(kPedal, "/dev/hidraw2"), SimBus::Notify::no);
  SimBus::raiseChange("add");
  run(10);
  // The first entry in the list, the one for the amp, is erased. No filter names the amp any more,
  // so it is not even enumerated.
  EXPECT_EQ(log, std::vector<std::string>{"added 1234:0202 'S1'"}) << "the later entry stays";
}

TEST_F(HidManagerTest, AnObserverMayOpenTheDeviceOrLeaveFromInsideItsCall) {
  SimBus::plug(device(kAmp, "/dev/hidraw1"), SimBus::Notify::no);
  UsbHidDeviceInterface* opened = nullptr;
  observer.onAdded = [&](const HidDeviceId* id) { EXPECT_EQ(manager->openDevice(&opened, id), kHidOk); };
  RecordingObserver leaving{log, "leaving "};
  RecordingObserver after{log, "after "};
  // Both entries leave the live list while the manager walks a copy of it. Before each call it
  // looks the observer up in the live list, so after is skipped when its turn comes.
  leaving.onAdded = [&](const HidDeviceId*) {
    manager->removeObserver(&leaving);
    manager->removeObserver(&after);
  };
  ASSERT_EQ(add(leaving, {{kVendor, kPedal}}), kHidOk);
  ASSERT_EQ(add(after, {{kVendor, kPedal}}), kHidOk);
  // The amp is told inside this call, so opened is set by the time it returns. The two pedal
  // observers do not match it and stay registered.
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->getProductId(), kAmp);
  EXPECT_EQ(manager->closeDevice(opened), kHidOk);
  EXPECT_EQ(SimBus::openHandleCount(), 0);

  log.clear();
  SimBus::plug(device(kPedal, "/dev/hidraw2"));
  run(10);
  EXPECT_EQ(log, std::vector<std::string>{"leaving added 1234:0202 'S1'"}) << "a removed observer is not called";
}

// An update reads on its own thread while the host closes the device on the
// main thread: the read keeps the device (and its hidapi handle) until it
// returns, answers -1 as a read of a closed device, and the last step frees
// both.
TEST_F(HidManagerTest, ClosingADeviceWhileAnotherThreadReadsItWaitsForThatRead) {
  SimBus::DeviceHandle amp = SimBus::plug(device(kAmp, "/dev/hidraw1"), SimBus::Notify::no);
  UsbHidDeviceInterface* opened = nullptr;
  observer.onAdded = [&](const HidDeviceId* id) { EXPECT_EQ(manager->openDevice(&opened, id), kHidOk); };
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  ASSERT_NE(opened, nullptr);

  // Starts at a value other than the expected -1, so that -1 must have come from the read.
  std::atomic<int32_t> answer{0};
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    uint8_t buffer[64];
    // A time-out of -1 blocks until a report comes or the device fails, which holds the read open
    // across the close.
    answer = opened->read(buffer, sizeof buffer, -1);
    returned = true;
  });
  // The bus notes a read's time-out as the read begins.
  for (int attempt = 0; attempt < 2000 && SimBus::lastReadTimeout(amp) != -1; ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The close must come after the read has begun, or the test would show only a read of a device
  // already closed.
  ASSERT_EQ(SimBus::lastReadTimeout(amp), -1);

  // Returns while the read is still blocked; it marks the device closed but leaves the handle to
  // the reader.
  EXPECT_EQ(manager->closeDevice(opened), kHidOk);
  EXPECT_EQ(SimBus::openHandleCount(), 1) << "the handle went while a read waited on it";
  SimBus::queueInput(amp, SimBus::Report(64, 0x5A));  // ends the read
  for (int attempt = 0; attempt < 5000 && !returned; ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!returned) {
    ADD_FAILURE() << "the report did not reach a read whose handle was closed under it";
    // Pulling the device ends a read that the report did not reach, so that the join below can
    // return.
    SimBus::unplug(amp, SimBus::Notify::no);
  }
  // The thread uses locals of this test by reference, so it must end before they go. Only after it
  // has ended is the handle count final.
  reader.join();
  EXPECT_EQ(answer.load(), -1);
  EXPECT_EQ(SimBus::openHandleCount(), 0);
}

// udev's removal is told at once, from inside the service of the change
// watch: the observer told may take itself and the others away, which stops
// the watch while udev's next event for the device still waits in it. A
// removal for a node nobody knows, or told again, tells nobody.
TEST_F(HidManagerTest, AnObserverMayLeaveFromInsideARemovalToldByUdev) {
  auto amp = SimBus::plug(device(kAmp, "/dev/hidraw1"), SimBus::Notify::no);
  RecordingObserver leaving{log, "leaving "};
  RecordingObserver after{log, "after "};
  // The manager tells the removal from its own copy of the record, so the serial number can still
  // be read although the device has left the known list.
  leaving.onRemoved = [&](const HidDeviceId* id) {
    EXPECT_STREQ(id->serialNumber, "S1");
    EXPECT_EQ(manager->removeObserver(&leaving), kHidOk);
    EXPECT_EQ(manager->removeObserver(&after), kHidOk);
  };
  ASSERT_EQ(add(leaving, {{kVendor, kAmp}}), kHidOk);
  ASSERT_EQ(add(after, {{kVendor, kAmp}}), kHidOk);
  log.clear();

  SimBus::unplug(amp);  // the hidraw node's removal, then the USB device's
  EXPECT_EQ(manager->service(), 1) << "the watch stopped inside the first one";
  // The removal notice still posts a rescan after its observers have left. With no pairs and no
  // known devices, it enumerates nothing and tells nobody until its retries run out.
  run(100);
  EXPECT_EQ(log, std::vector<std::string>{"leaving removed 1234:0101 'S1'"});

  log.clear();
  // The list goes from empty to one entry, which starts the watch again. The amp is neither known
  // nor plugged in, so nothing is told yet.
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  auto again = SimBus::plug(device(kAmp, "/dev/hidraw1"));
  run(100);
  ASSERT_EQ(log, std::vector<std::string>{"added 1234:0101 'S1'"});
  // Without a node there is no path to forget, so this notice only causes a rescan, which finds
  // the amp still there.
  SimBus::raiseChange("remove", "hidraw", nullptr);  // no node
  run(100);
  SimBus::unplug(again);
  // The first removal already took the path from the known list, so this one matches no record.
  SimBus::unplug(again, SimBus::Notify::yes);  // told twice
  run(100);
  EXPECT_EQ(log, (std::vector<std::string>{"added 1234:0101 'S1'", "removed 1234:0101 'S1'"}));
}

TEST_F(HidManagerTest, AnswersItsScriptObjectAndChangeWatchByRequest) {
  // A marker that is neither null nor a real object, so an answer that was never written can be
  // told from one that was.
  void* answer = reinterpret_cast<void*>(0x1);
  InterfaceRequest request(kCodeScriptObject, &answer);
  manager->getValue(&request.header);
  EXPECT_EQ(answer, static_cast<QEL::IScriptObject*>(&*manager));

  request.code = kCodeChangeWatch;
  manager->getValue(&request.header);
  auto* watch = static_cast<UsbHidChangeWatchInterface*>(answer);
  // The answer travels as void*, so it must hold the address of exactly this interface: the base
  // classes of one object can lie at different addresses.
  EXPECT_EQ(watch, static_cast<UsbHidChangeWatchInterface*>(&*manager));
  EXPECT_GE(watch->getDescriptor(), 0);

  answer = reinterpret_cast<void*>(0x1);
  // An unknown code, then a known code under the wrong kind, then setValue: all three must leave
  // the marker as it is.
  request.code = QEL::fourCC("Othr");
  manager->getValue(&request.header);
  request.header.kind = QEL::fourCC("FInf");
  request.code = kCodeScriptObject;
  manager->getValue(&request.header);
  manager->setValue(&request.header);
  EXPECT_EQ(answer, reinterpret_cast<void*>(0x1));
}

TEST_F(HidManagerTest, QueuedRescansDieWithTheManager) {
  ASSERT_EQ(add(observer, {{kVendor, kAmp}}), kHidOk);
  SimBus::plug(device(kAmp, "/dev/hidraw1"));
  manager->service();  // a rescan is queued now
  manager.reset();
  // Past the 10 ms delay, so the rescan would be due now if the destructor had not withdrawn it.
  virtualNow += 100;
  EXPECT_EQ(QELGetSignalHandler()->dispatch(), 0) << "nothing may reach the manager that is gone";
  manager.emplace();
}

}  // namespace
}  // namespace DevWatch
