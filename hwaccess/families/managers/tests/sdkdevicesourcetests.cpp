#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "families/managers/sdkdevicesource.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

namespace {

class FakeEnumerator final : public korsdk::DeviceEnumeratorInterface {
public:
  TLSTATUS EnumerateDevices() override {
    enumerations++;
    return enumerateStatus;
  }
  uint32_t GetDeviceCount() override { return 0; }
  TLSTATUS EnablePnpNotification() override {
    if (enableStatus == TLSTATUS_SUCCESS) armed = true;
    changeCount = 0;
    return enableStatus;
  }
  void DisablePnpNotification() override { armed = false; }
  uint32_t GetPnpChangeCount() override { return changeCount; }

  TLSTATUS enumerateStatus = TLSTATUS_SUCCESS;
  TLSTATUS enableStatus = TLSTATUS_SUCCESS;
  int enumerations = 0;
  bool armed = false;
  uint32_t changeCount = 0;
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
    FakeEnumerator enumerator;
    enumerator.enumerateStatus = c.enumerate;
    enumerator.enableStatus = c.enable;
    RecordingListener listener;
    SdkDeviceSource source(enumerator);
    EXPECT_EQ(source.start(&listener), c.expected) << std::hex << c.enumerate << " " << c.enable;
    EXPECT_EQ(enumerator.armed, c.expected == kResultSuccess);
  }
}

TEST(SdkDeviceSource, ChangeCountAndRescanReportOnceAndEnumerateAgainLazily) {
  FakeEnumerator enumerator;
  RecordingListener listener;
  {
    SdkDeviceSource source(enumerator);
    ASSERT_EQ(source.start(&listener), 0);
    EXPECT_EQ(enumerator.enumerations, 1);
    source.poll();
    EXPECT_TRUE(listener.codes.empty());

    enumerator.changeCount = 2;
    source.poll();
    source.poll();
    EXPECT_EQ(listener.codes, (std::vector<int32_t>{1}));
    EXPECT_EQ(enumerator.enumerations, 1) << "the list is read again only when counted";
    EXPECT_EQ(source.getCount(), 0);
    EXPECT_EQ(enumerator.enumerations, 2);
    source.getCount();
    EXPECT_EQ(enumerator.enumerations, 2);

    source.requestRescan();
    EXPECT_EQ(listener.codes, (std::vector<int32_t>{1, 1}));
    source.getCount();
    EXPECT_EQ(enumerator.enumerations, 3);

    DeviceAdapter* adapter = reinterpret_cast<DeviceAdapter*>(&enumerator);
    EXPECT_EQ(source.createAdapter(&adapter, 0), kResultNotFound);
    EXPECT_EQ(adapter, nullptr);
  }  // a source let go while started disarms the notification
  EXPECT_FALSE(enumerator.armed);
}

TEST(SdkDeviceSource, LeavesTheNotificationToAHostThatWatchesTheBus) {
  FakeEnumerator enumerator;
  RecordingListener listener;
  listener.hostWatchesTheBus = true;
  SdkDeviceSource source(enumerator);
  ASSERT_EQ(source.start(&listener), 0);
  EXPECT_FALSE(enumerator.armed);
  enumerator.changeCount = 1;
  source.poll();
  EXPECT_TRUE(listener.codes.empty());
  source.requestRescan();  // the host's own notice still gets through
  EXPECT_EQ(listener.codes, (std::vector<int32_t>{1}));
  source.stop();
  source.requestRescan();
  EXPECT_EQ(listener.codes.size(), 1u) << "a stopped source has no listener";
}

TEST(SdkDeviceSource, ModelNamesAreTheFamilysInterfaceGuids) {
  FakeEnumerator enumerator;
  SdkDeviceSource source(enumerator);
  ASSERT_GT(source.modelNameCount(), 0);
  for (int32_t i = 0; i < source.modelNameCount(); ++i) {
    std::string name = source.modelName(i);
    EXPECT_EQ(name.size(), 38u) << name;
    EXPECT_EQ(name.front(), '{');
    EXPECT_EQ(name.back(), '}');
  }
  EXPECT_EQ(source.modelName(source.modelNameCount()), nullptr);
}

}  // namespace
