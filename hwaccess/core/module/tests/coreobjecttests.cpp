/*
 * Checks how a device family answers its host, covering lookup by index, interface codes and the
 * developer mode query, and how a device cuts long names. Each test builds its own objects on the
 * stack. The developer mode test attaches a fake host whose fields steer the answers and count the
 * queries.
 */
#include <gtest/gtest.h>

#include "ampbridge/testing/fakehost.h"
#include "core/module/coreobjectlist.h"
#include "core/runtime/corefourcc.h"
#include "hostinterfaces/resultcodes.h"

using namespace Gearbay::Host;

namespace {

class TwoDevices final : public CoreObjectList {
public:
  TwoDevices() {
    // The base destructor destroys this child through removeAll, so no test deletes it.
    children_.append(new CoreObject("Halbrin LTX", "", "amp-1", 2));
    children_.append(nullptr);  // a slot without a device
  }
  // Puts a stale pointer in the spare slot after the last device, as a list
  // that grew and shrank may hold: an index at the count must never reach it.
  void leaveStaleSlot() {
    // A failed ASSERT_LT returns from this helper before the write, but the calling test runs on.
    ASSERT_LT(children_.count(), children_.capacity());
    children_[children_.count()] = children_[0];
  }
};

TEST(CoreObjectList, BadIndexesAndEmptySlotsGetTheSharedEmptyDevice) {
  TwoDevices family;
  family.leaveStaleSlot();
  HostDeviceInterface* empty = CoreObject::emptyDevice();
  // The count is 2, so -1 lies below the range, 1 is the null child, 2 is the stale slot and 1000
  // is far beyond.
  for (int32_t index : {-1, 1, 2, 1000}) EXPECT_EQ(family.getDevice(index), empty) << index;
  EXPECT_NE(family.getDevice(0), empty);

  DeviceDescription description;
  // Cleared first, so the 1 checked below must come from getDescription.
  description.flags = 0;
  EXPECT_EQ(empty->getDescription(&description), 0);
  EXPECT_STREQ(description.name, "");
  EXPECT_STREQ(description.deviceId, "");
  EXPECT_STREQ(description.path, "");
  EXPECT_EQ(description.flags, 1);
  EXPECT_EQ(empty->getDeviceType(), kAudioDeviceType);

  // Whoever releases what it was handed must not free the shared device.
  empty->release();
  empty->release();
  EXPECT_EQ(CoreObject::emptyDevice()->getDescription(&description), 0);
  EXPECT_EQ(CoreObject::emptyDevice()->updateFirmware(nullptr, 0), kResultUnsupported);
}

TEST(CoreObjectList, AnswersOnlyItsOwnCodes) {
  TwoDevices family;
  EXPECT_EQ(family.queryInterface(coreFourCC("DeFM")), static_cast<CoreUnknown*>(&family));
  EXPECT_EQ(family.queryInterface(coreFourCC("Devi")), nullptr);
  CoreObject device("x", "", "y", 0);
  EXPECT_NE(device.queryInterface(coreFourCC("Devi")), nullptr);
  EXPECT_EQ(device.queryInterface(coreFourCC("DeFM")), nullptr);
}

TEST(CoreObjectList, DeveloperModeIsAskedOnceAttachedAndThenKept) {
  FakeHost host;
  host.developerMode = true;
  CoreObjectList family;
  EXPECT_FALSE(family.isDeveloperMode()) << "nobody to ask before attach";
  family.attach(&host);
  EXPECT_TRUE(family.isDeveloperMode()) << "an early query must not fix the answer";
  host.developerMode = false;
  EXPECT_TRUE(family.isDeveloperMode());
  // Three calls cost one query: the first had no host, the second asked and the third reused the
  // kept answer.
  EXPECT_EQ(host.queries, 1);

  // Needs a fresh family, since the first has already kept its answer.
  CoreObjectList silent;
  host.answersDeveloperAttributes = false;
  silent.attach(&host);
  EXPECT_FALSE(silent.isDeveloperMode());
}

TEST(CoreObject, NamesAreCutAt63Characters) {
  std::string longName(80, 'n');
  CoreObject device(longName.c_str(), "", longName.c_str(), 0);
  DeviceDescription description;
  device.getDescription(&description);
  EXPECT_EQ(std::string(description.name), std::string(63, 'n'));
  EXPECT_EQ(std::string(description.deviceId), std::string(63, 'n'));
}

}  // namespace
