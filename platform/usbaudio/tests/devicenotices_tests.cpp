// The driver API's device notices on the simulated audio interface: what a
// client hears of the changes made through the library and of those the
// function reports on its interrupt endpoint, by category, and registration,
// closing and unplugging ending them.
#include <gtest/gtest.h>
#include <usbaudio/driverrecords.h>
#include <usbaudio/tusbaudioapi.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simbus/usb.h"
#include "simbus/usbdevices.h"

namespace {

namespace Usb = SimBus::Usb;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kInternal = 0x10;
constexpr uint8_t kSpdif = 0x11;
// The selector's id, expected as the last byte of messages about the clock choice.
constexpr uint8_t kSelector = 0x20;

// One queued record as a client reads it: the kind and the raw message behind it. The defaulted
// comparison covers both, so whole lists can be compared in one expectation.
struct Notice {
  uint32_t kind = 0;
  Bytes message;
  bool operator==(const Notice&) const = default;
};

// Found by the test framework through the type's namespace when a comparison fails. Bytes are
// turned into int since a stream would print them as characters.
void PrintTo(const Notice& notice, std::ostream* out) {
  *out << "kind " << notice.kind << " [";
  for (uint8_t byte : notice.message) *out << " " << int(byte);
  *out << " ]";
}

// Waits (in short real slices, a few seconds at most) until `condition`.
bool eventually(const std::function<bool()>& condition) {
  // The condition is tested before each sleep, so one that already holds costs no waiting.
  for (int slice = 0; slice < 3000 && !condition(); ++slice) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The condition runs once more here, so it has to give the same answer when repeated; one that
  // drains notices must keep what it found.
  return condition();
}

// The callback can run on the library's reading thread while the test reads the counter, hence the
// atomic.
void count(void* context) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }

// A test starts with a plugged and open device and may call plug() again for another kind. Signals
// tell that something is queued, drain() tells what, and the two are checked apart.
class DeviceNotices : public ::testing::Test {
 protected:
  // The function announces only its own changes unless told otherwise, so
  // that what the library raises is heard alone.
  void SetUp() override { plug(false); }
  // Can be called repeatedly: the old handle is closed and the bus emptied first, so index 0 is
  // the new device. An interrupt endpoint of 0 makes a function that has none.
  void plug(bool announcesHostChanges, uint8_t interruptEndpoint = 0x83) {
    // The handle is zeroed as it is closed, so that TearDown() does not close it again if opening
    // the new device fails.
    if (handle_ != 0) TUSBAUDIO_CloseDevice(std::exchange(handle_, 0));
    Usb::reset();
    Usb::AudioDevice::Options options;
    options.audio.sampleRates = {44100, 48000, 96000};
    options.audio.clockSources = {{.id = kInternal, .name = u"Internal"},
                                  {.id = kSpdif, .name = u"S/PDIF In", .internal = false, .rates = {48000}}};
    options.audio.interruptOnHostChange = announcesHostChanges;
    options.audio.interruptEndpoint = interruptEndpoint;
    auto [usb, device] = Usb::AudioDevice::plugNew(std::move(options));
    usb_ = usb;
    audio_ = device->audio();
    ASSERT_EQ(TUSBAUDIO_EnumerateDevices(), TUSBAUDIO_STATUS_SUCCESS);
    ASSERT_EQ(TUSBAUDIO_OpenDeviceByIndex(0, &handle_), TUSBAUDIO_STATUS_SUCCESS);
  }
  void TearDown() override {
    if (handle_ != 0) TUSBAUDIO_CloseDevice(handle_);
    Usb::reset();
  }

