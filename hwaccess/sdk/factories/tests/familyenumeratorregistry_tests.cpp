// The registry: one enumerator per family that has one, the same object on
// every thread, none for the others.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "sdk/factories/driverapienumerators.h"
#include "sdk/factories/drelkaenumerator.h"
#include "sdk/factories/familyenumeratorregistry.h"

namespace korsdk {
namespace {

TEST(FamilyEnumeratorRegistry, FamiliesWithoutAnEnumeratorGetNone) {
  for (int32_t familyId : {1, 5, 14, 0, 6, 9, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(familyId);
    EXPECT_EQ(getFamilyEnumerator(familyId), nullptr);
  }
}

TEST(FamilyEnumeratorRegistry, EachFamilyIsOneObjectOfItsOwnOnEveryThread) {
  const std::vector<int32_t> families = {7, 10, 11, 12, 13};
  // Requests of every family at once, from several threads (the first ones
  // unless another test of the program asked before).
  constexpr size_t kThreads = 8;
  std::vector<std::map<int32_t, DeviceEnumeratorInterface*>> seen(kThreads);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < kThreads; ++i) {
    callers.emplace_back([&seen, &families, i] {
      for (int32_t familyId : families) {
        seen[i][familyId] = getFamilyEnumerator(familyId);
      }
    });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  const std::map<int32_t, DeviceEnumeratorInterface*> singletons = {
      {7, &DrelkaEnumerator::Instance()},           {10, &TamrickEnumerator::Instance()},
      {11, &SelvarnUsbEnumerator::Instance()},      {12, &CorvelEnumerator::Instance()},
      {13, &CorvelSelvarnLTEnumerator::Instance()},
  };
  for (const std::map<int32_t, DeviceEnumeratorInterface*>& answers : seen) {
    EXPECT_EQ(answers, singletons);
  }
  for (int32_t familyId : {10, 11, 12, 13}) {
    SCOPED_TRACE(familyId);
    EXPECT_EQ(dynamic_cast<FamilyEnumerator&>(*singletons.at(familyId)).GetFamilyId(), familyId);
  }
}

}  // namespace
}  // namespace korsdk
