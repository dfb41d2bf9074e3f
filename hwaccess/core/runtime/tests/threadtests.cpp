#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sys/syscall.h>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/corecriticalsection.h"
#include "core/runtime/coreevent.h"
#include "core/runtime/corelog.h"
#include "core/runtime/corethread.h"
#include "core/runtime/coretime.h"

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
  auto owned = std::make_unique<GatedRunnable>();
  GatedRunnable& runnable = *owned;
  CoreThread thread;
  EXPECT_STREQ(thread.name(), "Win32 Thread");
  ASSERT_TRUE(thread.start({"Bootloader Transport", std::move(owned)}));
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
  auto owned = std::make_unique<GatedRunnable>();
  GatedRunnable& runnable = *owned;
  CoreThread thread;
  ASSERT_TRUE(thread.start({"Worker", std::move(owned)}));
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

TEST(CoreThread, PriorityStoredBeforeStartIsTakenAtStart) {
  auto owned = std::make_unique<GatedRunnable>();
  GatedRunnable& runnable = *owned;
  CoreThread thread;
  thread.setPriority(0);
  ASSERT_TRUE(thread.start({"Lowest", std::move(owned)}));
  ASSERT_TRUE(runnable.started.wait(5000));
  EXPECT_EQ(thread.nativePriority(), -2);
  EXPECT_EQ(thread.failureFlags(), 0u) << "lowering a priority needs no right";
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
  ASSERT_TRUE(thread.start({"Audio", std::make_unique<SelfRaisingRunnable>(thread)}));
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
    ASSERT_TRUE(thread.start({"Cooperative", std::make_unique<CooperativeRunnable>(thread)}));
    EXPECT_TRUE(thread.kill());
    EXPECT_TRUE(thread.join(0));
  }

  warnings.clear();
  CoreLogSink previous = coreSetLogSink(collectWarning);
  auto owned = std::make_unique<GatedRunnable>();
  GatedRunnable& stubborn = *owned;
  CoreThread thread;
  thread.setKillGrace(10);
  ASSERT_TRUE(thread.start({"Stubborn", std::move(owned)}));
  ASSERT_TRUE(stubborn.started.wait(5000));
  EXPECT_FALSE(thread.kill());
  coreSetLogSink(previous);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("### Warning: thread 'Stubborn'"), std::string::npos);
  EXPECT_FALSE(thread.join(0)) << "left detached, the thread still runs";
  stubborn.gate.signal();
  // The detached thread ends on its own and a join sees it end.
  EXPECT_TRUE(thread.join(kCoreWaitForever));
  EXPECT_TRUE(thread.join(0));
}

// Tells the test of its own end, since the test frees the thread object
// while the thread still runs it.
class OutlivingRunnable : public CoreRunnable {
public:
  OutlivingRunnable(CoreEvent& started, CoreEvent& gate, CoreEvent& destroyed)
      : started_(started), gate_(gate), destroyed_(destroyed) {}
  ~OutlivingRunnable() override { destroyed_.signal(); }
  uint32_t run() override {
    started_.signal();
    gate_.wait(kCoreWaitForever);
    // Its own memory, used after the owner let go of the thread object.
    steps_.assign(64, 7);
    return uint32_t(steps_.size());
  }

private:
  CoreEvent& started_;
  CoreEvent& gate_;
  CoreEvent& destroyed_;
  std::vector<int> steps_;
};

TEST(CoreThread, AThreadThatWouldNotStopKeepsItsRunnableWhenItsObjectIsFreed) {
  CoreEvent started;
  CoreEvent gate;
  CoreEvent destroyed;
  warnings.clear();
  CoreLogSink previous = coreSetLogSink(collectWarning);
  auto thread = std::make_unique<CoreThread>();
  thread->setKillGrace(10);
  ASSERT_TRUE(thread->start({"Stubborn", std::make_unique<OutlivingRunnable>(started, gate, destroyed)}));
  ASSERT_TRUE(started.wait(5000));
  EXPECT_FALSE(thread->kill());
  coreSetLogSink(previous);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("keeps its runnable"), std::string::npos) << warnings[0];

  thread.reset();  // the owner frees its thread object at once
  EXPECT_FALSE(destroyed.wait(0)) << "the runnable is freed while its thread runs it";
  gate.signal();
  // The thread frees the runnable when run() returns (a leak fails the
  // sanitizer build, a use after free too).
  EXPECT_TRUE(destroyed.wait(kCoreWaitForever));
}

