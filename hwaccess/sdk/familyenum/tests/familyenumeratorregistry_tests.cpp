/*
 * Checks that the lookup gives null for ids it does not serve, and one shared object for family 12
 * when eight threads ask for it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sdk/enumeration/corvelenumerator.h"
#include "sdk/familyenum/familyenumeratorregistry.h"

namespace korsdk {
namespace {

TEST(FamilyEnumeratorRegistry, FamiliesWithoutAnEnumeratorGetNone) {
  for (int32_t familyId : {1, 5, 14, 0, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(familyId);
    EXPECT_EQ(getFamilyEnumerator(familyId), nullptr);
  }
}

TEST(FamilyEnumeratorRegistry, Family12IsOneObjectOnEveryThreadAndTheDeviceSourcesOwn) {
  std::vector<DeviceEnumeratorInterface*> seen(8, nullptr);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes its own slot of a vector that keeps its size, so no lock is needed; the
    // reads come after the joins.
    callers.emplace_back([&seen, i] { seen[i] = getFamilyEnumerator(12); });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  ASSERT_NE(seen[0], nullptr);
  for (DeviceEnumeratorInterface* enumerator : seen) {
    EXPECT_EQ(enumerator, seen[0]);
  }
  EXPECT_EQ(seen[0], &CorvelEnumerator::Instance());
}

}  // namespace
}  // namespace korsdk
