/*
 * Exercises HostUsbDeviceSource from the host's side: a HID manager announces amplifiers, the
 * source opens and lists them, and adapters made from that list carry reads, writes and device
 * information. The first group uses a fixture over a simulated USB bus, where a device is plugged
 * into the bus and then announced through the manager. The second group replaces bus and manager
 * with a device whose timed reads block on a gate, so that a test can hold one thread inside an
 * exchange and watch what another thread can still do. Both groups judge the source by result
 * codes, list counts, received frames and listener notifications.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ampbridge/testing/bushidmanager.h"
#include "ampbridge/testing/fakehost.h"
#include "families/managers/corvelmessagefamilymanager.h"
#include "families/managers/hiddeviceadapter.h"
#include "families/managers/hostusbdevicesource.h"
#include "hostinterfaces/resultcodes.h"
#include "simamplifier/amplifier.h"
#include "simbus/simbus.h"

using namespace Gearbay::Host;

namespace {

class Listener final : public DeviceFamilyListener {
public:
  bool hostQuery() override { return false; }
  // Keeps the codes in order of arrival, so a test can check how often the source notified as well
  // as with what.
  void sourceChanged(int32_t code) override { changes.push_back(code); }
  HostServicesInterface* getHostServices() override { return &host; }

  FakeHost host;
  std::vector<int32_t> changes;
};

class Receiver final : public FrameReceiver {
public:
  // The bytes are copied, so a test can compare frames after the delivering poll has returned.
  void onFrame(const uint8_t* bytes, size_t length) override {
    frames.emplace_back(bytes, bytes + length);
  }
  std::vector<std::vector<uint8_t>> frames;
};

// A serial of nullopt describes a unit that has none, which is a different case from a unit with
// an empty string. The vendor id matches the one in the source's filter.
SimBus::DeviceSpec amp(uint16_t productId, std::optional<std::wstring> serial, std::string path) {
  SimBus::DeviceSpec spec;
  spec.vendorId = 0x1ED8;
  spec.productId = productId;
  spec.serialNumber = std::move(serial);
  spec.path = std::move(path);
  spec.product = L"Halbrin LTX";
  return spec;
}

// The single-frame DeviceDetect request as the bootloader reads it.
const std::vector<uint8_t> kDeviceDetect = {0x00, 0x35, 0x00, 0x04, 0x0A, 0x02, 0x08, 0x01};

// The source is not started in SetUp, because one test needs to see a start without a HID manager
// and another hands the manager to a different source. The bus is reset first, since its state is
// static and would otherwise carry over from the previous test.
class HidSource : public testing::Test {
protected:
  void SetUp() override {
    SimBus::reset();
    listener.host.hidManager = static_cast<DevWatch::UsbHidManagerInterface*>(&manager);
  }
  // Runs after tests that stopped the source themselves and after one that never started it, so
  // stop() has to accept both.
  void TearDown() override { source.stop(); }

  void start() { ASSERT_EQ(source.start(&listener), kResultSuccess); }
  // Ownership of the raw pointer passes to the caller here. Repeated calls for one index are fine,
  // and the index counts only at the moment of the call: the adapter stays with its device when
  // the list shifts later.
  std::unique_ptr<DeviceAdapter> adapterAt(int32_t index) {
    DeviceAdapter* made = nullptr;
    EXPECT_EQ(source.createAdapter(&made, index), kResultSuccess);
    return std::unique_ptr<DeviceAdapter>(made);
  }
  // "<gone>" marks a failed readInfo, which keeps a removed device apart from one that is present
  // but has an empty serial.
  static std::string serialOf(DeviceAdapter& adapter) {
    DeviceInfoRecord record;
    return adapter.readInfo(&record) == 0 ? record.serial.c_str() : "<gone>";
  }

  // Members are destroyed in reverse order, so the source goes first, while the manager and
  // listener it was given still exist.
  BusHidManager manager;
  Listener listener;
  HostUsbDeviceSource source;
};

// A start that fails for want of a manager must leave the source able to start later, so the same
// object is started again below.
TEST_F(HidSource, StartsOnlyWithTheHostsHidManagerAndWatchesTheThreeAmplifiers) {
  listener.host.hidManager = nullptr;
  EXPECT_EQ(source.start(&listener), kResultServiceMissing);
  EXPECT_EQ(manager.inits, 0);

  listener.host.hidManager = static_cast<DevWatch::UsbHidManagerInterface*>(&manager);
  start();
  EXPECT_EQ(manager.inits, 1);
  // An ASSERT rather than an EXPECT, because the loop below reads three pairs.
  ASSERT_EQ(manager.filter.count, 3);
  std::vector<uint32_t> words;
  // Packs the product id into the high half and the vendor id into the low half: 0x0048 and 0x1ED8
  // give 0x00481ED8. Comparing whole vectors checks the order of the filter too.
  for (int i = 0; i < 3; ++i) words.push_back(uint32_t(manager.filter.pairs[i].productId) << 16 | manager.filter.pairs[i].vendorId);
  EXPECT_EQ(words, (std::vector<uint32_t>{0x00481ED8, 0x004C1ED8, 0x004D1ED8}));

  SimBus::plug(amp(0x0048, L"A1", "/dev/hidraw1"));
  manager.arrived(0x0048, "A1");
  // Stopped with one device still listed, so stop() itself has to close it, withdraw the observer
  // and balance the manager's init with an exit.
  source.stop();
  EXPECT_EQ(manager.open, 0);
  EXPECT_EQ(manager.observer, nullptr);
  EXPECT_EQ(manager.exits, 1);
  EXPECT_EQ(source.getCount(), 0);
}

TEST_F(HidSource, ADeviceReportedTwiceIsOpenedOnceAndAFailedOpenIsIgnored) {
  start();
  SimBus::plug(amp(0x0048, L"A1", "/dev/hidraw1"));
  SimBus::DeviceHandle failing = SimBus::plug(amp(0x004C, L"B1", "/dev/hidraw2"));
  // The open of this one fails, so its arrival must add no entry and send no notification. With
  // the repeated A1, three arrivals therefore come to one device and one change.
  SimBus::failOpen(failing, true);
  manager.arrived(0x0048, "A1");
  manager.arrived(0x0048, "A1");
  manager.arrived(0x004C, "B1");
  EXPECT_EQ(source.getCount(), 1);
  EXPECT_EQ(manager.open, 1);
  EXPECT_EQ(listener.changes, std::vector<int32_t>{1});

  // Starts as a non-null dummy, so the null check below proves that a failed createAdapter
  // overwrites the pointer. With one device listed, index 1 is the first past the end.
  DeviceAdapter* adapter = reinterpret_cast<DeviceAdapter*>(1);
  EXPECT_EQ(source.createAdapter(&adapter, 1), kResultNotFound);
  EXPECT_EQ(adapter, nullptr);
  EXPECT_EQ(source.createAdapter(&adapter, -1), kResultNotFound);
}

// All three share one product id, so the serial alone decides which of them is removed.
TEST_F(HidSource, RemovingTheMiddleOfThreeKeepsTheOthersInOrderAndBoundToTheirOwnDevices) {
  start();
  for (const char* serial : {"A", "B", "C"}) {
    // Widens the serial through an iterator range of one character, which suffices because the
    // serials here are one letter long.
    SimBus::plug(amp(0x004D, std::wstring(serial, serial + 1), std::string("/dev/hidraw-") + serial));
    manager.arrived(0x004D, serial);
  }
  // Taken before the removal, when C is at index 2. Afterwards a new adapter finds C at index 1,
  // while this older one must still reach C as well.
  auto a = adapterAt(0), b = adapterAt(1), c = adapterAt(2);
  Receiver receivedByB;
  b->channel()->SetReceiver(&receivedByB);

  manager.left(0x004D, "B");
  EXPECT_EQ(source.getCount(), 2);
  EXPECT_EQ(serialOf(*adapterAt(0)), "A");
  EXPECT_EQ(serialOf(*adapterAt(1)), "C");
  EXPECT_EQ(serialOf(*a), "A");
  EXPECT_EQ(serialOf(*c), "C");
  EXPECT_EQ(serialOf(*b), "<gone>");

  // The removed device's adapter touches nothing else, and the others work.
  size_t received = 0;
  uint8_t reply[64];
  EXPECT_EQ(b->channel()->Write(kDeviceDetect.data(), kDeviceDetect.size()), kResultDeviceIoFailed);
  EXPECT_EQ(b->channel()->WriteRead(reply, sizeof(reply), kDeviceDetect.data(), kDeviceDetect.size(), &received),
            kResultDeviceIoFailed);
  // Clearing a receiver must still be possible when the device went away with the receiver set.
  b->channel()->ClearReceiver();
  EXPECT_EQ(c->channel()->Write(kDeviceDetect.data(), kDeviceDetect.size()), kResultSuccess);
  // Three arrivals and one removal, all notified with the same code; the failed writes to B add
  // nothing.
  EXPECT_EQ(listener.changes, (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST_F(HidSource, ReportsTheIdentityAndGivesADeviceWithoutSerialAnIdOfItsOwn) {
  start();
  SimBus::plug(amp(0x004C, L"SN-77", "/dev/hidraw1"));
  SimBus::plug(amp(0x0048, std::nullopt, "/dev/hidraw2"));
  SimBus::plug(amp(0x0048, std::nullopt, "/dev/hidraw3"));
  manager.arrived(0x004C, "SN-77");
  // Without a serial, vendor and product id are all there is to match on. The first such arrival
  // is listed, the second counts as the same unit, and together with SN-77 that makes two.
  manager.arrived(0x0048, nullptr);
  manager.arrived(0x0048, nullptr);  // matches the unit already open
  ASSERT_EQ(source.getCount(), 2);

  DeviceInfoRecord record;
  ASSERT_EQ(adapterAt(0)->readInfo(&record), 0);
  // The low half holds the vendor id above the product id, the reverse of the filter words: 0x1ED8
  // and 0x004C give 0x1ED8004C, and the 1 sits above that in bit 32.
  EXPECT_EQ(record.typeId, (uint64_t(1) << 32) | 0x1ED8004C);
  EXPECT_EQ(record.serial.view(), "SN-77");
  EXPECT_EQ(record.deviceId.view(), "SN-77");
  EXPECT_EQ(record.productName.view(), "Halbrin LTX");
  EXPECT_EQ(record.flags, 2);
  EXPECT_EQ(record.keepOpenDuringUpdate, 0);

  // The record is reused and still holds SN-77, so the empty serial also shows that readInfo
  // replaces old contents. The device id falls back to vendor and product id in four-digit hex.
  ASSERT_EQ(adapterAt(1)->readInfo(&record), 0);
  EXPECT_TRUE(record.serial.empty());
  EXPECT_EQ(record.deviceId.view(), "1ED8:0048");
}

// The family gets a source of its own on a local host; the fixture's source stays unstarted, and
// just its manager is shared, so the manager's count of open devices covers the family's device.
TEST_F(HidSource, AnAmplifierWithoutSerialIsListedByItsFamily) {
  FakeHost host;
  host.hidManager = static_cast<DevWatch::UsbHidManagerInterface*>(&manager);
  auto* family = new CorvelMessageFamilyManager(new HostUsbDeviceSource);
  ASSERT_EQ(family->attach(&host), kResultSuccess);
  SimBus::plug(amp(0x0048, std::nullopt, "/dev/hidraw1"));
  manager.arrived(0x0048, nullptr);
  // The arrival was reported to the source; the count is read after the family has had a poll to
  // work on it.
  family->poll();
  EXPECT_EQ(family->getDeviceCount(), 1);
  family->detach();
  family->release();
  EXPECT_EQ(manager.open, 0);
}

TEST_F(HidSource, SettingTheReceiverDiscardsWhatWaitedAndThePollDeliversWhatCameAfter) {
  start();
  SimBus::DeviceHandle device = SimBus::plug(amp(0x0048, L"A1", "/dev/hidraw1"));
  manager.arrived(0x0048, "A1");
  auto adapter = adapterAt(0);
  // Queued before there is a receiver, so it must be dropped. The fill bytes AA, BB and CC tell
  // which report came through.
  SimBus::queueInput(device, SimBus::Report(64, 0xAA));
  Receiver receiver;
  adapter->channel()->SetReceiver(&receiver);
  source.pollInput();
  EXPECT_TRUE(receiver.frames.empty());

  SimBus::queueInput(device, SimBus::Report(64, 0xBB));
  source.pollInput();
  ASSERT_EQ(receiver.frames.size(), 1u);
  EXPECT_EQ(receiver.frames[0], std::vector<uint8_t>(64, 0xBB));

  adapter->channel()->ClearReceiver();
  SimBus::queueInput(device, SimBus::Report(64, 0xCC));
  source.pollInput();
  EXPECT_EQ(receiver.frames.size(), 1u);
}

TEST_F(HidSource, OnePollReadsABoundedNumberOfReportsPerDevice) {
  start();
  SimBus::DeviceHandle device = SimBus::plug(amp(0x0048, L"A1", "/dev/hidraw1"));
  manager.arrived(0x0048, "A1");
  auto adapter = adapterAt(0);
  Receiver receiver;
  adapter->channel()->SetReceiver(&receiver);
  // Eight more than one poll may read: the first poll has to stop at the limit, and the second
  // brings the remaining eight.
  const int queued = HostUsbDeviceSource::kMaxReportsPerPoll + 8;
  for (int i = 0; i < queued; ++i) SimBus::queueInput(device, SimBus::Report(64, uint8_t(i)));
  source.pollInput();
  EXPECT_EQ(int(receiver.frames.size()), HostUsbDeviceSource::kMaxReportsPerPoll);
  source.pollInput();
  ASSERT_EQ(int(receiver.frames.size()), queued);
  // Reports are numbered by their fill byte, reduced to 8 bits, so the last frame must carry the
  // number of the last one queued.
  EXPECT_EQ(receiver.frames.back()[0], uint8_t(queued - 1));
}

TEST_F(HidSource, FailedAndShortWritesAndFailedReadsAre107) {
  start();
  SimBus::DeviceHandle device = SimBus::plug(amp(0x0048, L"A1", "/dev/hidraw1"));
  manager.arrived(0x0048, "A1");
  auto adapter = adapterAt(0);
  DeviceChannel* channel = adapter->channel();
  uint8_t reply[64];
  // Starts at 99 so that the first WriteRead case shows a failure setting the count to 0. The two
  // plain writes before it leave the variable alone.
  size_t received = 99;

  // Each fault is armed just before the call that should meet it and must be used up by that call,
  // since the next case and the final successful write rely on a working device.
  struct Case {
    const char* name;
    void (*arm)(SimBus::DeviceHandle);
    bool writeRead;
  };
  const Case cases[] = {
      {"failed write", [](SimBus::DeviceHandle d) { SimBus::failWrite(d); }, false},
      {"short write", [](SimBus::DeviceHandle d) { SimBus::shortenWrite(d, 1, 4); }, false},
      {"failed write before a reply", [](SimBus::DeviceHandle d) { SimBus::failWrite(d); }, true},
      {"short write before a reply", [](SimBus::DeviceHandle d) { SimBus::shortenWrite(d, 1, 4); }, true},
      {"failed reply read", [](SimBus::DeviceHandle d) { SimBus::failRead(d); }, true},
      // The device says nothing: the wait runs out on the bus's virtual clock.
      {"no reply within the wait", [](SimBus::DeviceHandle) { SimBus::useVirtualClock(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arm(device);
    int32_t result = c.writeRead ? channel->WriteRead(reply, sizeof(reply), kDeviceDetect.data(), kDeviceDetect.size(), &received)
                                 : channel->Write(kDeviceDetect.data(), kDeviceDetect.size());
    EXPECT_EQ(result, kResultDeviceIoFailed);
    if (c.writeRead) {
      EXPECT_EQ(received, 0u);
    }
  }
  // The last case switched the clock for the whole bus, not just for this device, and the loop
  // does not switch it back.
  SimBus::useRealClock();
  EXPECT_EQ(channel->Write(kDeviceDetect.data(), kDeviceDetect.size()), kResultSuccess);
  // The manager is not told, so the source still lists the device and the write has to fail on the
  // missing device itself.
  SimBus::unplug(device);
  EXPECT_EQ(channel->Write(kDeviceDetect.data(), kDeviceDetect.size()), kResultDeviceIoFailed);
}

// The update thread's exchange and the main thread's poll read the same
// device: each reply goes to the exchange that asked for it.
TEST_F(HidSource, TheMainThreadsPollNeverTakesAReplyMeantForAnExchange) {
  start();
  SimAmp::Amplifier amplifier(SimAmp::Model::halbrinLtx, L"A1", "/dev/hidraw1");
  amplifier.plug();
  manager.arrived(0x0048, "A1");
  auto adapter = adapterAt(0);
  // With a receiver set, a reply taken by the poll would land here instead of vanishing unseen.
  Receiver polled;
  adapter->channel()->SetReceiver(&polled);

  // Many rounds, so that the two threads meet at many different points of an exchange.
  constexpr int kExchanges = 5000;
  std::atomic<int> answered{0};
  std::atomic<bool> done{false};
  std::thread update([&] {
    uint8_t reply[64];
    for (int i = 0; i < kExchanges; ++i) {
      size_t received = 0;
      // The length is checked before byte 1, because the buffer is reused and could still hold the
      // previous reply. 0x35 is the command byte of the request, found at the same place in the
      // reply.
      if (adapter->channel()->WriteRead(reply, sizeof(reply), kDeviceDetect.data(), kDeviceDetect.size(), &received) == 0 &&
          received >= 2 && reply[1] == 0x35) {
        answered++;
      }
    }
    done = true;
  });
  while (!done) source.pollInput();
  update.join();
  // With the other thread finished, this last poll picks up any report left unclaimed, which would
  // then show in polled.
  source.pollInput();
  EXPECT_EQ(answered.load(), kExchanges);
  EXPECT_TRUE(polled.frames.empty());
}

// A HID device whose reads with a wait block until the test lets them go, as
// a real device's do until its reply comes or the wait runs out.
class GatedDevice final : public DevWatch::UsbHidDeviceInterface {
public:
  void getManufacturer(DevWatch::HidTextBuffer*) override {}
  void getProduct(DevWatch::HidTextBuffer*) override {}
  void getSerialNumber(DevWatch::HidTextBuffer* text) override { text->data[0] = 0; }
  int32_t getVendorId() override { return 0x1ED8; }
  int32_t getProductId() override { return 0x004D; }
  // Accepts the full length, so the exchange goes on to wait for its reply.
  int32_t write(const uint8_t*, int32_t length) override {
    std::lock_guard guard(mutex_);
    ++writes;
    return length;
  }
  // A flood is served first and never blocks. Otherwise a read with a timeout waits for the gate,
  // whatever the length of the timeout, and a read with timeout 0 goes straight to the queue. The
  // wait releases the mutex, so other threads can queue reports or read without waiting in the
  // meantime.
  int32_t read(uint8_t* buffer, int32_t length, int32_t timeout) override {
    std::unique_lock guard(mutex_);
    if (flooding_ > 0) {
      --flooding_;
      ++floodReads_;
      std::fill_n(buffer, length, uint8_t(0));
      return length;
    }
    if (timeout != 0) {
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(guard, [this] { return open_; });
      waiting_ = false;
    }
    // A result of 0 means that no report came. A waiting read gets here when the gate opens on an
    // empty queue.
    if (input_.empty()) return 0;
    // A report longer than the buffer is cut, and its rest is lost, since the whole report leaves
    // the queue.
    const int32_t count = std::min(length, int32_t(input_.front().size()));
    std::copy_n(input_.front().begin(), count, buffer);
    input_.erase(input_.begin());
    return count;
  }

  // Wakes nobody: a read blocked at the gate stays there, so a test can lay out a report while the
  // exchange is still waiting and see who takes it.
  void send(std::vector<uint8_t> report) {
    std::lock_guard guard(mutex_);
    input_.push_back(std::move(report));
  }
  // The next count reads each find a report waiting, as from a device that
  // never stops sending.
  void flood(int64_t count) {
    std::lock_guard guard(mutex_);
    flooding_ = count;
  }
  // A running total that flood() does not reset, so a second flood has to be measured as a
  // difference.
  int64_t floodReads() {
    std::lock_guard guard(mutex_);
    return floodReads_;
  }
  // Returns once a read is blocked at the gate, and at once if one already is. After that the
  // exchange is known to be in the middle of its wait.
  void waitForAWaitingRead() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return waiting_; });
  }
  // The gate stays open from here on, so later reads with a timeout return at once.
  void letGo() {
    std::lock_guard guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Incremented under the mutex but read by the tests without it, which is sound because they read
  // it after the writing threads' futures have been collected, or with no second thread at all.
  int writes = 0;

private:
  std::mutex mutex_;
  // Serves two conditions, a read having reached the gate and the gate having opened, each
  // rechecked by its waiter.
  std::condition_variable changed_;
  bool waiting_ = false;
  bool open_ = false;
  int64_t flooding_ = 0;
  int64_t floodReads_ = 0;
  std::vector<std::vector<uint8_t>> input_;
};

// Hands out the same device for every id, so entries listed under different ids share one gate. It
// keeps the observer so that a test can announce arrivals and removals directly, from whichever
// thread it likes.
class GatedManager final : public DevWatch::UsbHidManagerInterface {
public:
  void setValue(DevWatch::ValueRequest*) override {}
  void getValue(DevWatch::ValueRequest*) override {}
  uint32_t release() override { return 0; }
  int32_t init() override { return 0; }
  int32_t exit() override { return 0; }
  int32_t addObserver(DevWatch::UsbHidObserverInterface* added, DevWatch::HidDeviceFilter) override {
    observer = added;
    return 0;
  }
  int32_t removeObserver(DevWatch::UsbHidObserverInterface*) override { return 0; }
  int32_t openDevice(DevWatch::UsbHidDeviceInterface** out, const DevWatch::HidDeviceId*) override {
    *out = &device;
    return 0;
  }
  int32_t closeDevice(DevWatch::UsbHidDeviceInterface*) override { return 0; }
  uint32_t releaseObject() override { return 0; }

  GatedDevice device;
  DevWatch::UsbHidObserverInterface* observer = nullptr;
};

// While the update thread's exchange holds the device through its reply's
// wait, the main thread's poll and the transport's sends from the host's
// step go on at once: the poll leaves the device for a later pass, a send
// answers busy having done nothing. (The waits are bounded only so that a
// fault fails instead of hanging.)
TEST(HidSourceOnTheMainThread, NeverWaitsForADeviceInAnExchange) {
  GatedManager gated;
  Listener host;
  host.host.hidManager = &gated;
  HostUsbDeviceSource source;
  ASSERT_EQ(source.start(&host), kResultSuccess);
  DevWatch::HidDeviceId id{0x1ED8, 0x004D, nullptr};
  gated.observer->deviceAdded(&id);
  DeviceAdapter* made = nullptr;
  ASSERT_EQ(source.createAdapter(&made, 0), kResultSuccess);
  std::unique_ptr<DeviceAdapter> adapter(made);
  DeviceChannel* channel = adapter->channel();
  Receiver polled;
  channel->SetReceiver(&polled);

  // Plays the update thread. It returns the reply's length, or 0 on failure, so one number shows
  // both success and which report arrived.
  auto exchange = std::async(std::launch::async, [&] {
    uint8_t reply[64];
    size_t received = 0;
    const int32_t result = channel->WriteRead(reply, sizeof reply, kDeviceDetect.data(), kDeviceDetect.size(), &received);
    return result == kResultSuccess ? received : size_t(0);
  });
  gated.device.waitForAWaitingRead();
  // Must come after the exchange is known to wait. The report now lies in the queue, where a poll
  // that read the device would take it and pass it to polled.
  gated.device.send({0x00, 0x35, 0x00, 0x00});
  // Runs on a thread of its own so that the test can time it and still open the gate if it stalls.
  auto mainThread = std::async(std::launch::async, [&] {
    source.pollInput();
    std::vector<std::vector<uint8_t>> earlier;
    return channel->SendFrames({kDeviceDetect}, &earlier);
  });
  const bool wentOn = mainThread.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(wentOn) << "the main thread waited for the exchange's read";
  // Has to precede both get() calls: the exchange cannot end while the gate is shut, and a stalled
  // main thread could not either.
  gated.device.letGo();
  EXPECT_EQ(mainThread.get(), DeviceChannel::kBusy);
  // Four is the length of the report queued during the wait.
  EXPECT_EQ(exchange.get(), 4u) << "the reply went to the exchange that waited for it";
  EXPECT_TRUE(polled.frames.empty());
  // The one write is the exchange's own; the send that answered busy wrote nothing.
  EXPECT_EQ(gated.device.writes, 1);

  // Once the exchange is over, the send goes and the poll reads again.
  std::vector<std::vector<uint8_t>> earlier;
  // Queued before the send, so the send finds it waiting and hands it back in earlier instead of
  // losing it. The report queued after the send goes to the receiver through the poll.
  gated.device.send({0x00, 0x35, 0x00, 0x01, 0x08});
  EXPECT_EQ(channel->SendFrames({kDeviceDetect}, &earlier), kResultSuccess);
  EXPECT_EQ(earlier.size(), 1u);
  gated.device.send({0x00, 0x35, 0x00, 0x00});
  source.pollInput();
  EXPECT_EQ(polled.frames.size(), 1u);
  source.stop();
}

// The HID service reports arrivals and removals on the main thread: while
// the update thread's exchange holds one amplifier through its reply's wait,
// another amplifier that comes or goes, or the same one reported again, is
// handled at once.
TEST(HidSourceOnTheMainThread, ArrivalsAndRemovalsNeverWaitForADeviceInAnExchange) {
  GatedManager gated;
  Listener host;
  host.host.hidManager = &gated;
  HostUsbDeviceSource source;
  ASSERT_EQ(source.start(&host), kResultSuccess);
  DevWatch::HidDeviceId id{0x1ED8, 0x004D, nullptr};
  gated.observer->deviceAdded(&id);
  DeviceAdapter* made = nullptr;
  ASSERT_EQ(source.createAdapter(&made, 0), kResultSuccess);
  std::unique_ptr<DeviceAdapter> adapter(made);
  DeviceChannel* channel = adapter->channel();

  auto exchange = std::async(std::launch::async, [&] {
    uint8_t reply[64];
    size_t received = 0;
    return channel->WriteRead(reply, sizeof reply, kDeviceDetect.data(), kDeviceDetect.size(), &received);
  });
  gated.device.waitForAWaitingRead();
  auto mainThread = std::async(std::launch::async, [&] {
    DevWatch::HidDeviceId other{0x1ED8, 0x0048, nullptr};
    // Same product as the listed unit, which has no serial. The serial makes it a separate entry,
    // whereas announcing the first id again adds none.
    DevWatch::HidDeviceId sameIdOtherSerial{0x1ED8, 0x004D, "B2"};
    gated.observer->deviceAdded(&other);
    gated.observer->deviceAdded(&id);
    gated.observer->deviceAdded(&sameIdOtherSerial);
    // Counted before the removal, so the thread returns 3 and the list holds 2 afterwards.
    const int32_t listed = source.getCount();
    gated.observer->deviceRemoved(&other);
    return listed;
  });
  const bool wentOn = mainThread.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(wentOn) << "the main thread waited for the exchange's read";
  gated.device.letGo();
  EXPECT_EQ(mainThread.get(), 3) << "the one in the exchange, the 0048 and the second 004D";
  EXPECT_EQ(source.getCount(), 2);
  // Nothing was queued, so the read returns 0 once the gate opens, and the exchange ends as a
  // failed one.
  EXPECT_EQ(exchange.get(), kResultDeviceIoFailed) << "no reply came";
  source.stop();
}

// A device that never stops sending cannot keep the main thread reading:
// taking a receiver discards a bounded number of waiting reports, as the
// poll and a send's look at what waited do.
TEST(HidSourceOnTheMainThread, ADeviceThatNeverStopsSendingIsReadABoundedNumberOfTimes) {
  GatedManager gated;
  Listener host;
  host.host.hidManager = &gated;
  HostUsbDeviceSource source;
  ASSERT_EQ(source.start(&host), kResultSuccess);
  DevWatch::HidDeviceId id{0x1ED8, 0x004D, nullptr};
  gated.observer->deviceAdded(&id);
  DeviceAdapter* made = nullptr;
  ASSERT_EQ(source.createAdapter(&made, 0), kResultSuccess);
  std::unique_ptr<DeviceAdapter> adapter(made);
  DeviceChannel* channel = adapter->channel();
  // One read more than the limit on pending reports is allowed, which leaves room for a read that
  // finds the limit passed.
  const int64_t bound = int64_t(DeviceChannel::kMaxPendingReports) + 1;
  Receiver polled;

  // (The flood ends, far past any bound, so that a fault fails instead of hanging.)
  gated.device.flood(100 * bound);
  channel->SetReceiver(&polled);
  EXPECT_LE(gated.device.floodReads(), bound) << "taking the receiver";

  gated.device.flood(100 * bound);
  // Taken after the flood is renewed, because the total still includes the reads made while the
  // receiver was set.
  const int64_t before = gated.device.floodReads();
  std::vector<std::vector<uint8_t>> earlier;
  // Reports are still waiting when the bound is reached, so the send gives up before writing, as
  // the write count of 0 below confirms.
  EXPECT_EQ(channel->SendFrames({kDeviceDetect}, &earlier), kResultDeviceIoFailed);
  EXPECT_LE(gated.device.floodReads() - before, bound) << "a send's look at what waited";
  EXPECT_EQ(gated.device.writes, 0);
  source.stop();
}

}  // namespace
