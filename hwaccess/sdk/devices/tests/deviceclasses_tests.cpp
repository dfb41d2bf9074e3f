// The device classes' own rules, on devices whose driver API is not loaded:
// what each class exposes, and what it refuses before it would reach the
// driver.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/devices/audiomode.h"
#include "sdk/devices/corveldevice.h"
#include "sdk/devices/corvelselvarnltdevice.h"
#include "sdk/devices/selvarnusbdevice.h"
#include "sdk/devices/tamrickdevice.h"

namespace korsdk {
namespace {

// The family's library owner without a loaded library: every entry is null.
TUsbAudioApiHandlePtr unloadedApi(int32_t familyId) {
  // Lets a device object be built with no driver or bus present. Calls that need the driver then
  // end in an error, which the tests below use to tell a refusal by the class from a request that
  // was tried.
  return std::make_shared<TUsbAudioApiHandle>(familyId, u"{00000000-0000-0000-0000-000000000000}");
}

// Builds a device of the given class over a holder that was never opened, and checks that the
// constructor takes the holder's API share instead of adding one. The use count checked further
// down depends on that.
template <typename DeviceClass>
std::unique_ptr<DeviceClass> makeDevice(const TUsbAudioApiHandlePtr& api, uint64_t modelId) {
  TUsbAudioDeviceHandle holder(api);
  auto device = std::make_unique<DeviceClass>(std::move(holder), modelId);
  EXPECT_EQ(holder.apiHandle(), nullptr);  // taken over
  return device;
}

// One class and what it should expose. The device is made by a function so that each is built
// inside the loop, under the trace naming its row.
struct SlotRow {
  const char* name;
  std::function<std::unique_ptr<DeviceInterface>()> make;
  int32_t familyId;
  bool clock, bulk, modes;
};

TEST(SdkDeviceClasses, EachClassAnswersTheGettersOfItsInterfacesAndNullForTheRest) {
  const std::vector<SlotRow> rows = {
      {"CorvelDevice", [] { return makeDevice<CorvelDevice>(unloadedApi(12), usbAudioModelId(0x1ED8, 0x0049)); }, 12,
       false, false, false},
      {"TamrickDevice", [] { return makeDevice<TamrickDevice>(unloadedApi(10), usbAudioModelId(0x194F, 0x0407)); },
       10, false, true, true},
      {"SelvarnUsbDevice",
       [] { return makeDevice<SelvarnUsbDevice>(unloadedApi(11), usbAudioModelId(0x1ED8, 0x0210)); }, 11, true, true,
       true},
      {"CorvelSelvarnLTDevice",
       [] { return makeDevice<CorvelSelvarnLTDevice>(unloadedApi(13), usbAudioModelId(0x1ED8, 0x0202)); }, 13, false,
       true, false},
  };
  for (const SlotRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<DeviceInterface> device = row.make();
    EXPECT_EQ(device->GetFamilyId(), row.familyId);
    // The upper half of a model id made by usbAudioModelId is 1, whichever vendor and product ids
    // it was built from.
    EXPECT_EQ(device->GetDeviceTypeId() >> 32, 1u);
    EXPECT_EQ(device->GetDeviceClockStatusInterface() != nullptr, row.clock);
    EXPECT_EQ(device->GetDeviceBulkCommandInterface() != nullptr, row.bulk);
    EXPECT_EQ(device->GetAudioModeSwitchingInterface() != nullptr, row.modes);
    // The next four interfaces are expected of every class in the table, so they need no column in
    // it.
    EXPECT_NE(device->GetDeviceChannelIdInterface(), nullptr);
    EXPECT_NE(device->GetDeviceIdInterface(), nullptr);
    EXPECT_NE(device->GetUsbDevicePropertiesInterface(), nullptr);
    EXPECT_NE(device->GetDeviceContainerIdInterface(), nullptr);
    // Compares addresses: the getter must give back this very object.
    EXPECT_EQ(device->GetDeviceInterface(), device.get());
    for (void* unused : {device->GetInterface3(), device->GetInterface4(), device->GetInterface6(),
                         device->GetInterface7(), device->GetInterface11(), device->GetInterface12(),
                         device->GetInterface13(), device->GetInterface16(), device->GetInterface17()}) {
      EXPECT_EQ(unused, nullptr);
    }
  }
}

// Each interface is a different base of the object, and its pointer may have a different address.
// Deleting through it works only because every one of these bases has a virtual destructor.
TEST(SdkDeviceClasses, DeletingThroughAnyInterfaceDestroysTheWholeDeviceOnce) {
  // Each way of letting go of a SelvarnUsbDevice, the class with the most interfaces.
  const std::vector<std::pair<const char*, std::function<void(SelvarnUsbDevice*)>>> deleters = {
      {"device", [](SelvarnUsbDevice* d) { delete static_cast<DeviceInterface*>(d); }},
      {"properties", [](SelvarnUsbDevice* d) { delete d->GetUsbDevicePropertiesInterface(); }},
      {"channel ids", [](SelvarnUsbDevice* d) { delete d->GetDeviceChannelIdInterface(); }},
      {"device id", [](SelvarnUsbDevice* d) { delete d->GetDeviceIdInterface(); }},
      {"container id", [](SelvarnUsbDevice* d) { delete d->GetDeviceContainerIdInterface(); }},
      {"bulk commands", [](SelvarnUsbDevice* d) { delete d->GetDeviceBulkCommandInterface(); }},
      {"audio modes", [](SelvarnUsbDevice* d) { delete d->GetAudioModeSwitchingInterface(); }},
      {"clock status", [](SelvarnUsbDevice* d) { delete d->GetDeviceClockStatusInterface(); }},
  };
  // The destructor reports itself at kTraceCall, so the level is set to that for the count. The
  // trace module is shared by the process, so the earlier level is put back at the end.
  TraceModule& module = globalTrace();
  int previousLevel = module.level();
  module.setLevel(kTraceCall);
  for (const auto& [name, destroy] : deleters) {
    SCOPED_TRACE(name);
    TUsbAudioApiHandlePtr api = unloadedApi(11);
    // A new capture for each way of deleting, so that destructor lines from an earlier pass are
    // not counted again.
    testing::TraceCapture capture;
    // release() hands over the bare pointer, leaving the deleter as the only owner.
    destroy(makeDevice<SelvarnUsbDevice>(api, usbAudioModelId(0x1ED8, 0x0210)).release());
    int destructions = 0;
    for (const testing::TracedLine& line : capture.lines()) {
      destructions += line.text.find("SelvarnUsbDevice::~SelvarnUsbDevice") != std::string::npos ? 1 : 0;
    }
    // Zero would mean the derived destructor was skipped, and more than one a repeated
    // destruction.
    EXPECT_EQ(destructions, 1);
    // The device's share of the family's library went with it.
    EXPECT_EQ(api.use_count(), 1);
  }
  module.setLevel(previousLevel);
}

TEST(SdkDeviceClasses, GetDeviceIdFailsAndWritesNothingSinceNoDeviceHasAnId) {
  auto device = makeDevice<CorvelDevice>(unloadedApi(12), usbAudioModelId(0x1ED8, 0x0049));
  // A non-empty start value shows whether a failing call clears or overwrites the string.
  std::u16string id = u"kept";
  EXPECT_NE(device->GetDeviceIdInterface()->GetDeviceId(id), TLSTATUS_SUCCESS);
  EXPECT_EQ(id, u"kept");
}

TEST(SdkDeviceClasses, AModeOutsideTheClassIsRefusedBeforeAnyRequest) {
  testing::TraceCapture capture;
  auto tamrick = makeDevice<TamrickDevice>(unloadedApi(10), usbAudioModelId(0x194F, 0x0407));
  auto selvarn = makeDevice<SelvarnUsbDevice>(unloadedApi(11), usbAudioModelId(0x1ED8, 0x0210));
  // Without a library a request would answer "not supported"; these never get that far.
  for (int32_t mode : {0, 3, -1, 10}) {
    EXPECT_EQ(tamrick->SwitchAudioMode(mode), TLSTATUS_INVALID_PARAMETER) << mode;
  }
  for (int32_t mode : {9, 14, 1}) {
    EXPECT_EQ(selvarn->SwitchAudioMode(mode), TLSTATUS_INVALID_PARAMETER) << mode;
  }
  EXPECT_TRUE(capture.contains("Invalid mode=14"));
  // Valid modes pass the check and fail only at the missing driver. The different status shows
  // that the refusals above came from the mode check.
  EXPECT_EQ(tamrick->SwitchAudioMode(2), TLSTATUS_NOT_SUPPORTED);
  EXPECT_EQ(selvarn->SwitchAudioMode(13), TLSTATUS_NOT_SUPPORTED);
}

TEST(SdkDeviceClasses, AClockSourceTheModelLacksIsRefusedBeforeAnyRequest) {
  struct Row {
    uint16_t vendorId, productId;
    int32_t lastSource;  // sources 0..lastSource exist
  };
  // One entry for each model that has clock sources, with the last source it should accept: three
  // sources give 2.
  for (const Row& row : {Row{0x194F, 0x0609, 0}, Row{0x194F, 0x060B, 0}, Row{0x194F, 0x060D, 2},
                         Row{0x1ED8, 0x020C, 2}, Row{0x194F, 0x060F, 3}, Row{0x1ED8, 0x0210, 3}}) {
    auto device = makeDevice<SelvarnUsbDevice>(unloadedApi(11), usbAudioModelId(row.vendorId, row.productId));
    // Runs from one below the first source to one past the largest range, so both edges are tried
    // for every model.
    for (int32_t source = -1; source <= 4; ++source) {
      SCOPED_TRACE(::testing::Message() << std::hex << row.productId << " source " << source);
      testing::TraceCapture capture;
      uint32_t status = 77;
      bool indicator = true;
      // The status is the same whether the class refuses the source or the driver entry is
      // missing, so it cannot tell the two apart. The trace line checked next can.
      EXPECT_EQ(device->GetClockSourceStatus(source, &status, &indicator), TLSTATUS_NOT_SUPPORTED);
      bool refused = capture.contains("clockSource=" + std::to_string(source) + " not supported");
      // For model 0x0609 source 0 must get past the check, while -1 and 1 to 4 must be refused by
      // it.
      EXPECT_EQ(refused, source < 0 || source > row.lastSource);
      // Both kinds of failure leave the outputs at their preset values.
      EXPECT_EQ(status, 77u);
      EXPECT_TRUE(indicator);
    }
  }
}

}  // namespace
}  // namespace korsdk
