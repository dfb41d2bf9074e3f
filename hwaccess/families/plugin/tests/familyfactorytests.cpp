// The factories as the plug-in's own code sees them, linked in.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ampbridge/testing/fakehost.h"
#include "families/managers/corvelmessagefamilymanager.h"
#include "families/managers/sdkdevicesource.h"
#include "families/managers/usbdfufamilymanager.h"
#include "families/plugin/familyfactories.h"
#include "families/sdkdevices/corveldevicelist.h"

using namespace Gearbay::Host;

namespace {

// The cast goes back to the interface type the factory turned into void before it goes down to the
// manager. Casting straight from void to the manager would skip any offset between the two.
DeviceFamilyManager* family(void* face) {
  return static_cast<DeviceFamilyManager*>(static_cast<DeviceFamilyManagerInterface*>(face));
}

// Null when the family's source is of another kind, which lets a test tell the two families apart.
SdkDeviceList* listOf(DeviceFamilyManager* made) {
  auto* source = dynamic_cast<SdkDeviceSource*>(made->source());
  return source != nullptr ? &source->list() : nullptr;
}

TEST(UsbDfuFamilyFactory, EveryFamilySharesTheOneList) {
  // Families asked for at once from several threads, as from several hosts.
  std::vector<void*> made(6, nullptr);
  std::vector<std::thread> askers;
  for (size_t i = 0; i < made.size(); ++i) {
    // Each thread writes only its own element of a vector sized beforehand, so no lock is needed;
    // the joins come before the first read.
    askers.emplace_back([&made, i] { made[i] = createUsbDfuFamily(kDeviceFamilyManagerCode); });
  }
  for (std::thread& asker : askers) asker.join();

  SdkDeviceList* shared = CorvelDeviceList::shared().get();
  for (size_t i = 0; i < made.size(); ++i) {
    ASSERT_NE(made[i], nullptr);
    // Comparing with the earlier ones only covers each pair once: 15 comparisons for six families.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(made[i], made[j]);
    EXPECT_EQ(listOf(family(made[i])), shared);
  }
  for (void* face : made) family(face)->release();
  // The list outlives the families that used it.
  auto* later = family(createUsbDfuFamily(kDeviceFamilyManagerCode));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(listOf(later), shared);
  later->release();
}

TEST(UsbDfuFamilyFactory, AttachesOverTheSdkAndNamesTheInterfaceGuids) {
  auto* interfaces = family(createUsbDfuFamily(kDeviceFamilyManagerCode));
  ASSERT_NE(interfaces, nullptr);
  FakeHost host;
  EXPECT_EQ(interfaces->attach(&host), 0);
  EXPECT_EQ(interfaces->getDeviceCount(), 0);
  const int32_t names = static_cast<SdkDeviceSource*>(interfaces->source())->modelNameCount();
  ASSERT_GT(names, 0);
  EXPECT_EQ(interfaces->getModelName(0)[0], '{');
  // Valid indexes run from 0 to names - 1. The one just past them gives null, while a negative
  // index gives an empty text.
  EXPECT_EQ(interfaces->getModelName(names), nullptr);
  EXPECT_STREQ(interfaces->getModelName(-1), "");
  EXPECT_EQ(interfaces->requestRescan(), 0);
  // Attaching and the rescan together have told the host a single code, 1.
  EXPECT_EQ(host.familyCodes, (std::vector<int32_t>{1}));
  interfaces->poll();
  interfaces->detach();
  interfaces->release();

  // The amplifiers' family has no source of its own yet.
  auto* amps = family(createCorvelMessageFamily(kDeviceFamilyManagerCode));
  ASSERT_NE(amps, nullptr);
  EXPECT_EQ(dynamic_cast<SdkDeviceSource*>(amps->source()), nullptr);
  amps->release();
}

}  // namespace
