// Idle timers on a virtual clock: periodic, every pass, one-shot.
#include <gtest/gtest.h>

#include <vector>

#include "app/components/idletimer.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"

namespace QEL {
namespace {

int64_t virtualNow = 0;
int64_t virtualTicks(void*) { return virtualNow; }

class CountingTimer final : public RefCountedObject<IUnknown>, public IdleTimer {
 public:
  CountingTimer() : IdleTimer(static_cast<RefCountedObject<IUnknown>*>(this)) {}
  tresult queryInterface(const UID& id, void** obj) override { return RefCountedObject<IUnknown>::queryInterface(id, obj); }
  uint32_t retain() override { return RefCountedObject<IUnknown>::retain(); }
  uint32_t release() override { return RefCountedObject<IUnknown>::release(); }
  void onTimer() override { ++actions; }
  int actions = 0;
};

class IdleTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    virtualNow = 1000;
    QELSetTickFunction(&virtualTicks, nullptr);
  }
  void TearDown() override {
    timer->release();
    QELSetTickFunction(nullptr, nullptr);
  }
  // One idle pass at the virtual time.
  void passAt(int64_t now) {
    virtualNow = now;
    timer->onIdle();
  }
  CountingTimer* timer = new CountingTimer;
};

TEST_F(IdleTimerTest, APeriodicTimerActsFirstAtOnceThenAtLeastAnIntervalAfterEachAction) {
  timer->start(500, true);
  EXPECT_TRUE(timer->isRegistered());
  EXPECT_EQ(QELGetGUI()->addIdleTask(timer), kResultFalse);  // the GUI has it already

  passAt(1000);
  EXPECT_EQ(timer->actions, 1);
  passAt(1499);
  EXPECT_EQ(timer->actions, 1);
  passAt(1500);
  EXPECT_EQ(timer->actions, 2);
  passAt(2100);
  passAt(2599);
  EXPECT_EQ(timer->actions, 3);
  passAt(2600);
  EXPECT_EQ(timer->actions, 4);
  EXPECT_TRUE(timer->isRegistered());
}

TEST_F(IdleTimerTest, APeriodicTimerWithoutIntervalActsOnEveryPass) {
  timer->start(0, true);
  for (int i = 0; i < 3; ++i) {
    passAt(1000);
  }
  EXPECT_EQ(timer->actions, 3);
}

TEST_F(IdleTimerTest, AOneShotTimerActsOnceAndLeavesTheGUI) {
  timer->start(250, false);
  passAt(1000);
  EXPECT_EQ(timer->actions, 1);
  EXPECT_FALSE(timer->isRegistered());
  EXPECT_EQ(QELGetGUI()->removeIdleTask(timer), kResultFalse);
}

TEST_F(IdleTimerTest, TheGUIDrivesARegisteredTimerAndForgetsItWhenItGoes) {
  timer->start(0, false);
  EXPECT_TRUE(QELGetGUI()->runPass(0));
  virtualNow += IGUI::kIdleInterval;
  QELGetGUI()->runPass(0);
  EXPECT_EQ(timer->actions, 1);
  EXPECT_FALSE(timer->isRegistered());

  auto* periodic = new CountingTimer;
  periodic->start(0, true);
  periodic->release();  // leaves the GUI on its way out
  virtualNow += IGUI::kIdleInterval;
  QELGetGUI()->runPass(0);
}

// The loop sleeps until a timer is due instead of waking on every idle
// interval to let it find out that it is not.
TEST_F(IdleTimerTest, AnIdleLoopSleepsUntilTheTimerIsDue) {
  std::vector<int> timeouts;
  QELGetGUI()->setWaitFunction(
      [](void* context, void*, int, int timeout) {
        static_cast<std::vector<int>*>(context)->push_back(timeout);
        virtualNow += timeout > 0 ? timeout : 0;
        return 0;
      },
      &timeouts);
  timer->start(500, true);
  for (int pass = 0; pass < 4; ++pass) {
    QELGetGUI()->runPass(-1);
  }
  EXPECT_EQ(timer->actions, 4);
  EXPECT_EQ(timeouts, (std::vector<int>{0, 500, 500, 500}));
  // Started anew, it acts on the next pass, not when the old due time comes.
  timer->start(5000, true);
  timeouts.clear();
  QELGetGUI()->runPass(-1);
  EXPECT_EQ(timer->actions, 5);
  EXPECT_EQ(timeouts, std::vector<int>{0});
  timer->stop();
  QELGetGUI()->setWaitFunction(nullptr, nullptr);
}

}  // namespace
}  // namespace QEL
