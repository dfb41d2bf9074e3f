// The driver-API family enumerators on the simulated bus, over the deployed
// driver-API library: devices listed through the kit and opened through the
// driver API by container id, each family's factory making its own device
// class, and the firmware update of a listed unit.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <simbus/audiointerfacespec.h>
#include <simbus/dfudevice.h>
#include <simbus/usb.h>
#include <simbus/usbdescriptors.h>
#include <simbus/usbdevices.h>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/base/utf16.h"
#include "sdk/dfu/api/tests/apitestsupport.h"
#include "sdk/driverapi/tusbaudioapicontainer.h"
#include "sdk/enumeration/familyenumeratorimpl.h"
#include "sdk/factories/driverapienumerators.h"
#include "sdk/firmwareupdate/devicefirmwareupdateinterface.h"
#include "sdk/models/devicemodeldb.h"
#include "testsupport/tlimage.h"

namespace korsdk {
namespace {

namespace bus = SimBus::Usb;

// An audio interface as the driver lists it: its audio-control interface.
bus::UsbDevice plugAudioUnit(uint16_t vendorId, uint16_t productId, uint8_t port) {
  bus::UsbDeviceSpec spec;
  spec.busNumber = 1;
  spec.portPath = {3, port};
  spec.deviceDescriptor = bus::deviceDescriptor({.vendorId = vendorId, .productId = productId, .bcdDevice = 0x0100});
  // Class 1 is audio; subclass 1 is the control interface and subclass 2 a streaming interface.
  // There is no DFU interface, so this unit serves the listing and opening tests, not the
  // download.
  spec.configurations = {bus::configurationDescriptor({
      {.number = 0, .interfaceClass = 1, .interfaceSubClass = 1},
      {.number = 1, .interfaceClass = 1, .interfaceSubClass = 2, .endpoints = {{0x83, 5, 192, 1}}},
  })};
  // The serial number ends in the port digit, so port 2 gives SN-2. One character is added to '0',
  // which keeps this readable for ports 1 to 9 only.
  spec.strings = {{1, u"Maker"}, {2, u"Interface"}, {3, u"SN-" + std::u16string(1, u'0' + port)}};
  return bus::plug(spec, {std::make_shared<bus::AudioDevice>()});
}

// An audio interface that can take new firmware: its application has the
// audio-control interface the driver lists it by and the DFU run-time
// interface the update finds it by; its bootloader is the DFU device's own.
struct UpdatableUnit {
  bus::UsbDevice usb{};
  // Shared with the bus, so that a test can still look at the flash and the mode after the update
  // has run.
  std::shared_ptr<bus::DfuDevice> sim;
};

UpdatableUnit plugUpdatableUnit(uint8_t port, std::u16string serial) {
  bus::DfuDevice::Options options;
  options.interfaceNumber = 1;
  options.portPath = {port};
  options.serialNumber = std::move(serial);
  options.upgradedBcdDevice = 0x0200;
  UpdatableUnit unit;
  // The simulated device is made first because the bus description is derived from it, and the
  // same object then answers for the plugged unit.
  unit.sim = std::make_shared<bus::DfuDevice>(std::move(options));
  unit.usb = bus::plug(bus::audioInterfaceApplicationSpec(*unit.sim), {unit.sim});
  return unit;
}

// A TL image for the model's main target (type 0, DFU target 0), the
// format the model database names for it.
std::vector<uint8_t> mainTargetImage(size_t size) { return TestSupport::tlImage(size, 0, 0); }

// Returns a value, so it cannot use ASSERT: a missing interface or a failed read is recorded as a
// failure and the text is returned as it stands, normally empty.
std::u16string containerIdOf(DeviceInterface& device) {
  std::u16string id;
  DeviceContainerIdInterface* container = device.GetDeviceContainerIdInterface();
  if (container == nullptr || container->GetContainerIdString(id) != TLSTATUS_SUCCESS) {
    ADD_FAILURE() << "no container id";
  }
  return id;
}

// The tests make their own enumerators over the fixture's container instead of using the
// process-wide instances, so no list and no driver handle passes from one test to another.
class DriverApiEnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override { bus::reset(); }
  void TearDown() override { bus::reset(); }

