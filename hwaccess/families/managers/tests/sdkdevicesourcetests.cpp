/*
 * Drives SdkDeviceSource against a scripted in-memory list, so neither a bus nor a real SDK device
 * is needed. A test sets status codes, units and waiting reports on FakeList, calls the source,
 * and reads the outcome from the fake's counters and from the codes RecordingListener kept. Test
 * and source share the list, so it can still be inspected after the source is destroyed. Change
 * notices need a start first, because that call hands over the listener; counting units and making
 * adapters work without one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "families/managers/sdkdevicesource.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

namespace {

class FakeList final : public SdkDeviceList {
public:
  TLSTATUS enumerate() override {
    enumerations++;
    return enumerateStatus;
  }
  uint32_t count() override { return uint32_t(units.size()); }
  bool unit(uint32_t index, SdkListedUnit* unit) override {
    if (index >= units.size()) return false;
    *unit = units[index];
    return true;
  }
  TLSTATUS createDevice(const std::string&, std::unique_ptr<korsdk::UsbAudioDevice>*) override {
    devicesAsked++;
    return TLSTATUS_NOT_FOUND;
  }
  TLSTATUS createFirmwareUpdate(const std::string&, std::unique_ptr<korsdk::DeviceFirmwareUpdateInterface>*) override {
    return TLSTATUS_NOT_FOUND;
  }
  // Clears the counted changes whether or not arming succeeds. Reports still in waitingReports
  // survive and count at the next service.
  TLSTATUS enableNotification() override {
    if (enableStatus == TLSTATUS_SUCCESS) armed = true;
    changes = 0;
    return enableStatus;
  }
  void disableNotification() override { armed = false; }
  uint32_t changeCount() override { return changes; }
  // The bus's reports count only once the main loop delivers them.
  void serviceNotifications() override {
    changes += waitingReports;
    waitingReports = 0;
  }

  TLSTATUS enumerateStatus = TLSTATUS_SUCCESS;
  TLSTATUS enableStatus = TLSTATUS_SUCCESS;
  std::vector<SdkListedUnit> units;
  int enumerations = 0;
  int devicesAsked = 0;
  bool armed = false;
  uint32_t changes = 0;
  uint32_t waitingReports = 0;
};

class RecordingListener final : public DeviceFamilyListener {
public:
  bool hostQuery() override { return hostWatchesTheBus; }
  void sourceChanged(int32_t code) override { codes.push_back(code); }
  HostServicesInterface* getHostServices() override { return nullptr; }

  bool hostWatchesTheBus = false;
  std::vector<int32_t> codes;
};

TEST(SdkDeviceSource, StartFailsWithTheFamilysCodes) {
  struct Case {
    TLSTATUS enumerate;
    TLSTATUS enable;
    int32_t expected;
  } cases[] = {
      {TLSTATUS_SUCCESS, TLSTATUS_SUCCESS, kResultSuccess},
      {TLSTATUS_FAILED, TLSTATUS_SUCCESS, kResultNotAvailable},
      {TLSTATUS_SUCCESS, TLSTATUS_NOT_POSSIBLE, kResultNotificationFailed},
  };
  for (const Case& c : cases) {
    auto list = std::make_shared<FakeList>();
    list->enumerateStatus = c.enumerate;
    list->enableStatus = c.enable;
    RecordingListener listener;
    SdkDeviceSource source(list);
    EXPECT_EQ(source.start(&listener), c.expected) << std::hex << c.enumerate << " " << c.enable;
    // In the second row enabling would succeed, so a source that armed despite the failed
    // enumeration and left it so would show here.
    EXPECT_EQ(list->armed, c.expected == kResultSuccess);
  }
}

TEST(SdkDeviceSource, ReportsOnlyWhatThePollDeliveredOnceAndEnumeratesAgainLazily) {
  auto list = std::make_shared<FakeList>();
  RecordingListener listener;
  {
    SdkDeviceSource source(list);
    ASSERT_EQ(source.start(&listener), 0);
    EXPECT_EQ(list->enumerations, 1);
    source.poll();
    EXPECT_TRUE(listener.codes.empty());

    list->waitingReports = 2;  // a unit rebooted: removal and arrival
    EXPECT_EQ(list->changeCount(), 0u) << "nothing counts before the main loop services the reports";
    // The first poll services both reports and sends one notice for the pair; the second finds the
    // count unchanged and stays silent, hence {1} and not {1, 1}.
    source.poll();
    source.poll();
    EXPECT_EQ(listener.codes, (std::vector<int32_t>{1}));
    EXPECT_EQ(list->enumerations, 1) << "the list is read again only when counted";
    EXPECT_EQ(source.getCount(), 0);
    EXPECT_EQ(list->enumerations, 2);
    source.getCount();
    EXPECT_EQ(list->enumerations, 2);

    // A rescan notifies at once, without a poll, and marks the list stale, so the next getCount
    // makes the third enumeration.
    source.requestRescan();
    EXPECT_EQ(listener.codes, (std::vector<int32_t>{1, 1}));
    source.getCount();
    EXPECT_EQ(list->enumerations, 3);
  }  // a source let go while started disarms the notification
  EXPECT_FALSE(list->armed);
}

TEST(SdkDeviceSource, LeavesTheNotificationToAHostThatWatchesTheBus) {
  auto list = std::make_shared<FakeList>();
  RecordingListener listener;
  listener.hostWatchesTheBus = true;
  SdkDeviceSource source(list);
  ASSERT_EQ(source.start(&listener), 0);
  EXPECT_FALSE(list->armed);
  list->waitingReports = 1;
  source.poll();
  EXPECT_TRUE(listener.codes.empty());
  source.requestRescan();  // the host's own notice still gets through
  EXPECT_EQ(listener.codes, (std::vector<int32_t>{1}));
  source.stop();
  source.requestRescan();
  EXPECT_EQ(listener.codes.size(), 1u) << "a stopped source has no listener";
}

TEST(SdkDeviceSource, AdaptsAUnitByItsModeAndRefusesAGoneOrUnopenableOne) {
  auto list = std::make_shared<FakeList>();
  list->units = {{0x11ED80049, true, "{A}"}, {0x11ED80049, false, "{B}"}};
  SdkDeviceSource source(list);
  struct Case {
    int32_t index;
    int32_t result;
    bool adapted;
    // A running total over the rows, as they share one list: row 1 adds the single request, and
    // the indices 2 and -1 are refused before any device is asked for.
    int devicesAsked;
  } cases[] = {
      {0, kResultSuccess, true, 0},   // in its bootloader: no SDK device needed
      {1, kResultNotFound, false, 1},  // its SDK device cannot be made
      {2, kResultNotFound, false, 1},
      {-1, kResultNotFound, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // A non-null junk value, never dereferenced: finding null afterwards proves that createAdapter
    // cleared the output itself on refusal.
    DeviceAdapter* adapter = reinterpret_cast<DeviceAdapter*>(list.get());
    EXPECT_EQ(source.createAdapter(&adapter, c.index), c.result);
    EXPECT_EQ(adapter != nullptr, c.adapted);
    EXPECT_EQ(list->devicesAsked, c.devicesAsked);
    if (adapter != nullptr) {
      DeviceInfoRecord record;
      ASSERT_EQ(adapter->readInfo(&record), 0);
      EXPECT_STREQ(record.deviceId.c_str(), "BOOTLOADER_VID_1ED8_PID_0049");
      EXPECT_EQ(record.typeId, 0x11ED80049u);
      EXPECT_EQ(record.flags, 2);
      EXPECT_EQ(record.keepOpenDuringUpdate, 1);
      delete adapter;
    }
  }
}

TEST(SdkDeviceSource, ModelNamesAreTheFamilysInterfaceGuids) {
  SdkDeviceSource source(std::make_shared<FakeList>());
  ASSERT_GT(source.modelNameCount(), 0);
  for (int32_t i = 0; i < source.modelNameCount(); ++i) {
    std::string name = source.modelName(i);
    // 36 characters of GUID text plus the two braces.
    EXPECT_EQ(name.size(), 38u) << name;
    EXPECT_EQ(name.front(), '{');
    EXPECT_EQ(name.back(), '}');
  }
  EXPECT_EQ(source.modelName(source.modelNameCount()), nullptr);
}

}  // namespace
