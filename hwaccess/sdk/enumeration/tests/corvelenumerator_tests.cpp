/*
 * Races eight threads for the enumerator of family 12 and checks that they share one object, then
 * that with no device present enumeration and change notification still succeed, with both counts
 * at 0.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sdk/enumeration/corvelenumerator.h"

namespace korsdk {
namespace {

TEST(CorvelEnumerator, OneObjectForEveryCallerAndThread) {
  // Sized before the threads start, so each thread writes only its own slot and the vector never
  // reallocates under them.
  std::vector<CorvelEnumerator*> seen(8, nullptr);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < seen.size(); ++i) callers.emplace_back([&seen, i] { seen[i] = &CorvelEnumerator::Instance(); });
  for (std::thread& caller : callers) caller.join();
  for (CorvelEnumerator* enumerator : seen) EXPECT_EQ(enumerator, &CorvelEnumerator::Instance());
  EXPECT_EQ(CorvelEnumerator::Instance().GetFamilyId(), 12);
}

TEST(CorvelEnumerator, FindsNoDeviceWithoutTheDriverLayer) {
  CorvelEnumerator& enumerator = CorvelEnumerator::Instance();
  EXPECT_EQ(enumerator.EnumerateDevices(), TLSTATUS_SUCCESS);
  EXPECT_EQ(enumerator.GetDeviceCount(), 0u);
  EXPECT_EQ(enumerator.EnablePnpNotification(), TLSTATUS_SUCCESS);
  EXPECT_EQ(enumerator.GetPnpChangeCount(), 0u);
  enumerator.DisablePnpNotification();
  EXPECT_EQ(enumerator.GetPnpChangeCount(), 0u);
}

}  // namespace
}  // namespace korsdk