// True when the thread sleeps in a futex wait on memory inside the object.
// With nobody else holding the object's lock, that is its condition wait.
bool sleepsInside(uint32_t threadId, const void* object, size_t size) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%u/syscall", threadId);
  FILE* file = std::fopen(path, "r");
  if (!file) return false;
  long number = -1;
  unsigned long long address = 0;
  const bool read = std::fscanf(file, "%ld %llx", &number, &address) == 2;
  std::fclose(file);
  const auto begin = reinterpret_cast<uintptr_t>(object);
  return read && number == SYS_futex && address >= begin && address < begin + size;
}

// Two or three signals that come while a waiter is blocked: the first
// releases it, the next one is kept for the next wait even when the
// released waiter has not run yet. The signals are sent only once the waiter
// sleeps in the event's wait, so every round tests that case.
TEST(CoreEvent, SignalsWhileAWaiterIsBlockedKeepOneForTheNextWait) {
  char ownCall[64];
  std::snprintf(ownCall, sizeof ownCall, "/proc/self/task/%u/syscall", CoreThread::currentThreadId());
  if (FILE* file = std::fopen(ownCall, "r"))
    std::fclose(file);
  else
    GTEST_SKIP() << "this system does not show what a thread waits for";
  for (int signals : {2, 3}) {
    for (int round = 0; round < 20; ++round) {
      CoreEvent event;
      std::atomic<uint32_t> waiterId{0};
      bool released = false;
      std::thread waiter([&] {
        waiterId.store(CoreThread::currentThreadId());
        released = event.wait(kCoreWaitForever);
      });
      while (waiterId.load() == 0 || !sleepsInside(waiterId.load(), &event, sizeof event)) std::this_thread::yield();
      for (int i = 0; i < signals; ++i) event.signal();
      waiter.join();
      EXPECT_TRUE(released);
      EXPECT_TRUE(event.wait(0)) << signals << " signals, round " << round << ": the second signal was lost";
      EXPECT_FALSE(event.wait(0)) << "a set event is set once, however often it is signalled";
    }
  }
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

// A waiter that owns the event may destroy it as soon as its wait returns,
// while the signalling thread is still on its way out of signal().
TEST(CoreEvent, WaiterMayDestroyTheEventOnceItsWaitReturns) {
  for (int round = 0; round < 50; ++round) {
    auto* event = new CoreEvent;
    std::thread signaller([event] { event->signal(); });
    EXPECT_TRUE(event->wait(kCoreWaitForever));
    delete event;
    signaller.join();
  }
}

// A waiter's loop as the plug-in writes it: waits until `done` holds or the
// clock reaches the deadline; true when done.
bool waitLoop(CoreEvent& event, const std::atomic<bool>& done, int64_t deadlineMs) {
  for (;;) {
    if (done.load()) return true;
    if (currentTimeMs() >= deadlineMs) return false;
    coreWaitUntil(event, deadlineMs);
  }
}

std::atomic<int64_t> testNowMs{0};
int64_t testNow() { return testNowMs.load(); }

// The outcome of a wait run on another thread, moved on between looks; none
// when it has not come within a real time far longer than it should take.
template <class MoveOn>
std::optional<bool> within(std::future<bool>& waiter, MoveOn moveOn) {
  for (int i = 0; i < 10000; ++i) {
    if (waiter.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) return waiter.get();
    moveOn();
  }
  return std::nullopt;
}

TEST(CoreWaitUntil, EndsAtTheSignalOrAtTheDeadlineOfTheClockInUse) {
  CoreEvent event;
  std::atomic<bool> done{false};
  // The monotonic clock: one wait, ended by the signal long before its
  // deadline, or by the deadline.
  auto signalled = std::async(std::launch::async, [&] { return waitLoop(event, done, currentTimeMs() + 600000); });
  auto finish = [&] {
    done = true;
    event.signal();
  };
  EXPECT_EQ(within(signalled, finish), std::optional<bool>(true));
  finish();  // lets a waiter that missed the signal go
  done = false;
  EXPECT_FALSE(waitLoop(event, done, currentTimeMs() + 20));

  // A test's clock: the wait ends when that clock reaches the deadline,
  // whether or not it says it moved, never after a real wait as long.
  CoreTimeSource previous = coreSetTimeSource(&testNow);
  for (bool says : {true, false}) {
    testNowMs = 1000;
    auto timedOut = std::async(std::launch::async, [&] { return waitLoop(event, done, 1000 + 60000); });
    auto moveOn = [&] {
      testNowMs += 1000;
      if (says) coreTimeMoved();
    };
    EXPECT_EQ(within(timedOut, moveOn), std::optional<bool>(false)) << (says ? "said" : "unsaid");
    EXPECT_GE(testNowMs.load(), 1000 + 60000);
    finish();  // lets a waiter that missed the clock go
    if (timedOut.valid()) timedOut.wait();
    done = false;
  }
  coreSetTimeSource(previous);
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
