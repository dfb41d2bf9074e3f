/*
 * Checks what a HardwareDevice tells its host, with a recording host on one side and a scripted
 * adapter on the other. Fixture attaches a family to the host, gives a new device a FakeAdapter
 * and runs the open step, so a test body starts after the open has succeeded or failed. Tests then
 * change the shared FakeDevice, send events through its sink or close the device, and compare the
 * answers, the host's recorded codes and the adapter's counters. Table-driven cases build a new
 * Fixture per row, so no state passes from one row to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ampbridge/testing/fakehost.h"
#include "families/devices/hardwaredevice.h"
#include "families/devices/tests/fakeadapter.h"

using namespace Gearbay::Host;

namespace {

// A device of a family attached to a recording host, with its adapter.
struct Fixture {
  explicit Fixture(const DeviceInfoRecord& info, int32_t openResult = 0) {
    // The host is attached before the open step, so codes the open reports are already recorded.
    family.attach(&host);
    hardware = std::make_shared<FakeDevice>();
    hardware->info = info;
    hardware->openResult = openResult;
    device = new HardwareDevice(info, &family);
    device->attachAdapter(new FakeAdapter(hardware));
    device->openStep();
  }
  // Runs before the members are destroyed, so the device is let go while its family, host and fake
  // hardware still exist.
  ~Fixture() { device->release(); }

  FakeHost host;
  CoreObjectList family;
  std::shared_ptr<FakeDevice> hardware;
  HardwareDevice* device;
};

struct FlagsCase {
  const char* what;
  uint16_t product;
  int32_t installed;
  uint8_t keepOpen;
  bool developerMode;
  uint32_t flags;
};

TEST(HardwareDevice, FlagsTellWhetherAnUpdateIsOffered) {
  // For product 0x0048, installed 0x01000012 counts as current and 0x01000011 as older. The older
  // row loses bit 0x1, developer mode brings it back, and keeping the device open adds 0x4 (0x3
  // becomes 0x7).
  const FlagsCase cases[] = {
      {"up to date", 0x0048, 0x01000012, 0, false, 0x3},
      {"older firmware", 0x0048, 0x01000011, 0, false, 0x2},
      {"older, developer mode", 0x0048, 0x01000011, 0, true, 0x3},
      {"kept open during update", 0x0048, 0x01000012, 1, false, 0x7},
      {"interface up to date", 0x0049, 0x0104, 0, false, 0x3},
      {"unknown model: nothing to offer", 0x0047, 5, 0, false, 0x1},
  };
  for (const FlagsCase& c : cases) {
    DeviceInfoRecord info = infoFor(c.product, "dev", "S1", c.installed);
    info.keepOpenDuringUpdate = c.keepOpen;
    Fixture f(info);
    // Switched after the device has opened, so the flags have to follow the host's present mode
    // and not one remembered from the open.
    f.host.developerMode = c.developerMode;
    EXPECT_EQ(f.device->getFlags(), c.flags) << c.what;
    EXPECT_EQ(f.device->needsAttention(), (c.flags & HostDeviceInterface::kNoUpdateOffered) == 0) << c.what;
    DeviceDescription description;
    EXPECT_EQ(f.device->getDescription(&description), c.installed) << c.what;
  }
}

TEST(HardwareDevice, DescribesItselfFromModelAndAdapterRecord) {
  Fixture f(infoFor(0x004C, "hid-path-7", "SN-42", 0x0101000B));
  DeviceDescription description;
  f.device->getDescription(&description);
  EXPECT_STREQ(description.name, "Halbrin Micro Plus");
  EXPECT_STREQ(description.classId, "{21CFC1E2-5BC8-4344-83A0-CBA357DA7F15}");
  EXPECT_STREQ(description.deviceId, "hid-path-7");
  EXPECT_STREQ(description.path, "SN-42");
  EXPECT_EQ(description.flags, 2);
  EXPECT_EQ(f.hardware->configuredModel, "Halbrin Micro Plus");
}

// A version has its major number in the high byte and its minor in the low one, written with two
// digits: 0x0104 reads v1.04. An installed version of 0, or a device kept open during updates,
// gives an empty installed text while the available one still shows.
TEST(HardwareDevice, FirmwareInfoTexts) {
  struct Case {
    uint16_t product;
    int32_t installed;
    uint8_t keepOpen;
    const char* installedText;
    const char* availableText;
  } cases[] = {
      {0x0049, 0x0104, 0, "v1.04", "v1.04"},
      {0x0049, 0x0103, 0, "v1.03", "v1.04"},
      {0x0049, 0, 0, "", "v1.04"},
      {0x0049, 0x0104, 1, "", "v1.04"},
      {0x0047, 0x0104, 0, "v1.04", ""},  // no sections: no available version
  };
  for (const Case& c : cases) {
    DeviceInfoRecord info = infoFor(c.product, "dev", "S", c.installed);
    info.keepOpenDuringUpdate = c.keepOpen;
    Fixture f(info);
    FirmwareInfoRequest request;
    f.device->getValue(&request.header);
    EXPECT_STREQ(request.installedVersion, c.installedText);
    EXPECT_STREQ(request.availableVersion, c.availableText);
  }
}

TEST(HardwareDevice, FailedOpenIsReportedAndNotOfferedAsAvailable) {
  Fixture f(infoFor(0x0049, "dev", "S"), 107);
  EXPECT_EQ(f.device->state(), HardwareDevice::kFailed);
  ASSERT_EQ(f.host.deviceCodes.size(), 1u);
  // A failed open reaches the host as code 3, exactly once, whatever the adapter's own result was
  // (107 here).
  EXPECT_EQ(f.host.deviceCodes[0].second, 3);
  EXPECT_FALSE(f.device->isAvailable());
  EXPECT_EQ(f.device->getFlags() & HostDeviceInterface::kFirmwareInfoValid, 0u);
  EXPECT_TRUE(f.device->needsAttention());
  f.device->step();  // stays failed until closed
  // Still one open: the extra step did not try again.
  EXPECT_EQ(f.hardware->opens, 1);

  f.device->close();
  EXPECT_EQ(f.device->state(), HardwareDevice::kNew);
  // Closing deletes the adapter and does not just close it; the device itself stays usable and
  // returns to its new state.
  EXPECT_EQ(f.hardware->adaptersAlive, 0);
  EXPECT_FALSE(f.device->isAvailable());
}

// Clock index 1 names "ADAT" in the fake's list. The limit is exclusive, so 96000 is not flagged
// while 176400 is; index 0 is another clock, and index 9 lies past the three names and must count
// as no match.
TEST(HardwareDevice, AdatAboveNinetySixKilohertzIsFlagged) {
  struct Case {
    int32_t clock;
    uint32_t rate;
    bool flagged;
  } cases[] = {{1, 176400, true}, {1, 96000, false}, {0, 176400, false}, {9, 176400, false}};
  for (const Case& c : cases) {
    Fixture f(infoFor(0x0049, "dev", "S"));
    // Changed after the open, so the answer has to come from the adapter at the time of the
    // request.
    f.hardware->clockSourceIndex = c.clock;
    f.hardware->sampleRate = c.rate;
    AudioSettingsRequest settings;
    f.device->getValue(&settings.header);
    EXPECT_EQ(settings.sampleRate, c.rate);
    EXPECT_EQ((settings.flags & AudioSettingsRequest::kAdatHighRate) != 0, c.flagged) << c.clock << " " << c.rate;
    EXPECT_TRUE(settings.flags & AudioSettingsRequest::kValid);
  }
}

TEST(HardwareDevice, RequestsWithoutAnAdapterKeepTheirContents) {
  Fixture f(infoFor(0x0049, "dev", "S"));
  // Closing takes the adapter away, so there is nobody to answer: the values 12345 and 5 put into
  // the requests below must come back unchanged.
  f.device->close();
  AudioSettingsRequest settings;
  settings.sampleRate = 12345;
  f.device->getValue(&settings.header);
  EXPECT_EQ(settings.sampleRate, 12345u);
  StreamStateRequest stream;
  stream.state = 5;
  f.device->getValue(&stream.header);
  EXPECT_EQ(stream.state, 5);
  ClockStatusRequest clock;
  f.device->getValue(&clock.header);
  EXPECT_EQ(clock.status, 0);
  // A record shorter than its kind says is not read or written.
  ValueRequest shortRecord{kAudioParametersRequestKind, 8};
  f.device->getValue(&shortRecord);
}

// The host's record may be shorter than its kind says; the adapter is handed
// only a whole record, and the bytes after a short one stay as they were.
TEST(HardwareDevice, StreamStateAndProductIdReachTheAdapterOnlyAsWholeRecords) {
  // 12 and 136 bytes are the whole records; one byte less is refused just like the bare 8-byte
  // header.
  struct Case {
    uint32_t kind;
    uint32_t size;
    bool answered;
  } cases[] = {
      {kStreamStateRequestKind, 12, true}, {kStreamStateRequestKind, 11, false}, {kStreamStateRequestKind, 8, false},
      {kProductIdRequestKind, 136, true},  {kProductIdRequestKind, 135, false},  {kProductIdRequestKind, 8, false},
  };
  for (const Case& c : cases) {
    Fixture f(infoFor(0x0049, "dev", "S"));
    ProductIdRequest record;  // the larger of the two
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    // The fill pattern makes any stray write visible. The header is set after it, which is why the
    // check below starts behind the header.
    std::memset(bytes, 0x5A, sizeof(record));
    record.header = {c.kind, c.size};
    f.device->getValue(&record.header);
    // The counter shows that a short request was stopped before the adapter, not merely answered
    // without effect.
    EXPECT_EQ(f.hardware->valueRequests, c.answered ? 1 : 0) << std::hex << c.kind << std::dec << " " << c.size;
    if (!c.answered) {
      for (size_t i = sizeof(ValueRequest); i < sizeof(record); ++i) ASSERT_EQ(bytes[i], 0x5A) << i;
    } else if (c.kind == kStreamStateRequestKind) {
      EXPECT_EQ(reinterpret_cast<StreamStateRequest*>(&record)->state, -1);
    } else {
      EXPECT_STREQ(record.text, "container-7");
    }
  }
}

TEST(HardwareDevice, ParameterListsAreCappedAndNamesCut) {
  Fixture f(infoFor(0x0049, "dev", "S"));
  f.hardware->clockSources.clear();
  // Twelve names of 40 letters each go past both limits: ten names are kept, and the tenth, index
  // 9, is made of 'j' ('a' + 9) and cut to 31 characters.
  for (int i = 0; i < 12; ++i) f.hardware->clockSources.push_back(std::string(40, char('a' + i)));
  // The names were replaced after the open, so the device has to be told that its lists changed.
  f.hardware->sink->onAdapterEvent(AdapterEventSink::kParametersChanged);
  AudioParametersRequest lists;
  f.device->getValue(&lists.header);
  EXPECT_EQ(lists.clockSourceCount, 10);
  EXPECT_EQ(std::string(lists.clockSources[9]), std::string(31, 'j'));
  EXPECT_EQ(lists.sampleRateCount, 4);
  EXPECT_EQ(lists.sampleRates[3], 176400);
  EXPECT_EQ(lists.list2Count, 0);
}

// Flags sent together give one code, not one per flag: a rate change with a parameter change
// yields a single 2. Opened, closed and a rate change alone stay silent, and the unnamed flag
// 0x100 is reported as a general change, 1.
TEST(HardwareDevice, AdapterEventsBecomeHostCodes) {
  struct Case {
    uint32_t flags;
    std::vector<int32_t> codes;
  } cases[] = {{AdapterEventSink::kParametersChanged, {2}},
               {AdapterEventSink::kSampleRateChanged, {}},
               {AdapterEventSink::kSampleRateChanged | AdapterEventSink::kParametersChanged, {2}},
               {AdapterEventSink::kOpened, {}},
               {AdapterEventSink::kClosed, {}},
               {AdapterEventSink::kStateChanged, {1}},
               {0x100, {1}}};
  for (const Case& c : cases) {
    Fixture f(infoFor(0x0049, "dev", "S"));
    f.hardware->sink->onAdapterEvent(c.flags);
    std::vector<int32_t> codes;
    // The record is not cleared after the fixture has opened the device, so the comparison also
    // requires a successful open to report nothing.
    for (auto& [device, code] : f.host.deviceCodes) {
      EXPECT_EQ(device, static_cast<HostDeviceInterface*>(f.device));
      codes.push_back(code);
    }
    EXPECT_EQ(codes, c.codes) << std::hex << c.flags;
  }
}

}  // namespace
