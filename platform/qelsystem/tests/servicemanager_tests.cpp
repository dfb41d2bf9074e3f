// The service manager starts its services in order, stops them in reverse,
// starts a late one at once and stops one that leaves while running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/refcountedobject.h"
#include "qel/services.h"

namespace {

using namespace QEL;

// Registers three services with the manager and checks the order in which it starts and stops
// them. Each service appends its calls to this list, which the test clears first and compares at
// the end.
std::vector<std::string> calls;

class NamedService final : public RefCountedObject<IService> {
 public:
  explicit NamedService(const char* text) : name(text) {}
  void startService() override { calls.push_back(std::string("start ") + name); }
  void stopService() override { calls.push_back(std::string("stop ") + name); }

 private:
  const char* name;
};

TEST(ServiceManager, StartsInOrderStopsInReverse) {
  IServiceManager* manager = QELGetServiceManager();
  calls.clear();
  auto* first = new NamedService("first");
  auto* second = new NamedService("second");
  auto* late = new NamedService("late");
  ASSERT_EQ(manager->registerService(first), kResultOk);
  ASSERT_EQ(manager->registerService(second), kResultOk);
  EXPECT_EQ(manager->registerService(first), kResultFalse);
  EXPECT_TRUE(calls.empty()) << "nothing starts before the manager does";

  manager->startServices(0);
  // The repeated start, like the repeated stop below, must add no calls to the list.
  manager->startServices(0);
  EXPECT_TRUE(manager->isStarted());
  ASSERT_EQ(manager->registerService(late), kResultOk);
  // Leaving while the manager runs stops this service at once, so its stop comes before those of
  // the reverse walk.
  EXPECT_EQ(manager->unregisterService(second), kResultOk);
  manager->stopServices();
  manager->stopServices();
  EXPECT_FALSE(manager->isStarted());
  const std::vector<std::string> expected{"start first", "start second", "start late",
                                          "stop second", "stop late",    "stop first"};
  EXPECT_EQ(calls, expected);

  // The manager outlives the test, so the remaining services are taken out before the test drops
  // its own references.
  EXPECT_EQ(manager->unregisterService(first), kResultOk);
  EXPECT_EQ(manager->unregisterService(late), kResultOk);
  EXPECT_EQ(manager->unregisterService(late), kResultFalse);
  first->release();
  second->release();
  late->release();
}

}  // namespace