  // The list as the kit gives it, in the same order the enumerator keeps.
  static std::vector<std::string> listedContainerIds(int32_t familyId) {
    // A separate view that enumerates by itself. Its order can be set against the tested
    // enumerator's only while nothing is plugged or unplugged between the two runs.
    FamilyEnumeratorImpl view(familyId);
    EXPECT_EQ(view.EnumerateDevices(), TLSTATUS_SUCCESS);
    std::vector<std::string> ids;
    for (uint32_t index = 0; index < view.GetDeviceCount(); ++index) {
      ids.push_back(view.Entry(index)->containerId);
    }
    return ids;
  }

  // The driver API's own order of the units.
  std::vector<std::string> driverContainerIds() {
    std::vector<std::string> ids;
    DriverApiHandleResult api = container_.GetDriverApiHandle(12);
    // Reads the driver API's list as it stands, without refreshing it, so an enumerator has to
    // have run EnumerateDevices over the present bus first.
    for (uint32_t index = 0; index < api.handle->api().TUSBAUDIO_GetDeviceCount(); ++index) {
      // A new handle for each index, so that every unit is opened and let go on its own.
      TUsbAudioDeviceHandle holder(api.handle);
      EXPECT_EQ(holder.OpenByIndex(index), TLSTATUS_SUCCESS);
      std::string id;
      EXPECT_EQ(holder.GetContainerIdUtf8(id), TLSTATUS_SUCCESS);
      ids.push_back(id);
    }
    return ids;
  }

