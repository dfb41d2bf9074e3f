// The adapter of an audio interface in its application, against a driver
// that keeps its state in memory the way the USB-audio driver reports it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <usbaudio/driverrecords.h>

#include "families/models/devicemodelrecord.h"
#include "families/sdkdevices/sdkdeviceadapter.h"
#include "families/sdkdevices/sdkfirmwareupdater.h"
#include "hostinterfaces/resultcodes.h"
#include "sdk/devices/device.h"

using namespace Gearbay::Host;

namespace {

// An arbitrary value that the fake compares with what it receives, so an adapter that passes
// another handle gets a failure when it lists clock sources.
constexpr TUsbAudioHandle kHandle = 7;

// The state behind the fake driver table. Table functions read and write these fields directly, so
// a test can set up what the driver reports and see what the adapter has set.
struct FakeDriver {
  DriverAsioInstanceInfo instance{};
  bool instanceReadable = true;
  std::vector<DriverClockSource> clocks;
  uint32_t currentClock = 0;
  // Indexed by the driver's isInput argument: 0 holds the output formats, 1 the input formats.
  // `currentFormat` follows the same order.
  std::vector<DriverStreamFormat> formats[2];
  DriverStreamFormat currentFormat[2]{};
  // Event codes waiting to be read, oldest first.
  std::vector<uint32_t> notices;
  TUsbAudioNotifyCallback callback = nullptr;
  void* context = nullptr;
  std::vector<uint32_t> registrations;  // the categories asked for, 0 to stop
};

// The table's lambdas capture nothing, so they reach the test's state through this pointer. It
// must be set before a function that uses it is called.
FakeDriver* driver = nullptr;

// The record starts zeroed and the copy leaves out the terminator, so the name ends at the first
// untouched zero. The length is not checked: `name` must be shorter than the record's field.
DriverClockSource clock(uint32_t id, const char16_t* name) {
  DriverClockSource source{};
  source.id = id;
  std::char_traits<char16_t>::copy(source.name, name, std::char_traits<char16_t>::length(name));
  return source;
}

TUsbAudioStatus fail() { return TUSBAUDIO_STATUS_FAILED; }

// Entries not assigned here keep what the table's constructor gives them. GetCurrentSampleRate is
// one of these; the test of a driver without instances supplies its own.
korsdk::TUsbAudioApiTable fakeTable() {
  korsdk::TUsbAudioApiTable table;
  table.TUSBAUDIO_GetASIOInstanceCount = [] { return uint32_t(1); };
  table.TUSBAUDIO_GetASIOInstanceDetails = [](uint32_t index, void*, uint32_t) -> TUsbAudioStatus {
    return index == 0 ? TUSBAUDIO_STATUS_SUCCESS : fail();
  };
  // A buffer smaller than the record fails, as does an unreadable instance. This general failure
  // is distinct from "not supported", which the adapter takes to mean that the driver has no
  // instances.
  table.TUSBAUDIO_GetASIOInstanceInfo = [](uint32_t index, void* info, uint32_t capacity) -> TUsbAudioStatus {
    if (index != 0 || !driver->instanceReadable || capacity < sizeof(DriverAsioInstanceInfo)) return fail();
    std::memcpy(info, &driver->instance, sizeof driver->instance);
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  // Stored in the instance record itself, so the next GetASIOInstanceInfo reports the new size, as
  // SetSampleRate does for the rate.
  table.TUSBAUDIO_SetASIOBufferPreferredSize = [](uint32_t size) -> TUsbAudioStatus {
    driver->instance.bufferSize = size;
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  // `capacity` and `count` are in records, although `sources` is typed as a pointer to 32-bit
  // words. With room for 10 and three clocks, three whole records are copied and the count is 3.
  table.TUSBAUDIO_GetSupportedClockSources = [](TUsbAudioHandle handle, uint32_t capacity, uint32_t* sources,
                                                uint32_t* count) -> TUsbAudioStatus {
    if (handle != kHandle) return fail();
    *count = uint32_t(std::min<size_t>(capacity, driver->clocks.size()));
    std::memcpy(sources, driver->clocks.data(), *count * sizeof(DriverClockSource));
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  table.TUSBAUDIO_GetCurrentClockSource = [](TUsbAudioHandle, uint32_t* id) -> TUsbAudioStatus {
    *id = driver->currentClock;
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  table.TUSBAUDIO_SetCurrentClockSource = [](TUsbAudioHandle, uint32_t id) -> TUsbAudioStatus {
    driver->currentClock = id;
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  table.TUSBAUDIO_SetSampleRate = [](TUsbAudioHandle, uint32_t rate) -> TUsbAudioStatus {
    driver->instance.sampleRate = rate;
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  // Any nonzero `isInput` selects index 1, and the count is cut to the capacity as for the clock
  // sources.
  table.TUSBAUDIO_GetSupportedStreamFormats = [](TUsbAudioHandle, uint32_t isInput, uint32_t capacity, void* formats,
                                                 uint32_t* count) -> TUsbAudioStatus {
    const std::vector<DriverStreamFormat>& list = driver->formats[isInput != 0];
    *count = uint32_t(std::min<size_t>(capacity, list.size()));
    std::memcpy(formats, list.data(), *count * sizeof(DriverStreamFormat));
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  table.TUSBAUDIO_GetCurrentStreamFormat = [](TUsbAudioHandle, uint32_t isInput, void* format) -> TUsbAudioStatus {
    std::memcpy(format, &driver->currentFormat[isInput != 0], sizeof(DriverStreamFormat));
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  // Each call is logged, the stopping one with categories 0 included, and the last callback and
  // context are kept so that a test can signal as the driver would.
  table.TUSBAUDIO_RegisterDeviceNotification = [](TUsbAudioHandle, uint32_t categories,
                                                  TUsbAudioNotifyCallback callback, void* context) -> TUsbAudioStatus {
    driver->registrations.push_back(categories);
    driver->callback = callback;
    driver->context = context;
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  // Hands out one notice per call, without payload. An empty queue answers with a failure, which
  // tells the reader that nothing is left.
  table.TUSBAUDIO_ReadDeviceNotification = [](TUsbAudioHandle, uint32_t* event, void*, uint32_t,
                                              uint32_t* bytes) -> TUsbAudioStatus {
    if (driver->notices.empty()) return fail();
    *event = driver->notices.front();
    *bytes = 0;
    driver->notices.erase(driver->notices.begin());
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  return table;
}

// An SDK device with the interfaces of the Corvel family's class.
class FakeSdkDevice final : public korsdk::Device,
                            public korsdk::UsbDevicePropertiesInterface,
                            public korsdk::DeviceContainerIdInterface,
                            public korsdk::DeviceChannelIdInterface {
public:
  // The type id ends in the same 1ED8 and 0049 that `properties` gives as vendor and product id.
  FakeSdkDevice() : Device(0x11ED80049, 12) {}

  korsdk::UsbDevicePropertiesInterface* GetUsbDevicePropertiesInterface() override { return this; }
  korsdk::DeviceContainerIdInterface* GetDeviceContainerIdInterface() override { return this; }
  korsdk::DeviceChannelIdInterface* GetDeviceChannelIdInterface() override { return this; }

  TLSTATUS GetDeviceProperties(korsdk::UsbDeviceProperties& read) override {
    read = properties;
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS GetContainerIdString(std::u16string& id) override {
    id = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    return TLSTATUS_SUCCESS;
  }
  // The outputs are written only for the one known id, "IN 3"; for another id they keep the
  // caller's values.
  TLSTATUS GetChannelIndexForChannelId(const std::u16string& id, bool* isInput, uint32_t* index) override {
    if (id != u"IN 3") return TLSTATUS_NOT_FOUND;
    *isInput = true;
    *index = 3;
    return TLSTATUS_SUCCESS;
  }
  TLSTATUS GetChannelIdString(uint32_t, char16_t*, uint32_t) override { return TLSTATUS_NOT_SUPPORTED; }

  // Left open to the tests, which change the serial number between two reads.
  korsdk::UsbDeviceProperties properties{0x1ED8, 0x0049, 0x0104, u"PIO0001", u"Maker", u"Pellor I/O", 0};
};

class SdkDeviceAdapterTest : public ::testing::Test {
protected:
  void SetUp() override {
    driver = &state;
    state.instance.sampleRate = 48000;
    state.instance.bufferSize = 256;
    state.instance.bufferSizeCount = 3;
    state.instance.bufferSizes[0] = 128;
    state.instance.bufferSizes[1] = 256;
    state.instance.bufferSizes[2] = 512;
    state.clocks = {clock(11, u"Internal Clock"), clock(12, u"Optical ADAT In"), clock(13, u"S/PDIF Coaxial")};
    // An id, not an index: 11 is the first source, so the settings read back show clock index 0.
    state.currentClock = 11;
    // Each record gives the bits first and the channels second, so {24, 2} is listed as "2 ch, 24
    // bit".
    state.formats[0] = {{24, 2, {}}, {16, 2, {}}};
    state.formats[1] = {{24, 4, {}}};
    // Equal to the second entry of `formats[0]`, so the format index read back is 1 and cannot be
    // mistaken for a default of 0.
    state.currentFormat[0] = {16, 2, {}};
    state.currentFormat[1] = {24, 4, {}};
    model.lowestRate = 44100;
    // Of the six standard rates this lets four through, 44100 to 96000.
    model.highestRate = 96000;
  }
  // Tests keep their adapters in local variables, which are gone before this runs, so a driver
  // call made while an adapter is destroyed still finds its state.
  void TearDown() override { driver = nullptr; }

  // Returns a configured adapter that is not yet open. `sdkDevice` points into the device the
  // adapter owns and is valid only as long as that adapter lives. The device list is null, which
  // is enough to make an update job but not to start one.
  std::unique_ptr<SdkDeviceAdapter> adapter(bool withDriver = true) {
    auto device = std::make_unique<FakeSdkDevice>();
    sdkDevice = device.get();
    auto made = std::make_unique<SdkDeviceAdapter>(std::move(device), withDriver ? &table : nullptr, kHandle, nullptr,
                                                   SdkListedUnit{0x11ED80049, false, "{6B29FC40-CA47-1067-B31D-00DD010662DA}"});
    made->configure(model);
    return made;
  }

  FakeDriver state;
  korsdk::TUsbAudioApiTable table = fakeTable();
  DeviceModelRecord model;
  FakeSdkDevice* sdkDevice = nullptr;
};

TEST_F(SdkDeviceAdapterTest, DeviceIdAndSerialFollowTheUnitsSerialNumber) {
  struct Case {
    const char16_t* serial;
    const char* deviceId;
    const char* serialNumber;
  } cases[] = {
      {u"0000", "0000_0049", ""},        // a placeholder serial: the product id tells the unit's kind
      {u"", "0000_0049", ""},
      {u"A1B2C3", "A1B2C3", "A1B2C3"},
      {u"00000000", "00000000_0049", ""},
      {u"00001", "00001", ""},           // its own number only from the fifth place
      {u"PIO0001", "PIO0001", "PIO0001"},
  };
  // One adapter serves every case, so readInfo has to ask the device for its serial number on each
  // call; a value kept from the first call would fail the second case that differs.
  auto made = adapter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceId);
    sdkDevice->properties.serialNumberString = c.serial;
    DeviceInfoRecord record;
    ASSERT_EQ(made->readInfo(&record), kResultSuccess);
    EXPECT_STREQ(record.deviceId.c_str(), c.deviceId);
    EXPECT_STREQ(record.serial.c_str(), c.serialNumber);
    EXPECT_EQ(record.typeId, 0x11ED80049u);
    EXPECT_EQ(record.installedVersion, 0x0104);
    EXPECT_EQ(record.flags, 2);
    EXPECT_EQ(record.keepOpenDuringUpdate, 0);
  }
}

TEST_F(SdkDeviceAdapterTest, ListsBufferSizesRatesClockNamesAndFormats) {
  // Two more names to map: the first is recognised by its word clock, the second matches no known
  // kind and falls back to "Internal".
  state.clocks.push_back(clock(14, u"External Wordclock BNC"));
  state.clocks.push_back(clock(15, u"Something Else"));
  auto made = adapter();
  ASSERT_EQ(made->open(nullptr), kResultSuccess);
  AudioParameterLists lists;
  made->fillParameters(&lists);
  EXPECT_EQ(std::vector<int32_t>(lists.bufferSizes.begin(), lists.bufferSizes.end()),
            (std::vector<int32_t>{128, 256, 512}));
  EXPECT_EQ(std::vector<int32_t>(lists.sampleRates.begin(), lists.sampleRates.end()),
            (std::vector<int32_t>{44100, 48000, 88200, 96000}));
  // One name per driver source, in the driver's order and with the second "Internal" kept.
  // Settings choose a clock by its index, so dropping duplicates would shift the sources behind
  // them.
  std::vector<std::string> clocks;
  for (const CoreName32& name : lists.clockSources) clocks.emplace_back(name.c_str());
  EXPECT_EQ(clocks, (std::vector<std::string>{"Internal", "ADAT", "S/PDIF", "Wordclock", "Internal"}));
  ASSERT_EQ(lists.direction0Formats.count(), 2);
  EXPECT_STREQ(lists.direction0Formats[0].c_str(), "2 ch, 24 bit");
  EXPECT_STREQ(lists.direction0Formats[1].c_str(), "2 ch, 16 bit");
  ASSERT_EQ(lists.direction1Formats.count(), 1);
  EXPECT_STREQ(lists.direction1Formats[0].c_str(), "4 ch, 24 bit");

  // A driver that reports no clock source still offers the internal one.
  state.clocks.clear();
  AudioParameterLists bare;
  made->fillParameters(&bare);
  ASSERT_EQ(bare.clockSources.count(), 1);
  EXPECT_STREQ(bare.clockSources[0].c_str(), "Internal");
}

TEST_F(SdkDeviceAdapterTest, SettingsMadeAreTheSettingsReadBack) {
  auto made = adapter();
  ASSERT_EQ(made->open(nullptr), kResultSuccess);
  AudioSettingsRequest before;
  ASSERT_EQ(made->readAudioSettings(&before), kResultSuccess);
  EXPECT_EQ(before.sampleRate, 48000u);
  EXPECT_EQ(before.bufferSize, 256u);
  EXPECT_EQ(before.clockSourceIndex, 0);
  EXPECT_EQ(before.direction0FormatIndex, 1);
  EXPECT_EQ(before.direction1FormatIndex, 0);
  EXPECT_EQ(before.flags, AudioSettingsRequest::kValid);

  // The ADAT flag needs both the ADAT source, index 1, and a high rate: 192000 sets it and 44100
  // on the same source does not. 192000 also lies above the model's highest rate and is still
  // applied, so the model's range limits what is offered, not what can be set.
  struct Case {
    uint32_t rate;
    uint32_t buffer;
    int32_t clockIndex;
    int32_t expectedIndex;
    uint32_t flags;
  } cases[] = {
      {96000, 512, 2, 2, AudioSettingsRequest::kValid},
      {192000, 128, 1, 1, AudioSettingsRequest::kValid | AudioSettingsRequest::kAdatHighRate},
      {44100, 128, 1, 1, AudioSettingsRequest::kValid},
      {48000, 256, 9, 2, AudioSettingsRequest::kValid},  // past the last source: the last one
  };
  // The rows share one adapter and driver, so each starts from the settings of the row before; the
  // third also shows that the ADAT flag goes away again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    AudioSettingsRequest wanted;
    wanted.sampleRate = c.rate;
    wanted.bufferSize = c.buffer;
    wanted.clockSourceIndex = c.clockIndex;
    // The index becomes a driver id and comes back as an index: 2 selects source 13, which is read
    // as 2 again. Index 9 with three sources also ends at 13.
    ASSERT_EQ(made->applyAudioSettings(&wanted), kResultSuccess);
    AudioSettingsRequest read;
    ASSERT_EQ(made->readAudioSettings(&read), kResultSuccess);
    EXPECT_EQ(read.sampleRate, c.rate);
    EXPECT_EQ(read.bufferSize, c.buffer);
    EXPECT_EQ(read.clockSourceIndex, c.expectedIndex);
    EXPECT_EQ(read.flags, c.flags);
  }
}

TEST_F(SdkDeviceAdapterTest, WithoutADriverOrAnInstanceNothingIsReadOrFilled) {
  // Each pass has a single cause of failure: first no driver table while the instance is readable,
  // then a driver whose instance cannot be read.
  for (bool withDriver : {false, true}) {
    SCOPED_TRACE(withDriver);
    state.instanceReadable = withDriver ? false : true;
    auto made = adapter(withDriver);
    // Opening needs the driver but not a readable instance, so in the second pass the failure
    // appears only when settings are read.
    EXPECT_EQ(made->open(nullptr), withDriver ? kResultSuccess : kResultDeviceIoFailed);
    AudioSettingsRequest settings;
    EXPECT_EQ(made->readAudioSettings(&settings), kResultDeviceIoFailed);
    EXPECT_EQ(settings.flags, 0u);
    AudioParameterLists lists;
    made->fillParameters(&lists);
    EXPECT_TRUE(lists.empty());
    // Identity and firmware come from the SDK device, not from the driver.
    DeviceInfoRecord record;
    EXPECT_EQ(made->readInfo(&record), kResultSuccess);
    std::unique_ptr<FirmwareJob> job(made->createUpdateJob());
    EXPECT_NE(job, nullptr);
  }
}

// Each delivery is kept as its own entry, so the number of entries shows whether several notices
// were merged into one call.
class RecordingSink final : public AdapterEventSink {
public:
  void onAdapterEvent(uint32_t flags) override { events.push_back(flags); }
  std::vector<uint32_t> events;
};

// The driver library of a system without ASIO has no instances and says so:
// the device's own rates, clocks and formats are still read and set; only the
// buffer sizes, which belong to an instance, stay empty.
TEST_F(SdkDeviceAdapterTest, ADriverWithoutInstancesStillGivesTheDevicesOwnSettings) {
  // Static so that the lambdas can use it without a capture. It is assigned again on the next line
  // because the initialiser runs only once per process, and a repeated run would start from the
  // last rate.
  static uint32_t deviceRate = 0;
  deviceRate = 44100;
  // The adapter holds a pointer to this table, so entries can be replaced before it is made, as
  // here, or while it is in use, as at the end of the test.
  table.TUSBAUDIO_GetASIOInstanceInfo = [](uint32_t, void*, uint32_t) -> TUsbAudioStatus {
    return TUSBAUDIO_STATUS_NOT_SUPPORTED;
  };
  // Without an instance record to carry the sample rate, it has to be asked of the device itself,
  // through the adapter's handle.
  table.TUSBAUDIO_GetCurrentSampleRate = [](TUsbAudioHandle handle, uint32_t* rate) -> TUsbAudioStatus {
    if (handle != kHandle) return fail();
    *rate = deviceRate;
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  table.TUSBAUDIO_SetSampleRate = [](TUsbAudioHandle, uint32_t rate) -> TUsbAudioStatus {
    deviceRate = rate;
    return TUSBAUDIO_STATUS_SUCCESS;
  };
  auto made = adapter();
  ASSERT_EQ(made->open(nullptr), kResultSuccess);
  AudioParameterLists lists;
  made->fillParameters(&lists);
  EXPECT_TRUE(lists.bufferSizes.empty());
  EXPECT_EQ(lists.sampleRates.count(), 4);
  EXPECT_EQ(lists.clockSources.count(), 3);
  EXPECT_EQ(lists.direction0Formats.count(), 2);
  EXPECT_EQ(lists.direction1Formats.count(), 1);

  AudioSettingsRequest wanted;
  wanted.sampleRate = 96000;
  wanted.clockSourceIndex = 1;
  ASSERT_EQ(made->applyAudioSettings(&wanted), kResultSuccess);
  AudioSettingsRequest read;
  ASSERT_EQ(made->readAudioSettings(&read), kResultSuccess);
  EXPECT_EQ(read.sampleRate, 96000u);
  // The buffer size belongs to an instance, so with none it reads as 0 while the rate and clock
  // set above come back.
  EXPECT_EQ(read.bufferSize, 0u);
  EXPECT_EQ(read.clockSourceIndex, 1);
  // Only the valid bit is tested, because the chosen source is the ADAT one and its flag may stand
  // beside it.
  EXPECT_NE(read.flags & AudioSettingsRequest::kValid, 0u);

  // A driver that has instances but cannot read this one still fails.
  table.TUSBAUDIO_GetASIOInstanceInfo = [](uint32_t, void*, uint32_t) -> TUsbAudioStatus { return fail(); };
  EXPECT_EQ(made->readAudioSettings(&read), kResultDeviceIoFailed);
}

TEST_F(SdkDeviceAdapterTest, DriverNoticesReachTheSinkAsFlagsOnlyThroughThePoll) {
  RecordingSink sink;
  auto made = adapter();
  ASSERT_EQ(made->open(&sink), kResultSuccess);
  ASSERT_EQ(state.registrations, (std::vector<uint32_t>{kDriverNotifyCategories}));
  ASSERT_NE(state.callback, nullptr);

  // Four notices, of which code 5 has no flag in the expected result: the adapter must pass over
  // it and still read the two behind it.
  state.notices = {kDriverNotifyState, 5, kDriverNotifySampleRate, kDriverNotifyParameters};
  // The driver signals on a thread of its own.
  std::thread([&] { state.callback(state.context); }).join();
  // With false, collectEvents delivers what an earlier call gathered; with true, it reads the
  // driver and keeps the flags. A notice therefore needs a gathering call and then a delivering
  // one to reach the sink.
  made->collectEvents(false);
  EXPECT_TRUE(sink.events.empty()) << "nothing gathered yet";
  made->collectEvents(true);
  EXPECT_TRUE(sink.events.empty()) << "gathered, not yet delivered";
  made->collectEvents(false);
  // All that was gathered arrives as one call with the three flags combined, whatever the order of
  // the notices.
  EXPECT_EQ(sink.events, (std::vector<uint32_t>{AdapterEventSink::kSampleRateChanged |
                                                AdapterEventSink::kParametersChanged |
                                                AdapterEventSink::kStateChanged}));
  EXPECT_TRUE(state.notices.empty());

  // Without a signal the driver is not read.
  state.notices = {kDriverNotifySampleRate};
  // The first gathering call took the signal, and the callback has not run since, so this notice
  // stays in the driver's queue and the sink keeps its single entry.
  made->collectEvents(true);
  made->collectEvents(false);
  EXPECT_EQ(sink.events.size(), 1u);

  made->close();
  // Closing registers once more with categories 0, which ends the notifications; there are no
  // other registrations in between.
  EXPECT_EQ(state.registrations, (std::vector<uint32_t>{kDriverNotifyCategories, 0}));
}

TEST_F(SdkDeviceAdapterTest, ProductIdChannelsAndClockStatusGoThroughTheSdkDevice) {
  // The adapter is never opened here: these calls are answered by the SDK device and need no
  // driver notifications.
  auto made = adapter();
  ProductIdRequest product;
  made->readProductId(&product);
  EXPECT_STREQ(product.text, "{6B29FC40-CA47-1067-B31D-00DD010662DA}");

  // Starts at a value no channel has, so the 3 read below must have come from the device's answer.
  int32_t value = -1;
  EXPECT_EQ(made->matchChannel("IN 3", &value), kResultSuccess);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(made->matchChannel("OUT 9", &value), kResultNotFound);

  // The family's class has no clock-status interface: the status stays unknown.
  ClockStatusRequest status;
  // Preset so that a write by readClockStatus would show.
  status.status = -1;
  made->readClockStatus(&status, "Internal");
  EXPECT_EQ(status.status, -1);
}

}  // namespace