  // Reads until nothing is left, so a second call returns only what came later. Any status other
  // than success ends the loop, and one that is not the plain end of the queue also fails the
  // test.
  std::vector<Notice> drain() {
    std::vector<Notice> read;
    for (;;) {
      Notice notice;
      uint8_t data[64] = {};
      uint32_t returned = 0;
      const TUsbAudioStatus status = TUSBAUDIO_ReadDeviceNotification(handle_, &notice.kind, data, sizeof data, &returned);
      if (status != TUSBAUDIO_STATUS_SUCCESS) {
        EXPECT_EQ(status, TUSBAUDIO_STATUS_NOT_AVAILABLE);
        return read;
      }
      // Only the returned bytes are kept; the rest of the buffer would make equal messages differ.
      notice.message.assign(data, data + returned);
      read.push_back(notice);
    }
  }

  Usb::UsbDevice usb_ = 0;
  std::shared_ptr<Usb::AudioFunction> audio_;
  TUsbAudioHandle handle_ = 0;
  // Its address is the callback's context, so the registration must end before the fixture does,
  // which TearDown() sees to. plug() does not reset it, so tests compare with an earlier value or
  // zero it themselves.
  std::atomic<int> signals_{0};
};

TEST_F(DeviceNotices, ChangesMadeThroughTheLibraryAreNoticedByCategory) {
  EXPECT_EQ(drain(), std::vector<Notice>{}) << "nothing before registering";
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 96000), TUSBAUDIO_STATUS_SUCCESS);
  // Read without waiting: for a change made through the library, the callback has run by the time
  // the call returns.
  EXPECT_EQ(signals_.load(), 1);
  // The library builds the message the function itself would send for this change: interface 0,
  // clock 0x10, control 1, current value.
  const Bytes rateMessage = {0x00, 0x01, 0x00, 0x01, 0x00, kInternal};
  EXPECT_EQ(drain(), (std::vector<Notice>{{kDriverNotifySampleRate, rateMessage}}));

  // A refused rate changes nothing and tells nothing.
  EXPECT_EQ(TUSBAUDIO_SetSampleRate(handle_, 22050), TUSBAUDIO_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(signals_.load(), 1);

  ASSERT_EQ(TUSBAUDIO_SetCurrentClockSource(handle_, kSpdif), TUSBAUDIO_STATUS_SUCCESS);
  const Bytes selectorMessage = {0x00, 0x01, 0x00, 0x01, 0x00, kSelector};
  // One change gives two records in this order with the same message, as another clock means other
  // rates on offer and another current rate.
  EXPECT_EQ(drain(), (std::vector<Notice>{{kDriverNotifyParameters, selectorMessage},
                                          {kDriverNotifySampleRate, selectorMessage}}));

  // Only the categories asked for.
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategorySampleRate, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_SetCurrentClockSource(handle_, kInternal), TUSBAUDIO_STATUS_SUCCESS);
  // The second registration took the place of the first. The same kind of change now leaves one
  // record, as the parameters category is no longer asked for.
  EXPECT_EQ(drain(), (std::vector<Notice>{{kDriverNotifySampleRate, selectorMessage}}));

  // A record that does not fit stays for a larger buffer.
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 48000), TUSBAUDIO_STATUS_SUCCESS);
  uint32_t kind = 0;
  uint8_t small[5] = {};
  uint32_t returned = 0;
  // The message is six bytes and the buffer five. The record is not taken off the queue, so the
  // drain after it still finds one.
  EXPECT_EQ(TUSBAUDIO_ReadDeviceNotification(handle_, &kind, small, sizeof small, &returned),
            TUSBAUDIO_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(drain().size(), 1u);
  // The place for the kind is required even when a buffer is given.
  EXPECT_EQ(TUSBAUDIO_ReadDeviceNotification(handle_, nullptr, small, sizeof small, &returned),
            TUSBAUDIO_STATUS_INVALID_PARAMETER);
}