  // As a member of the fixture it outlives the enumerators, which are locals of the test bodies.
  TUsbAudioApiContainer container_{DriverApiRegistry(DEPLOYED_DRIVERAPI_REGISTRY)};
};

TEST_F(DriverApiEnumeratorTest, BeforeAnyEnumerationIndexesAreInvalidAndChannelIdsNeedTheDriver) {
  // A unit is present, so the empty answers below come from the missing run and not from an empty
  // bus.
  plugAudioUnit(0x1ED8, 0x0049, 1);
  CorvelEnumerator corvel(container_);
  EXPECT_EQ(corvel.GetDeviceCount(), 0u);
  EXPECT_EQ(corvel.GetDeviceInfo(0), DeviceInfo{});
  DeviceEntry entry;
  EXPECT_FALSE(corvel.GetDeviceEntry(0, entry));
  const DeviceObjResult byIndex = corvel.CreateDeviceObj(0);
  // The index is checked against the empty list before the driver handle is looked at, hence an
  // invalid index here but a missing initialization for the channel id below, which is checked
  // against the handle first.
  EXPECT_EQ(byIndex.status, TLSTATUS_INVALID_INDEX);
  EXPECT_FALSE(byIndex.device);
  const DeviceObjResult byChannel = corvel.CreateDeviceObjByChannelId(u"IN 1");
  EXPECT_EQ(byChannel.status, TLSTATUS_NOT_INITIALIZED);
  EXPECT_FALSE(byChannel.device);
  const FirmwareUpdateObjResult update = corvel.CreateFirmwareUpdateObj(0);
  EXPECT_EQ(update.status, TLSTATUS_INVALID_INDEX);
  EXPECT_FALSE(update.update);
}

TEST_F(DriverApiEnumeratorTest, EachIndexOpensItsOwnUnitWhateverTheDriversOrder) {
  // The list goes model by model (0047 before 0049), the driver API by the
  // bus: with the 0049 on the first port the two orders are reversed.
  plugAudioUnit(0x1ED8, 0x0049, 1);
  plugAudioUnit(0x1ED8, 0x0047, 2);
  CorvelEnumerator corvel(container_);
  ASSERT_EQ(corvel.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(corvel.GetDeviceCount(), 2u);
  const std::vector<std::string> listed = listedContainerIds(12);
  ASSERT_EQ(listed.size(), 2u);
  // Secures the premise of the test: if both orders were the same, opening by position would pass
  // as well. The call comes after EnumerateDevices, which refreshed the driver API's list.
  ASSERT_EQ(driverContainerIds(), (std::vector<std::string>{listed[1], listed[0]}));

  const DeviceModelDb& db = DeviceModelDb::instance();
  // Written in the order of the list, so that models[index] belongs to entry index.
  const uint64_t models[2] = {db.LookupModelInfoByUsbVidPid(0x1ED8, 0x0047),
                              db.LookupModelInfoByUsbVidPid(0x1ED8, 0x0049)};
  for (uint32_t index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(corvel.GetDeviceInfo(index).modelId, models[index]);
    DeviceEntry entry;
    ASSERT_TRUE(corvel.GetDeviceEntry(index, entry));
    EXPECT_EQ(entry.modelId, models[index]);
    EXPECT_EQ(entry.containerId, listed[index]);
    DeviceObjResult made = corvel.CreateDeviceObj(index);
    ASSERT_EQ(made.status, TLSTATUS_SUCCESS);
    ASSERT_TRUE(made.device);
    EXPECT_EQ(made.device->GetFamilyId(), 12);
    EXPECT_EQ(made.device->GetDeviceTypeId(), models[index]);
    // Devices opened through the driver API answer with themselves here, whereas a pad controller
    // answers with null.
    EXPECT_EQ(made.device->GetDeviceInterface(), made.device.get());
    EXPECT_EQ(utf16ToUtf8(containerIdOf(*made.device)), listed[index]);
    UsbDeviceProperties properties;
    ASSERT_EQ(made.device->GetUsbDevicePropertiesInterface()->GetDeviceProperties(properties), TLSTATUS_SUCCESS);
    // Read from the opened unit, not from the list: index 0 must reach product 0x0047 although the
    // driver API has 0x0049 at its position 0.
    EXPECT_EQ(properties.productId, index == 0 ? 0x0047u : 0x0049u);
  }
}

TEST_F(DriverApiEnumeratorTest, EachFamilysFactoryMakesItsOwnDeviceClass) {
  struct Row {
    int32_t family;
    uint16_t vendorId;
    uint16_t productId;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // Their return type is written out since it has to be exactly the base class pointer, not that
    // of the class they make.
    std::unique_ptr<FamilyEnumerator> (*make)(TUsbAudioApiContainer&);
    // The three flags tell which optional interfaces the family's device class offers; an
    // interface it lacks is answered with null.
    bool modes;
    bool bulk;
    bool clockStatus;
  };
  // The combination of flags is different in each row: modes and bulk, all three, none, bulk
  // alone. A factory that made the device class of another row would therefore miss at least one
  // expectation.
  const Row rows[] = {
      {10, 0x194F, 0x0D01, [](TUsbAudioApiContainer& c) -> std::unique_ptr<FamilyEnumerator> {
         return std::make_unique<TamrickEnumerator>(c);
       }, true, true, false},
      {11, 0x194F, 0x060F, [](TUsbAudioApiContainer& c) -> std::unique_ptr<FamilyEnumerator> {
         return std::make_unique<SelvarnUsbEnumerator>(c);
       }, true, true, true},
      {12, 0x1ED8, 0x0049, [](TUsbAudioApiContainer& c) -> std::unique_ptr<FamilyEnumerator> {
         return std::make_unique<CorvelEnumerator>(c);
       }, false, false, false},
      {13, 0x1ED8, 0x0202, [](TUsbAudioApiContainer& c) -> std::unique_ptr<FamilyEnumerator> {
         return std::make_unique<CorvelSelvarnLTEnumerator>(c);
       }, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.family);
    // Each row needs the bus to itself, since the count below must be exactly 1.
    bus::reset();
    plugAudioUnit(row.vendorId, row.productId, 1);
    std::unique_ptr<FamilyEnumerator> enumerator = row.make(container_);
    EXPECT_EQ(enumerator->GetFamilyId(), row.family);
    ASSERT_EQ(enumerator->EnumerateDevices(), TLSTATUS_SUCCESS);
    ASSERT_EQ(enumerator->GetDeviceCount(), 1u);
    const uint64_t model = DeviceModelDb::instance().LookupModelInfoByUsbVidPid(row.vendorId, row.productId);
    DeviceObjResult made = enumerator->CreateDeviceObj(0);
    ASSERT_EQ(made.status, TLSTATUS_SUCCESS);
    EXPECT_EQ(made.device->GetFamilyId(), row.family);
    EXPECT_EQ(made.device->GetDeviceTypeId(), model);
    EXPECT_EQ(made.device->GetAudioModeSwitchingInterface() != nullptr, row.modes);
    EXPECT_EQ(made.device->GetDeviceBulkCommandInterface() != nullptr, row.bulk);
    EXPECT_EQ(made.device->GetDeviceClockStatusInterface() != nullptr, row.clockStatus);
    // The device keeps the library: it outlives its enumerator.
    enumerator.reset();
    UsbDeviceProperties properties;
    EXPECT_EQ(made.device->GetUsbDevicePropertiesInterface()->GetDeviceProperties(properties), TLSTATUS_SUCCESS);
    EXPECT_EQ(properties.productId, row.productId);
  }
}

TEST_F(DriverApiEnumeratorTest, AUnitInDfuModeIsListedAndUpdatableButOpensNoDeviceObject) {
  bus::DfuDevice::Options options;
  options.mode = bus::DfuDevice::Mode::dfu;
  // The default options already describe a unit that family 12 lists, so only the mode is set.
  bus::DfuDevice::plugNew(std::move(options));
  CorvelEnumerator corvel(container_);
  ASSERT_EQ(corvel.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(corvel.GetDeviceCount(), 1u);
  EXPECT_EQ(corvel.GetDeviceInfo(0).mode, DeviceModelDb::kModeDfu);
  const DeviceObjResult made = corvel.CreateDeviceObj(0);
  // The entry exists, so the index is accepted; it is the search through the driver API's units
  // that ends without a match.
  EXPECT_EQ(made.status, TLSTATUS_NOT_FOUND);
  EXPECT_FALSE(made.device);
  // An update object is made from the listed entry alone and opens nothing through the driver API,
  // so a unit in DFU mode can have one.
  const FirmwareUpdateObjResult update = corvel.CreateFirmwareUpdateObj(0);
  EXPECT_EQ(update.status, TLSTATUS_SUCCESS);
  EXPECT_TRUE(update.update);
  EXPECT_EQ(corvel.CreateFirmwareUpdateObj(1).status, TLSTATUS_INVALID_INDEX);
}

TEST_F(DriverApiEnumeratorTest, AUnitTheDriverCannotOpenIsPassedOverAndTheOtherStillOpens) {
  const bus::UsbDevice broken = plugAudioUnit(0x1ED8, 0x0049, 1);
  plugAudioUnit(0x1ED8, 0x0049, 2);
  CorvelEnumerator corvel(container_);
  ASSERT_EQ(corvel.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(corvel.GetDeviceCount(), 2u);
  // Set only after the list was made, so both units are in it and the failure first shows when a
  // device is opened.
  bus::setOpenError(broken, -3 /* LIBUSB_ERROR_ACCESS */);
  testing::TraceCapture traces;
  int opened = 0;
  // Both units are the same model, so it is left open which index is the broken one. Asking for
  // the healthy unit must get past the broken one if that comes first; asking for the broken one
  // must end as not found, without opening the other in its place.
  for (uint32_t index = 0; index < 2; ++index) {
    const DeviceObjResult made = corvel.CreateDeviceObj(index);
    if (made.status == TLSTATUS_SUCCESS) {
      ++opened;
    } else {
      EXPECT_EQ(made.status, TLSTATUS_NOT_FOUND);
    }
  }
  EXPECT_EQ(opened, 1);
  // The unit that was passed over leaves a trace, which is the only sign of the real cause: the
  // returned status says no more than not found.
  EXPECT_TRUE(traces.contains("OpenByIndex("));
}

TEST_F(DriverApiEnumeratorTest, WithoutTheDriverLibraryTheListStaysEmptyUntilALaterRunLoadsIt) {
  plugAudioUnit(0x1ED8, 0x0049, 1);
  // The changed name leads to no registered driver, so the load fails while the unit itself is on
  // the bus.
  TUsbAudioApiContainer missing{DriverApiRegistry(std::string(DEPLOYED_DRIVERAPI_REGISTRY) + ".absent")};
  CorvelEnumerator corvel(missing);
  testing::TraceCapture traces;
  EXPECT_NE(corvel.EnumerateDevices(), TLSTATUS_SUCCESS);
  // Two traces for one failure: the first comes from the attempt to get the handle, the second
  // from the enumeration that gives up because of it.
  EXPECT_TRUE(traces.contains("Load driver API Dll failed"));
  EXPECT_TRUE(traces.contains("RetrieveDriverApiHandle failed"));
  // The kit could have listed the unit, but the run stops before it gets that far, so no entry is
  // offered that could not be opened.
  EXPECT_EQ(corvel.GetDeviceCount(), 0u);
  EXPECT_EQ(corvel.CreateDeviceObj(0).status, TLSTATUS_INVALID_INDEX);
  EXPECT_EQ(corvel.CreateDeviceObjByChannelId(u"IN 1").status, TLSTATUS_NOT_INITIALIZED);
}

TEST_F(DriverApiEnumeratorTest, AChannelIdTheDriverCannotOpenIsReportedAndTraced) {
  plugAudioUnit(0x1ED8, 0x0049, 1);
  CorvelEnumerator corvel(container_);
  // The run obtains the driver handle, so the call below gets past the initialization check and
  // reaches the driver API.
  ASSERT_EQ(corvel.EnumerateDevices(), TLSTATUS_SUCCESS);
  testing::TraceCapture traces;
  const DeviceObjResult made = corvel.CreateDeviceObjByChannelId(u"IN 1");
  EXPECT_NE(made.status, TLSTATUS_SUCCESS);
  // The driver API's own status is handed on. The test does not fix its value and only rules out
  // success and the status for a missing handle.
  EXPECT_NE(made.status, TLSTATUS_NOT_INITIALIZED);
  EXPECT_FALSE(made.device);
  EXPECT_TRUE(traces.contains("OpenByChannelIdString failed"));
}

TEST_F(DriverApiEnumeratorTest, TheUpdateObjectUpdatesItsListedUnitEvenAfterTheListChanged) {
  tldfu::testing::SkippingClock clock;
  const UpdatableUnit first = plugUpdatableUnit(4, u"PIO0001");
  const UpdatableUnit second = plugUpdatableUnit(5, u"PIO0002");
  CorvelEnumerator corvel(container_);
  ASSERT_EQ(corvel.EnumerateDevices(), TLSTATUS_SUCCESS);
  ASSERT_EQ(corvel.GetDeviceCount(), 2u);
  // The unit at index 1, whichever of the two that is.
  DeviceObjResult device = corvel.CreateDeviceObj(1);
  ASSERT_EQ(device.status, TLSTATUS_SUCCESS);
  UsbDeviceProperties properties;
  ASSERT_EQ(device.device->GetUsbDevicePropertiesInterface()->GetDeviceProperties(properties), TLSTATUS_SUCCESS);
  // A device is opened just to learn by its serial number which unit stands at index 1, as the two
  // units are the same model and their order is not assumed.
  const bool wantFirst = properties.serialNumberString == u"PIO0001";
  const UpdatableUnit& wanted = wantFirst ? first : second;
  const UpdatableUnit& other = wantFirst ? second : first;
  device.device.reset();
  FirmwareUpdateObjResult made = corvel.CreateFirmwareUpdateObj(1);
  ASSERT_EQ(made.status, TLSTATUS_SUCCESS);
  ASSERT_TRUE(made.update);

  // Another model arrives and the list is made again: it comes first, so
  // index 1 now names the other unit.
  plugAudioUnit(0x1ED8, 0x0047, 6);
  ASSERT_EQ(corvel.EnumerateDevices(), TLSTATUS_SUCCESS);
  // The new model takes index 0 and moves the others up: the unit formerly at index 0 is now at 1,
  // and the one the update object was made for is at 2.
  ASSERT_EQ(corvel.GetDeviceCount(), 3u);
  device = corvel.CreateDeviceObj(1);
  ASSERT_EQ(device.status, TLSTATUS_SUCCESS);
  ASSERT_EQ(device.device->GetUsbDevicePropertiesInterface()->GetDeviceProperties(properties), TLSTATUS_SUCCESS);
  EXPECT_EQ(properties.serialNumberString, wantFirst ? u"PIO0002" : u"PIO0001");
  device.device.reset();

  DeviceFirmwareUpdateInterface& update = *made.update;
  const std::vector<uint8_t> image = mainTargetImage(375496);
  // The order of calls is begin, start, wait until the state is no longer running, end the
  // download, end the update.
  ASSERT_EQ(update.BeginFirmwareUpdate(), TLSTATUS_SUCCESS);
  ASSERT_EQ(update.StartDownloadFromBuffer(0, image.data(), image.size(), 0), TLSTATUS_SUCCESS);
  DownloadStatus status;
  // At most 60000 rounds with at least 1 ms of sleep each, so about a minute or more. A download
  // that gets stuck then fails the expectation on the state instead of hanging the test.
  for (int poll = 0; poll < 60000; ++poll) {
    update.GetDownloadStatus(status);
    if (status.state != DownloadStatus::kRunning) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(status.state, DownloadStatus::kSucceeded);
  EXPECT_EQ(update.EndDownload(), TLSTATUS_SUCCESS);
  EXPECT_EQ(update.EndFirmwareUpdate(), TLSTATUS_SUCCESS);
  EXPECT_TRUE(wanted.sim->flash(0) == image);
  // Nothing may have been written to the unit that index 1 names by now; an update object that
  // looked its index up again would have written here.
  EXPECT_TRUE(other.sim->flash(0).empty());
  // The unit went through its bootloader for the download and has to be back in its application at
  // the end.
  EXPECT_EQ(wanted.sim->mode(), bus::DfuDevice::Mode::application);
}

}  // namespace
}  // namespace korsdk
