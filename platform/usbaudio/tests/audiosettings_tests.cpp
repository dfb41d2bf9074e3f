// The audio settings of the driver API against the simulated audio
// interface: rates, clocks and formats as the application reads and sets
// them, and a device that refuses a request.
#include <gtest/gtest.h>
#include <usbaudio/driverrecords.h>
#include <usbaudio/tusbaudioapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "simbus/usb.h"
#include "simbus/usbdevices.h"

namespace {

namespace Usb = SimBus::Usb;
using Fault = Usb::AudioFunction::Fault;

// The id of the clock that is selected when the device is plugged in, as the tests read it back
// before choosing another.
constexpr uint8_t kInternal = 0x10;
constexpr uint8_t kSpdif = 0x11;

// The internal clock names no rates and so offers the four of the device, while the external one
// has its own single rate. Formats are channels, bytes per sample and bits.
Usb::AudioDevice::Options twoClocks() {
  Usb::AudioDevice::Options options;
  options.audio.sampleRates = {44100, 48000, 88200, 96000};
  options.audio.clockSources = {{.id = kInternal, .name = u"Internal"},
                                {.id = kSpdif, .name = u"S/PDIF In", .internal = false, .rates = {48000}}};
  options.audio.playbackFormats = {{2, 3, 24}, {2, 2, 16}};
  options.audio.captureFormats = {{4, 3, 24}};
  return options;
}

// Tests share one simulated bus, so it is reset before and after each of them. A test calls plug()
// before it uses any other helper, as that fills the handle and the device's side of the
// connection.
class AudioSettings : public ::testing::Test {
 protected:
  void SetUp() override { Usb::reset(); }
  void TearDown() override {
    // Zero means no device was opened, for instance when plug() failed on the way. The handle is
    // closed while the simulated device still exists.
    if (handle_ != 0) TUSBAUDIO_CloseDevice(handle_);
    Usb::reset();
  }

  // Devices are enumerated before one is opened by index, and index 0 is this device because the
  // bus was empty. A failed assertion here leaves only plug(), not the test that called it.
  void plug(Usb::AudioDevice::Options options) {
    auto [usb, device] = Usb::AudioDevice::plugNew(std::move(options));
    usb_ = usb;
    // The device's side is kept so that a test can compare what the library says with what the
    // device really received.
    audio_ = device->audio();
    ASSERT_EQ(TUSBAUDIO_EnumerateDevices(), TUSBAUDIO_STATUS_SUCCESS);
    ASSERT_EQ(TUSBAUDIO_OpenDeviceByIndex(0, &handle_), TUSBAUDIO_STATUS_SUCCESS);
  }

  std::vector<uint32_t> rates() {
    uint32_t list[16] = {};
    uint32_t count = 0;
    EXPECT_EQ(TUSBAUDIO_GetSupportedSampleRates(handle_, 16, list, &count), TUSBAUDIO_STATUS_SUCCESS);
    // The count is cut to the list's size, so a wrong count fails a comparison and does not read
    // past the array.
    return std::vector<uint32_t>(list, list + std::min<uint32_t>(count, 16));
  }

  uint32_t currentRate() {
    uint32_t rate = 0;
    EXPECT_EQ(TUSBAUDIO_GetCurrentSampleRate(handle_, &rate), TUSBAUDIO_STATUS_SUCCESS);
    return rate;
  }

  // The formats of one direction as the application shows them.
  std::vector<std::string> formats(uint32_t isInput) {
    // The number 10 is the list's size in the declaration, in the call and in the loop's bound;
    // the three change together.
    DriverStreamFormat list[10] = {};
    uint32_t count = 0;
    EXPECT_EQ(TUSBAUDIO_GetSupportedStreamFormats(handle_, isInput, 10, list, &count), TUSBAUDIO_STATUS_SUCCESS);
    std::vector<std::string> shown;
    for (uint32_t i = 0; i < count && i < 10; ++i) shown.push_back(shownFormat(list[i]));
    return shown;
  }

  static std::string shownFormat(const DriverStreamFormat& format) {
    char text[32];
    std::snprintf(text, sizeof text, "%d ch, %d bit", int(format.channelCount), int(format.bitsPerSample));
    return text;
  }