// A driver's clients all hear of a change, whichever of them made it.
TEST_F(DeviceNotices, AnotherHandleOnTheDeviceHearsOfTheChangeToo) {
  TUsbAudioHandle other = 0;
  ASSERT_EQ(TUSBAUDIO_OpenDeviceByIndex(0, &other), TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  // The change goes through one handle and is heard on the other.
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(other, 96000), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(signals_.load(), 1);
  EXPECT_EQ(drain(), (std::vector<Notice>{{kDriverNotifySampleRate, {0x00, 0x01, 0x00, 0x01, 0x00, kInternal}}}));
  uint32_t kind = 0;
  uint8_t data[64] = {};
  uint32_t returned = 0;
  EXPECT_EQ(TUSBAUDIO_ReadDeviceNotification(other, &kind, data, sizeof data, &returned),
            TUSBAUDIO_STATUS_NOT_AVAILABLE)
      << "a handle that did not register hears nothing";
  // TearDown() only knows the fixture's handle, so this one is closed here.
  EXPECT_EQ(TUSBAUDIO_CloseDevice(other), TUSBAUDIO_STATUS_SUCCESS);
}

TEST_F(DeviceNotices, CategoriesZeroEndTheNoticesAndAClosedHandleHasNone) {
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 96000), TUSBAUDIO_STATUS_SUCCESS);
  // No callback is needed when the categories are zero.
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, 0, nullptr, nullptr), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(drain(), std::vector<Notice>{}) << "what was queued goes with the registration";
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 48000), TUSBAUDIO_STATUS_SUCCESS);
  // Still 1 from the first change, so the second one called nothing.
  EXPECT_EQ(signals_.load(), 1);
  EXPECT_EQ(drain(), std::vector<Notice>{});

  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_CloseDevice(handle_), TUSBAUDIO_STATUS_SUCCESS);
  // The old number is kept for the calls below, while the fixture's handle becomes zero so that it
  // is not closed twice.
  const TUsbAudioHandle closed = std::exchange(handle_, 0);
  uint32_t kind = 0;
  uint8_t data[64] = {};
  uint32_t returned = 0;
  EXPECT_EQ(TUSBAUDIO_ReadDeviceNotification(closed, &kind, data, sizeof data, &returned),
            TUSBAUDIO_STATUS_INVALID_HANDLE);
  EXPECT_EQ(TUSBAUDIO_RegisterDeviceNotification(closed, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_INVALID_HANDLE);
}

// What the function reports on its own: each message stands for the notices
// the device object acts on, carrying the message itself.
TEST_F(DeviceNotices, WhatTheFunctionReportsIsNoticedAsItsKind) {
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  using Send = std::function<bool()>;
  // The expected messages are built with the table, but the sending is wrapped in functions so
  // that each report goes out only when its row is reached.
  const struct {
    const char* what;
    Send send;
    Bytes message;
    std::vector<uint32_t> kinds;
  } cases[] = {
      {"the clock's own rate", [&] { return audio_->changeSampleRate(usb_, kInternal, 48000); },
       audio_->interruptMessage(kInternal, Usb::AudioControl::samplingFrequency), {kDriverNotifySampleRate}},
      {"the clock's offered rates",
       [&] {
         return audio_->notifyControlChanged(usb_, kInternal, Usb::AudioControl::samplingFrequency, 0,
                                             Usb::AudioInterrupt::range);
       },
       audio_->interruptMessage(kInternal, Usb::AudioControl::samplingFrequency, 0, Usb::AudioInterrupt::range),
       {kDriverNotifyParameters}},
      {"the selector's choice", [&] { return audio_->notifyControlChanged(usb_, kSelector, 0x01); },
       audio_->interruptMessage(kSelector, 0x01), {kDriverNotifyParameters, kDriverNotifySampleRate}},
      {"a clock's validity", [&] { return audio_->notifyControlChanged(usb_, kSpdif, 0x02); },
       audio_->interruptMessage(kSpdif, 0x02), {kDriverNotifyState}},
      {"a feature unit's volume", [&] { return audio_->notifyControlChanged(usb_, 0x05, 0x02, 1); },
       audio_->interruptMessage(0x05, 0x02, 1), {kDriverNotifyState}},
  };
  for (const auto& row : cases) {
    // A row can raise more than one signal and earlier rows have raised some, so the test waits
    // for any increase over this value.
    const int before = signals_.load();
    ASSERT_TRUE(row.send()) << row.what;
    ASSERT_TRUE(eventually([&] { return signals_.load() > before; })) << row.what;
    std::vector<Notice> expected;
    for (uint32_t kind : row.kinds) expected.push_back({kind, row.message});
    // The drain follows the first signal of the row, and the selector's row expects two records
    // from it. Both must therefore be queued before the callback is called.
    EXPECT_EQ(drain(), expected) << row.what;
  }
  // A memory change carries nothing a client follows: the next message is
  // the first heard.
  ASSERT_TRUE(audio_->notifyControlChanged(usb_, kInternal, 0x01, 0, Usb::AudioInterrupt::mem));
  ASSERT_TRUE(audio_->changeSampleRate(usb_, kInternal, 96000));
  std::vector<Notice> heard;
  ASSERT_TRUE(eventually([&] {
    // drain() empties the queue, so what it returns is gathered outside the condition, which may
    // run several times.
    for (const Notice& notice : drain()) heard.push_back(notice);
    return !heard.empty();
  }));
  EXPECT_EQ(heard, (std::vector<Notice>{
                       {kDriverNotifySampleRate, audio_->interruptMessage(kInternal, Usb::AudioControl::samplingFrequency)}}));
  EXPECT_EQ(TUSBAUDIO_ReadDeviceNotification(handle_, nullptr, nullptr, 0, nullptr), TUSBAUDIO_STATUS_INVALID_PARAMETER);
}

