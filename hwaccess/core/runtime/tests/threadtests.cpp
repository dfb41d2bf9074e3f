#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/corecriticalsection.h"
#include "core/runtime/coreevent.h"
#include "core/runtime/corelog.h"
#include "core/runtime/corethread.h"

namespace {

// Blocks until released, then reports what it saw of its own thread.
class GatedRunnable : public CoreRunnable {
public:
  uint32_t run() override {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    seenName = buffer;
    started.signal();
    gate.wait(kCoreWaitForever);
    finished.signal();
    return 42;
  }
  CoreEvent started;
  CoreEvent gate;
  CoreEvent finished;
  std::string seenName;
};

TEST(CoreThread, RunsNamedAndJoinsRepeatedly) {
  GatedRunnable runnable;
  CoreThread thread;
  EXPECT_STREQ(thread.name(), "Win32 Thread");
  ASSERT_TRUE(thread.start({"Bootloader Transport", &runnable}));
  EXPECT_NE(thread.threadId(), 0u);
  ASSERT_TRUE(runnable.started.wait(5000));
  EXPECT_EQ(runnable.seenName, "Bootloader Tran");  // the kernel keeps 15 characters

  EXPECT_FALSE(thread.join(0));  // still running: answers at once
  runnable.gate.signal();
  EXPECT_TRUE(thread.join(kCoreWaitForever));
  EXPECT_TRUE(thread.join(0));
  EXPECT_TRUE(thread.join(10));
}

TEST(CoreThread, NeverStartedOrFailedThreadDoesNotJoin) {
  CoreThread thread;
  EXPECT_FALSE(thread.join(0));
  EXPECT_EQ(thread.threadId(), 0u);
}

TEST(CoreThread, PriorityAppliesOnlyOnTheThreadItself) {
  GatedRunnable runnable;
  CoreThread thread;
  ASSERT_TRUE(thread.start({"Worker", &runnable}));
  ASSERT_TRUE(runnable.started.wait(5000));
  EXPECT_EQ(thread.priority(), 2);
  EXPECT_EQ(thread.nativePriority(), 0);
  EXPECT_EQ(thread.failureFlags(), 0u);

  thread.setPriority(7);  // from another thread: stored, not applied
  EXPECT_EQ(thread.priority(), 7);
  EXPECT_EQ(thread.nativePriority(), 0);
  thread.setPriority(9);  // outside the table: ignored
  EXPECT_EQ(thread.priority(), 7);
  runnable.gate.signal();
  EXPECT_TRUE(thread.join(kCoreWaitForever));
}

// Raises itself to the real-time audio class from inside.
class SelfRaisingRunnable : public CoreRunnable {
public:
  explicit SelfRaisingRunnable(CoreThread& thread) : thread_(thread) {}
  uint32_t run() override {
    thread_.setPriority(6);
    return 0;
  }
  CoreThread& thread_;
};

TEST(CoreThread, RefusedRaiseIsRecordedNotFatal) {
  CoreThread thread;
  SelfRaisingRunnable runnable(thread);
  ASSERT_TRUE(thread.start({"Audio", &runnable}));
  ASSERT_TRUE(thread.join(kCoreWaitForever));
  // Without the right to real-time scheduling the flag tells; with it the
  // thread ran in the real-time class.
  if (thread.failureFlags() & CoreThread::kPriorityRefused)
    SUCCEED();
  else
    EXPECT_EQ(thread.priority(), 6);
}

TEST(CoreThread, IdealProcessor) {
  CoreThread thread;
  thread.setIdealProcessor(-1);
  EXPECT_EQ(thread.failureFlags(), 0u);
  thread.setIdealProcessor(0);
  EXPECT_EQ(thread.failureFlags(), 0u);
  thread.setIdealProcessor(1 << 20);
  EXPECT_EQ(thread.failureFlags(), uint32_t(CoreThread::kIdealProcessorRefused));
}

class CooperativeRunnable : public CoreRunnable {
public:
  explicit CooperativeRunnable(CoreThread& thread) : thread_(thread) {}
  uint32_t run() override {
    while (!thread_.stopRequested()) std::this_thread::yield();
    return 0;
  }
  CoreThread& thread_;
};

std::vector<std::string> warnings;
void collectWarning(const char* line) { warnings.emplace_back(line); }

TEST(CoreThread, KillAsksToStopAndLeavesAStubbornThreadDetached) {
  {
    CoreThread thread;
    CooperativeRunnable runnable(thread);
    ASSERT_TRUE(thread.start({"Cooperative", &runnable}));
    EXPECT_TRUE(thread.kill());
    EXPECT_TRUE(thread.join(0));
  }

  warnings.clear();
  CoreLogSink previous = coreSetLogSink(collectWarning);
  GatedRunnable stubborn;
  {
    CoreThread thread;
    thread.setKillGrace(10);
    ASSERT_TRUE(thread.start({"Stubborn", &stubborn}));
    ASSERT_TRUE(stubborn.started.wait(5000));
    EXPECT_FALSE(thread.kill());
  }  // destroying the object does not disturb the detached thread
  coreSetLogSink(previous);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("### Warning: thread 'Stubborn'"), std::string::npos);
  stubborn.gate.signal();
  // The detached thread ends on its own, before the runnable goes out of scope.
  EXPECT_TRUE(stubborn.finished.wait(kCoreWaitForever));
}

TEST(CoreEvent, AutoResetReleasesOneWaiterPerSignal) {
  CoreEvent event;
  EXPECT_FALSE(event.wait(0));
  event.signal();  // kept until someone waits
  EXPECT_TRUE(event.wait(0));
  EXPECT_FALSE(event.wait(0));  // and consumed by that wait

  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      if (event.wait(kCoreWaitForever)) ++released;
    });
  event.signal();
  while (released.load() < 1) std::this_thread::yield();
  EXPECT_FALSE(event.wait(20));  // nothing left over for a third waiter
  EXPECT_EQ(released.load(), 1);
  event.signal();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 2);

  event.signal();
  event.reset();
  EXPECT_FALSE(event.wait(0));
}

TEST(CoreCriticalSection, RecursiveForTheOwnerExclusiveForOthers) {
  CoreCriticalSection lock;
  lock.enter();
  EXPECT_TRUE(lock.tryEnter());
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = lock.tryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
  lock.leave();
  lock.leave();
  std::thread([&] {
    otherGotIt = lock.tryEnter();
    if (otherGotIt) lock.leave();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

}  // namespace