  // Counts class requests sent to an interface (0x21). Choosing an alternate setting is a standard
  // request with type 0x01 and is not counted.
  size_t setRequests() {
    size_t count = 0;
    for (const Usb::AudioFunction::Request& request : audio_->requests()) {
      count += request.setup.requestType == 0x21 ? 1 : 0;
    }
    return count;
  }

  Usb::UsbDevice usb_{};
  std::shared_ptr<Usb::AudioFunction> audio_;
  TUsbAudioHandle handle_ = 0;
};

TEST_F(AudioSettings, ListsTheClocksRatesAndSetsARate) {
  plug(twoClocks());
  EXPECT_EQ(rates(), (std::vector<uint32_t>{44100, 48000, 88200, 96000}));
  EXPECT_EQ(currentRate(), 44100u);

  EXPECT_EQ(TUSBAUDIO_SetSampleRate(handle_, 96000), TUSBAUDIO_STATUS_SUCCESS);
  // Read from the device first and through the API next, so a rate merely remembered by the
  // library would not pass.
  EXPECT_EQ(audio_->sampleRate(kInternal), 96000u);
  EXPECT_EQ(currentRate(), 96000u);

  // A rate the clock does not offer never reaches the device.
  const size_t setsBefore = setRequests();
  EXPECT_EQ(TUSBAUDIO_SetSampleRate(handle_, 22050), TUSBAUDIO_STATUS_INVALID_PARAMETER);
  // An unchanged count shows that the library refused the rate by itself; the status alone could
  // also come from a device that was asked.
  EXPECT_EQ(setRequests(), setsBefore);
  EXPECT_EQ(audio_->sampleRate(kInternal), 96000u);

  // Too small a list gives the count it needs and writes nothing.
  uint32_t list[2] = {7, 7};
  uint32_t count = 0;
  // The sevens put in the list beforehand show that nothing was written, while the count still
  // gives the 4 entries a second call needs room for.
  EXPECT_EQ(TUSBAUDIO_GetSupportedSampleRates(handle_, 2, list, &count), TUSBAUDIO_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(list[0], 7u);
}

TEST_F(AudioSettings, NamesTheClocksAndSwitchesThroughTheSelector) {
  plug(twoClocks());
  DriverClockSource sources[4] = {};
  uint32_t count = 0;
  // The API takes a pointer to 32-bit values, hence the cast, but the 4 counts records of the
  // array.
  ASSERT_EQ(TUSBAUDIO_GetSupportedClockSources(handle_, 4, reinterpret_cast<uint32_t*>(sources), &count),
            TUSBAUDIO_STATUS_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(sources[0].id, kInternal);
  EXPECT_EQ(std::u16string(sources[0].name), u"Internal");
  EXPECT_EQ(sources[1].id, kSpdif);
  EXPECT_EQ(std::u16string(sources[1].name), u"S/PDIF In");

  uint32_t current = 0;
  ASSERT_EQ(TUSBAUDIO_GetCurrentClockSource(handle_, &current), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(current, kInternal);
  // The client passes the clock's own id, not its position among the selector's inputs.
  ASSERT_EQ(TUSBAUDIO_SetCurrentClockSource(handle_, kSpdif), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(audio_->selectedClock(), kSpdif);
  ASSERT_EQ(TUSBAUDIO_GetCurrentClockSource(handle_, &current), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(current, kSpdif);
  // The rates now are the external clock's.
  EXPECT_EQ(currentRate(), 48000u);
  // Both the current rate and the list follow the selected clock without any further call.
  EXPECT_EQ(rates(), (std::vector<uint32_t>{48000}));

  // No clock has this id, so the choice is refused and the selector keeps the external clock.
  EXPECT_EQ(TUSBAUDIO_SetCurrentClockSource(handle_, 0x33), TUSBAUDIO_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(audio_->selectedClock(), kSpdif);

  audio_->setClockValid(kSpdif, false);
  uint32_t status = 7;
  // The status belongs to the clock asked about, selected or not: the external clock is selected
  // and invalid, while the internal one beside it still gives 1.
  ASSERT_EQ(TUSBAUDIO_GetClockSourceStatus(handle_, kSpdif, &status), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(TUSBAUDIO_GetClockSourceStatus(handle_, kInternal, &status), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(status, 1u);
}

TEST_F(AudioSettings, AFunctionWithOneClockHasNoSelectorToAsk) {
  Usb::AudioDevice::Options options;
  options.audio.clockSources = {{.id = 0x18, .name = u"Internal Clock"}};
  plug(options);
  uint32_t current = 0;
  ASSERT_EQ(TUSBAUDIO_GetCurrentClockSource(handle_, &current), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(current, 0x18u);
  // Choosing the only clock succeeds although there is no selector to set.
  EXPECT_EQ(TUSBAUDIO_SetCurrentClockSource(handle_, 0x18), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(TUSBAUDIO_SetSampleRate(handle_, 48000), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(audio_->sampleRate(0x18), 48000u);
}

TEST_F(AudioSettings, FormatsOfEachDirectionAndChoosingOneSelectsItsSetting) {
  plug(twoClocks());
  // Direction 0 is playback and 1 is capture, seen from the host.
  EXPECT_EQ(formats(0), (std::vector<std::string>{"2 ch, 24 bit", "2 ch, 16 bit"}));
  EXPECT_EQ(formats(1), (std::vector<std::string>{"4 ch, 24 bit"}));

  DriverStreamFormat current{};
  ASSERT_EQ(TUSBAUDIO_GetCurrentStreamFormat(handle_, 0, &current), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(shownFormat(current), "2 ch, 24 bit");

  // The last argument is a position in the list, not a setting number. Setting 0 is the idle one,
  // so position 1 becomes alternate setting 2, which the search below looks for.
  ASSERT_EQ(TUSBAUDIO_SetCurrentStreamFormat(handle_, 0, 1), TUSBAUDIO_STATUS_SUCCESS);
  const std::optional<uint8_t> playback = audio_->playbackInterface();
  ASSERT_TRUE(playback.has_value());
  bool selected = false;
  for (const Usb::AudioFunction::Request& request : audio_->requests()) {
    // A SET_INTERFACE request: standard, to an interface (0x01), request 0x0B, with the setting in
    // the value and the interface in the index. The whole record is searched since other requests
    // may come before or after it.
    selected = selected || (request.setup.requestType == 0x01 && request.setup.request == 0x0B &&
                            request.setup.value == 2 && request.setup.index == *playback);
  }
  EXPECT_TRUE(selected) << "no SET_INTERFACE of setting 2 on the playback interface";
  ASSERT_EQ(TUSBAUDIO_GetCurrentStreamFormat(handle_, 0, &current), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(shownFormat(current), "2 ch, 16 bit");

  // Two formats give positions 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(TUSBAUDIO_SetCurrentStreamFormat(handle_, 0, 2), TUSBAUDIO_STATUS_INVALID_PARAMETER);
  uint32_t channels = 0;
  ASSERT_EQ(TUSBAUDIO_GetStreamChannelCount(handle_, 1, &channels), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(channels, 4u);
}

TEST_F(AudioSettings, ADeviceWithoutCaptureHasNoInputChannels) {
  Usb::AudioDevice::Options options;
  // An explicit empty list takes the place of whatever the options hold by default.
  options.audio.captureFormats = {};
  plug(options);
  EXPECT_TRUE(formats(1).empty());
  uint32_t channels = 7;
  // A missing direction is a success with zero channels, not an error. The 7 put in beforehand
  // shows that the zero was really written.
  ASSERT_EQ(TUSBAUDIO_GetStreamChannelCount(handle_, 1, &channels), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(channels, 0u);
  ASSERT_EQ(TUSBAUDIO_GetStreamChannelCount(handle_, 0, &channels), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_EQ(channels, 2u);
}

TEST_F(AudioSettings, ARefusedOrCutRequestIsAnError) {
  struct Case {
    const char* what;
    Fault fault;
    // A plain function pointer, so the lambdas in the table capture nothing and get the handle as
    // their argument.
    TUsbAudioStatus (*call)(TUsbAudioHandle);
  };
  // Reading and setting the rate share the request code, and the in flag tells them apart. The
  // cuts fall inside a value: 2 of a rate's 4 bytes, and 9 bytes of ranges, which is the count and
  // 7 of the first range's 12.
  const Case cases[] = {
      {"current rate stalled",
       {.request = Usb::AudioRequest::cur, .control = Usb::AudioControl::samplingFrequency, .entity = kInternal},
       [](TUsbAudioHandle h) { uint32_t rate = 0; return TUSBAUDIO_GetCurrentSampleRate(h, &rate); }},
      {"current rate cut to two bytes",
       {.request = Usb::AudioRequest::cur, .control = Usb::AudioControl::samplingFrequency, .entity = kInternal,
        .action = Fault::Action::truncate, .length = 2},
       [](TUsbAudioHandle h) { uint32_t rate = 0; return TUSBAUDIO_GetCurrentSampleRate(h, &rate); }},
      {"rate ranges stalled",
       {.request = Usb::AudioRequest::range, .control = Usb::AudioControl::samplingFrequency, .entity = kInternal},
       [](TUsbAudioHandle h) { uint32_t list[8]; uint32_t n = 0; return TUSBAUDIO_GetSupportedSampleRates(h, 8, list, &n); }},
      {"rate ranges cut inside a range",
       {.request = Usb::AudioRequest::range, .control = Usb::AudioControl::samplingFrequency, .entity = kInternal,
        .action = Fault::Action::truncate, .length = 9},
       [](TUsbAudioHandle h) { uint32_t list[8]; uint32_t n = 0; return TUSBAUDIO_GetSupportedSampleRates(h, 8, list, &n); }},
      {"setting the rate stalled",
       {.request = Usb::AudioRequest::cur, .control = Usb::AudioControl::samplingFrequency, .entity = kInternal,
        .in = false},
       [](TUsbAudioHandle h) { return TUSBAUDIO_SetSampleRate(h, 48000); }},
      {"the selector stalled",
       {.request = Usb::AudioRequest::cur, .control = Usb::AudioControl::clockSelector, .entity = 0x20},
       [](TUsbAudioHandle h) { uint32_t id = 0; return TUSBAUDIO_GetCurrentClockSource(h, &id); }},
      {"clock validity stalled",
       {.request = Usb::AudioRequest::cur, .control = Usb::AudioControl::clockValid, .entity = kSpdif},
       [](TUsbAudioHandle h) { uint32_t valid = 0; return TUSBAUDIO_GetClockSourceStatus(h, kSpdif, &valid); }},
  };
  plug(twoClocks());
  for (const Case& entry : cases) {
    // Only one fault is active at a time, so a row cannot fail because of the one before it.
    audio_->clearFaults();
    audio_->addFault(entry.fault);
    const TUsbAudioStatus status = entry.call(handle_);
    // Any error will do here; the rows do not fix which one.
    EXPECT_NE(status, TUSBAUDIO_STATUS_SUCCESS) << entry.what;
  }
  audio_->clearFaults();
  // The same handle works again once the faults are gone, and the refused setting left the rate as
  // it was.
  EXPECT_EQ(currentRate(), 44100u);
}

TEST_F(AudioSettings, AnUnpluggedDeviceFailsItsSettingsCalls) {
  plug(twoClocks());
  // The handle stays open after the device has gone, and TearDown() still closes it.
  Usb::unplug(usb_);
  uint32_t rate = 7;
  EXPECT_NE(TUSBAUDIO_GetCurrentSampleRate(handle_, &rate), TUSBAUDIO_STATUS_SUCCESS);
  // A failed call leaves the caller's value alone.
  EXPECT_EQ(rate, 7u);
  uint32_t count = 0;
  // A size of 0 and no list ask only for the count, and even that fails once the device is gone.
  EXPECT_NE(TUSBAUDIO_GetSupportedStreamFormats(handle_, 0, 0, nullptr, &count), TUSBAUDIO_STATUS_SUCCESS);
  EXPECT_NE(TUSBAUDIO_SetCurrentStreamFormat(handle_, 0, 0), TUSBAUDIO_STATUS_SUCCESS);
}

}  // namespace