// A host's change that the function announces too is heard twice, which a
// client takes as one change; only the function's own report needs the
// endpoint, and a function without one still tells of the library's changes.
TEST_F(DeviceNotices, AnAnnouncedChangeMadeThroughTheLibraryAndAFunctionWithoutAnEndpoint) {
  plug(true);
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 48000), TUSBAUDIO_STATUS_SUCCESS);
  // The library's own notice comes during the call and the function's report later from the
  // reading thread, so the second has to be waited for.
  ASSERT_TRUE(eventually([&] { return signals_.load() == 2; }));
  const Notice rate{kDriverNotifySampleRate, audio_->interruptMessage(kInternal, Usb::AudioControl::samplingFrequency)};
  // The two records are equal, so the order in which they arrive does not matter.
  EXPECT_EQ(drain(), (std::vector<Notice>{rate, rate}));

  plug(false, 0);
  // plug() leaves the two signals from the first half in place.
  signals_ = 0;
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_FALSE(Usb::claimed(usb_, 0)) << "nothing to read: the control interface stays free";
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 96000), TUSBAUDIO_STATUS_SUCCESS);
  // No wait is needed, as without an endpoint the library's own notice is the only source.
  EXPECT_EQ(signals_.load(), 1);
  EXPECT_EQ(drain().size(), 1u);
}

// Ending the notices, closing the handle or losing the device ends the
// reading at once and gives the interface back; nothing waits for ever.
TEST_F(DeviceNotices, TheReadingEndsWithTheRegistrationTheHandleOrTheDevice) {
  for (const char* end : {"unregistered", "closed", "unplugged"}) {
    SCOPED_TRACE(end);
    // Each way of ending starts from a new device, since the pass before may have closed the
    // handle or unplugged it.
    plug(false);
    ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
              TUSBAUDIO_STATUS_SUCCESS);
    ASSERT_TRUE(eventually([&] { return Usb::pendingTransfers(usb_) == 1; })) << "one read waits on the endpoint";
    EXPECT_TRUE(Usb::claimed(usb_, 0));
    // Turned into a string so that the comparisons below look at the text and not at pointers.
    const std::string which = end;
    if (which == "unregistered") {
      ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, 0, nullptr, nullptr), TUSBAUDIO_STATUS_SUCCESS);
    } else if (which == "closed") {
      ASSERT_EQ(TUSBAUDIO_CloseDevice(std::exchange(handle_, 0)), TUSBAUDIO_STATUS_SUCCESS);
    } else {
      Usb::unplug(usb_);
      // Gives the reading thread a moment to meet the loss by itself before the registration is
      // ended.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Ending the notices still succeeds when the device has already gone.
      ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, 0, nullptr, nullptr), TUSBAUDIO_STATUS_SUCCESS);
      // The checks below need a device that is still plugged in.
      continue;
    }
    // Checked without waiting: the read must be over and the interface given back by the time the
    // ending call returns.
    EXPECT_EQ(Usb::pendingTransfers(usb_), 0);
    EXPECT_FALSE(Usb::claimed(usb_, 0));
    const int before = signals_.load();
    ASSERT_TRUE(audio_->changeSampleRate(usb_, kInternal, 48000));
    // Nothing signals the absence of a callback, so a late one is given 20 ms to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(signals_.load(), before) << "no callback after the end";
  }
}

