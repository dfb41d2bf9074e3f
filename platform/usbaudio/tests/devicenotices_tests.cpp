// The driver API's device notices on the simulated audio interface: what a
// client hears of the changes made through the library, by category, and
// registration ending them.
#include <gtest/gtest.h>
#include <usbaudio/driverrecords.h>
#include <usbaudio/tusbaudioapi.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "simbus/usb.h"
#include "simbus/usbdevices.h"

namespace {

namespace Usb = SimBus::Usb;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kInternal = 0x10;
constexpr uint8_t kSpdif = 0x11;
constexpr uint8_t kSelector = 0x20;

struct Notice {
  uint32_t kind = 0;
  Bytes message;
  bool operator==(const Notice&) const = default;
};

void count(void* context) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }

class DeviceNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    Usb::reset();
    Usb::AudioDevice::Options options;
    options.audio.sampleRates = {44100, 48000, 96000};
    options.audio.clockSources = {{.id = kInternal, .name = u"Internal"},
                                  {.id = kSpdif, .name = u"S/PDIF In", .internal = false, .rates = {48000}}};
    auto [usb, device] = Usb::AudioDevice::plugNew(std::move(options));
    usb_ = usb;
    (void)device;
    ASSERT_EQ(TUSBAUDIO_EnumerateDevices(), TUSBAUDIO_STATUS_SUCCESS);
    ASSERT_EQ(TUSBAUDIO_OpenDeviceByIndex(0, &handle_), TUSBAUDIO_STATUS_SUCCESS);
  }
  void TearDown() override {
    if (handle_ != 0) TUSBAUDIO_CloseDevice(handle_);
    Usb::reset();
  }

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
      notice.message.assign(data, data + returned);
      read.push_back(notice);
    }
  }

  Usb::UsbDevice usb_ = 0;
  TUsbAudioHandle handle_ = 0;
  std::atomic<int> signals_{0};
};

TEST_F(DeviceNotices, ChangesMadeThroughTheLibraryAreNoticedByCategory) {
  EXPECT_EQ(drain(), std::vector<Notice>{}) << "nothing before registering";
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 96000), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(signals_.load(), 1);
  const Bytes rateMessage = {0x00, 0x01, 0x00, 0x01, 0x00, kInternal};
  EXPECT_EQ(drain(), (std::vector<Notice>{{kDriverNotifySampleRate, rateMessage}}));

  // A refused rate changes nothing and tells nothing.
  EXPECT_EQ(TUSBAUDIO_SetSampleRate(handle_, 22050), TUSBAUDIO_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(signals_.load(), 1);

  ASSERT_EQ(TUSBAUDIO_SetCurrentClockSource(handle_, kSpdif), TUSBAUDIO_STATUS_SUCCESS);
  const Bytes selectorMessage = {0x00, 0x01, 0x00, 0x01, 0x00, kSelector};
  EXPECT_EQ(drain(), (std::vector<Notice>{{kDriverNotifyParameters, selectorMessage},
                                          {kDriverNotifySampleRate, selectorMessage}}));

  // Only the categories asked for.
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategorySampleRate, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_SetCurrentClockSource(handle_, kInternal), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(drain(), (std::vector<Notice>{{kDriverNotifySampleRate, selectorMessage}}));

  // A record that does not fit stays for a larger buffer.
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 48000), TUSBAUDIO_STATUS_SUCCESS);
  uint32_t kind = 0;
  uint8_t small[5] = {};
  uint32_t returned = 0;
  EXPECT_EQ(TUSBAUDIO_ReadDeviceNotification(handle_, &kind, small, sizeof small, &returned),
            TUSBAUDIO_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(drain().size(), 1u);
  EXPECT_EQ(TUSBAUDIO_ReadDeviceNotification(handle_, nullptr, small, sizeof small, &returned),
            TUSBAUDIO_STATUS_INVALID_PARAMETER);
}

// A driver's clients all hear of a change, whichever of them made it.
TEST_F(DeviceNotices, AnotherHandleOnTheDeviceHearsOfTheChangeToo) {
  TUsbAudioHandle other = 0;
  ASSERT_EQ(TUSBAUDIO_OpenDeviceByIndex(0, &other), TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(other, 96000), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(signals_.load(), 1);
  EXPECT_EQ(drain(), (std::vector<Notice>{{kDriverNotifySampleRate, {0x00, 0x01, 0x00, 0x01, 0x00, kInternal}}}));
  uint32_t kind = 0;
  uint8_t data[64] = {};
  uint32_t returned = 0;
  EXPECT_EQ(TUSBAUDIO_ReadDeviceNotification(other, &kind, data, sizeof data, &returned),
            TUSBAUDIO_STATUS_NOT_AVAILABLE)
      << "a handle that did not register hears nothing";
  EXPECT_EQ(TUSBAUDIO_CloseDevice(other), TUSBAUDIO_STATUS_SUCCESS);
}

TEST_F(DeviceNotices, CategoriesZeroEndTheNoticesAndAClosedHandleHasNone) {
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 96000), TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, 0, nullptr, nullptr), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(drain(), std::vector<Notice>{}) << "what was queued goes with the registration";
  ASSERT_EQ(TUSBAUDIO_SetSampleRate(handle_, 48000), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(signals_.load(), 1);
  EXPECT_EQ(drain(), std::vector<Notice>{});

  ASSERT_EQ(TUSBAUDIO_RegisterDeviceNotification(handle_, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(TUSBAUDIO_CloseDevice(handle_), TUSBAUDIO_STATUS_SUCCESS);
  const TUsbAudioHandle closed = std::exchange(handle_, 0);
  uint32_t kind = 0;
  uint8_t data[64] = {};
  uint32_t returned = 0;
  EXPECT_EQ(TUSBAUDIO_ReadDeviceNotification(closed, &kind, data, sizeof data, &returned),
            TUSBAUDIO_STATUS_INVALID_HANDLE);
  EXPECT_EQ(TUSBAUDIO_RegisterDeviceNotification(closed, kDriverNotifyCategories, &count, &signals_),
            TUSBAUDIO_STATUS_INVALID_HANDLE);
}

}  // namespace
