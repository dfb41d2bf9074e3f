// What the test family plug-in knows, shared by the family objects and the
// control face. The control face runs on the test's thread; the host calls
// the families on its main thread, which in the tests is the same one.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "testdevice.h"
#include "testfamily/testfamilycontrol.h"

namespace TestFamily {

class TestFamilyManager;

struct FamilyConfig {
  int32_t attachResult = 0;
  bool factoryFails = false;
  bool answersConstructorHook = false;
  int32_t reportOnDetach = 0;
  int32_t throwFrom = kThrowNowhere;
  Counters counters{};
  TestFamilyManager* attached = nullptr;
};

struct FamilyState {
  static FamilyState& instance();

  std::recursive_mutex mutex;
  FamilyConfig families[2];
  std::deque<std::unique_ptr<TestDevice>> devices;

  std::vector<TestDevice*> devicesOf(int family);
  TestDevice* device(int handle);
  static bool validFamily(int family) { return family == 0 || family == 1; }
};

}  // namespace TestFamily