// A client may end its notices, or close its handle, from inside the
// callback, on the library's reading thread or on the thread whose change
// raised the notice: the call returns, the reading ends, nothing more is
// called.
TEST_F(DeviceNotices, TheCallbackMayEndItsOwnNotices) {
  // Shared by the test and the callback, which may run on another thread, hence the atomics. A
  // status of -1 means that the call made inside the callback has not returned yet.
  struct Ending {
    TUsbAudioHandle handle = 0;
    bool close = false;
    std::atomic<int> calls{0};
    std::atomic<int> status{-1};
  };
  const auto end = [](void* context) {
    auto* ending = static_cast<Ending*>(context);
    // Only the first call ends the notices. Later ones are still counted, which is how the last
    // check would notice them.
    if (ending->calls.fetch_add(1) != 0) return;
    ending->status = static_cast<int>(ending->close ? TUSBAUDIO_CloseDevice(ending->handle)
                                                    : TUSBAUDIO_RegisterDeviceNotification(ending->handle, 0, nullptr, nullptr));
  };
  // True makes the callback run on the reading thread, false on this one, inside the call that
  // sets the rate. With two ways of ending that gives four passes.
  for (const bool fromDevice : {true, false}) {
    for (const bool close : {false, true}) {
      SCOPED_TRACE(std::string(fromDevice ? "the function's report, " : "a change through the library, ") +
                   (close ? "closed" : "unregistered"));
      plug(false);
      Ending ending;
      // Both fields are set before registering, because the callback may read them as soon as it
      // is known to the library.
      ending.handle = handle_;
      ending.close = close;
      ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, end, &ending),
                TUSBAUDIO_STATUS_SUCCESS);
      // Waits until a read is on the endpoint, so that in the next step the function's report has
      // something to answer.
      ASSERT_TRUE(eventually([&] { return Usb::pendingTransfers(usb_) == 1; }));
      if (fromDevice) {
        ASSERT_TRUE(audio_->changeSampleRate(usb_, kInternal, 48000));
      } else {
        // The call has to succeed even when its own callback closes the handle it was given.
        ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 96000), TUSBAUDIO_STATUS_SUCCESS);
      }
      ASSERT_TRUE(eventually([&] { return ending.status.load() != -1; }));
      EXPECT_EQ(ending.status.load(), TUSBAUDIO_STATUS_SUCCESS);
      // The callback has already closed it, so the next plug() and TearDown() must not.
      if (close) handle_ = 0;
      // Waited for, unlike the checks after an ending from outside: a reading thread that ends its
      // own notices cannot wait for itself to finish.
      EXPECT_TRUE(eventually([&] { return Usb::pendingTransfers(usb_) == 0 && !Usb::claimed(usb_, 0); }));
      ASSERT_TRUE(audio_->changeSampleRate(usb_, kInternal, 44100));
      // A change through the library needs an open handle, so this half is left out after a close.
      if (!close) {
        ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 48000), TUSBAUDIO_STATUS_SUCCESS);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // One call in total, although the device and, while the handle is open, the library have
      // both changed the rate since.
      EXPECT_EQ(ending.calls.load(), 1) << "no callback after the end";
    }
  }
}

}  // namespace
