// The event loop in virtual time: the wait function moves the clock instead
// of sleeping, so every timeout the loop chooses is visible.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qel/atoms.h"
#include "qel/gui.h"
#include "qel/plugins.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"
#include "guitestsupport.h"

using guitest::Log;
using guitest::LambdaObserver;
using guitest::postFunction;

namespace {

std::atomic<int64_t> virtualNow{0};
int64_t readVirtualClock(void*) { return virtualNow.load(); }

struct WaitRecord {
  std::vector<int> timeouts;
  std::vector<int> descriptorCounts;
  bool realPoll = false;
};

int virtualWait(void* context, void* descriptors, int count, int timeout) {
  auto* record = static_cast<WaitRecord*>(context);
  record->timeouts.push_back(timeout);
  record->descriptorCounts.push_back(count);
  if (record->realPoll) {
    return poll(static_cast<pollfd*>(descriptors), nfds_t(count), timeout);
  }
  if (timeout > 0) {
    virtualNow += timeout;
  }
  return 0;
}

class LoggingIdleTask final : public QEL::RefCountedObject<QEL::IIdleTask> {
 public:
  explicit LoggingIdleTask(std::function<void()> action) : action_(std::move(action)) {}
  void onIdle() override { action_(); }

 private:
  std::function<void()> action_;
};

class LoggingTimer final : public QEL::RefCountedObject<QEL::ITimerTask> {
 public:
  LoggingTimer(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  void onTimer(int64_t) override { log_->push_back(name_ + "@" + std::to_string(virtualNow.load() - 100000)); }

 private:
  std::string name_;
  Log* log_;
};

class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    virtualNow = 100000;
    QELSetTickFunction(readVirtualClock, nullptr);
    gui->reset();
    gui->setWaitFunction(virtualWait, &waits);
    QELGetSignalHandler()->dispatch();
  }
  void TearDown() override {
    gui->setWaitFunction(nullptr, nullptr);
    gui->reset();
    QELSetTickFunction(nullptr, nullptr);
  }

  QEL::IGUI* gui = QELGetGUI();
  WaitRecord waits;
  Log log;
};

TEST_F(EventLoopTest, SleepsOnTheQueueWithoutEndWhenNothingIsDue) {
  EXPECT_TRUE(gui->runPass(-1));
  ASSERT_EQ(waits.timeouts, std::vector<int>{-1});
  // The post queue's descriptor is the one thing watched.
  EXPECT_EQ(waits.descriptorCounts, std::vector<int>{1});
  EXPECT_EQ(virtualNow.load(), 100000);
}

TEST_F(EventLoopTest, IdlePassesAreThrottledWhileIdleTasksAreRegistered) {
  int calls = 0;
  LoggingIdleTask task([&calls] { ++calls; });
  ASSERT_EQ(gui->addIdleTask(&task), QEL::kResultOk);
  EXPECT_EQ(gui->addIdleTask(&task), QEL::kResultFalse);
  for (int pass = 0; pass < 4; ++pass) {
    gui->runPass(-1);
  }
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(waits.timeouts, (std::vector<int>{0, QEL::IGUI::kIdleInterval, QEL::IGUI::kIdleInterval,
                                              QEL::IGUI::kIdleInterval}));
  // A pass that comes early (a post woke the loop) skips the idle tasks.
  gui->runPass(0);
  EXPECT_EQ(calls, 4);
  ASSERT_EQ(gui->removeIdleTask(&task), QEL::kResultOk);
  EXPECT_EQ(gui->removeIdleTask(&task), QEL::kResultFalse);
  waits.timeouts.clear();
  gui->runPass(-1);
  EXPECT_EQ(waits.timeouts, std::vector<int>{-1});
}

TEST_F(EventLoopTest, AnIdleTaskMayRemoveItselfAndOthersDuringThePass) {
  std::vector<std::string> calls;
  LoggingIdleTask* second = nullptr;
  LoggingIdleTask first([&] {
    calls.push_back("first");
    gui->removeIdleTask(second);
  });
  LoggingIdleTask secondTask([&] { calls.push_back("second"); });
  second = &secondTask;
  gui->addIdleTask(&first);
  gui->addIdleTask(&secondTask);
  gui->runPass(0);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  gui->removeIdleTask(&first);
}

TEST_F(EventLoopTest, TimersFireWhenDueAndTheLoopSleepsUntilTheNextOne) {
  LoggingTimer periodic("p", &log);
  LoggingTimer once("o", &log);
  const int64_t periodicId = gui->addTimer(&periodic, 500, true);
  ASSERT_GT(periodicId, 0);
  ASSERT_GT(gui->addTimer(&once, 200, false), 0);
  while (virtualNow.load() < 100000 + 1500) {
    gui->runPass(-1);
  }
  EXPECT_EQ(log, (Log{"o@200", "p@500", "p@1000", "p@1500"}));
  EXPECT_EQ(waits.timeouts, (std::vector<int>{200, 300, 500, 500}));
  EXPECT_TRUE(gui->removeTimer(periodicId));
  EXPECT_FALSE(gui->removeTimer(periodicId));
  EXPECT_EQ(gui->addTimer(nullptr, 10, false), 0);
  EXPECT_EQ(gui->addTimer(&once, -1, false), 0);
}

TEST_F(EventLoopTest, APeriodicTimerThatWasHeldUpFiresOnceAndNotToCatchUp) {
  LoggingTimer periodic("p", &log);
  const int64_t id = gui->addTimer(&periodic, 100, true);
  virtualNow += 1000;
  gui->runPass(0);
  gui->runPass(0);
  EXPECT_EQ(log, Log{"p@1000"});
  gui->removeTimer(id);
}

TEST_F(EventLoopTest, PostsAreDeliveredWhenTheirDelayHasPassed) {
  LambdaObserver target([this](QEL::IMessage* message) { log.push_back(message->getID()); });
  postFunction(&target, "late", 300);
  postFunction(&target, "soon", 0);
  gui->runPass(-1);
  EXPECT_EQ(log, Log{"soon"});
  gui->runPass(-1);
  EXPECT_EQ(log, (Log{"soon", "late"}));
  EXPECT_EQ(waits.timeouts, (std::vector<int>{0, 300}));
}

TEST_F(EventLoopTest, AModalRunKeepsDeliveringPostsTimersAndIdlePassesUntilEnded) {
  int idle = 0;
  LoggingIdleTask task([&idle] { ++idle; });
  gui->addIdleTask(&task);
  LoggingTimer timer("t", &log);
  gui->addTimer(&timer, 50, false);
  int64_t token = 0;
  LambdaObserver closer([&](QEL::IMessage* message) {
    log.push_back(message->getID());
    EXPECT_TRUE(gui->isQuitting(0));  // no quit while a modal run is open
    EXPECT_TRUE(gui->endModal(token, 7));
  });
  postFunction(&closer, "close", 100);
  EXPECT_EQ(gui->runModal(token), 7);
  EXPECT_EQ(log, (Log{"t@50", "close"}));
  EXPECT_GE(idle, 5);
  EXPECT_EQ(gui->countModalRuns(), 0);
  EXPECT_FALSE(gui->isQuitting(0));
  EXPECT_FALSE(gui->endModal(token, 1));
  gui->removeIdleTask(&task);
}

TEST_F(EventLoopTest, NestedModalRunsEndInnermostFirstAndQuitCancelsThemAll) {
  int64_t outer = 0;
  int64_t inner = 0;
  int innerResult = 0;
  LambdaObserver startInner([&](QEL::IMessage*) { innerResult = gui->runModal(inner); });
  LambdaObserver quitter([&](QEL::IMessage*) { gui->quit(3); });
  postFunction(&startInner, "inner", 0);
  postFunction(&quitter, "quit", 100);
  EXPECT_EQ(gui->runModal(outer), QEL::IGUI::kModalCanceled);
  EXPECT_EQ(innerResult, QEL::IGUI::kModalCanceled);
  EXPECT_TRUE(gui->isQuitting(0));
  EXPECT_FALSE(gui->runPass(0));
}

TEST_F(EventLoopTest, TheLoopSignalsUIInitializedOnceAndAnswersTheQuitCode) {
  QEL::IAtom* group = QELGetAtomTable()->createAtom("GUI");
  QEL::ISubject* subject = nullptr;
  ASSERT_EQ(group->queryInterface(QEL::ISubject::iid, reinterpret_cast<void**>(&subject)), QEL::kResultOk);
  LambdaObserver observer([this](QEL::IMessage* message) { log.push_back(message->getID()); });
  QELGetSignalHandler()->addObserver(subject, &observer);
  LambdaObserver quitter([this](QEL::IMessage*) {
    gui->quit(5);
    gui->quit(9);  // the first code stands
  });
  postFunction(&quitter, "quit", 1000);
  EXPECT_EQ(gui->runEventLoop(), 5);
  EXPECT_EQ(log, Log{"uiInitialized"});
  EXPECT_EQ(virtualNow.load(), 101000);
  QELGetSignalHandler()->removeObserver(subject, &observer);
  subject->release();
}

class PipeWatcher final : public QEL::RefCountedObject<QEL::IDescriptorWatcher> {
 public:
  void onDescriptorReady(int descriptor, int events) override {
    char byte = 0;
    EXPECT_EQ(read(descriptor, &byte, 1), 1);
    received.push_back(byte);
    lastEvents = events;
  }
  std::string received;
  int lastEvents = 0;
};

TEST_F(EventLoopTest, WatchedDescriptorsAreServicedOnTheLoop) {
  waits.realPoll = true;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  PipeWatcher watcher;
  ASSERT_EQ(gui->addDescriptor(ends[0], POLLIN, &watcher), QEL::kResultOk);
  EXPECT_EQ(gui->addDescriptor(ends[0], POLLIN, &watcher), QEL::kResultFalse);
  EXPECT_EQ(gui->addDescriptor(-1, POLLIN, &watcher), QEL::kInvalidArgument);
  ASSERT_EQ(write(ends[1], "u", 1), 1);
  gui->runPass(-1);  // would block without end if the descriptor were not watched
  EXPECT_EQ(watcher.received, "u");
  EXPECT_NE(watcher.lastEvents & POLLIN, 0);
  EXPECT_EQ(gui->removeDescriptor(ends[0]), QEL::kResultOk);
  EXPECT_EQ(gui->removeDescriptor(ends[0]), QEL::kResultFalse);
  close(ends[0]);
  close(ends[1]);
}

// The worker posts only once the loop has gone to sleep in its wait: the wait
// function (the seam where the loop is about to block) hands the worker its
// go, and the worker waits until the loop's thread is asleep in the kernel
// before it posts. The wait blocks without end unless the post wakes it; the
// bound below only keeps a broken loop from hanging the test run.
TEST_F(EventLoopTest, APostFromAnotherThreadWakesTheSleepingLoop) {
  struct BlockingWait {
    std::mutex mutex;
    std::condition_variable changed;
    bool aboutToBlock = false;
    int timeout = 0;
    int ready = 0;
  } state;
  const auto blockingWait = [](void* context, void* descriptors, int count, int timeout) {
    auto* wait = static_cast<BlockingWait*>(context);
    {
      std::lock_guard lock(wait->mutex);
      wait->aboutToBlock = true;
      wait->timeout = timeout;
    }
    wait->changed.notify_all();
    wait->ready = poll(static_cast<pollfd*>(descriptors), nfds_t(count), timeout < 0 ? 5000 : timeout);
    return wait->ready;
  };
  gui->setWaitFunction(blockingWait, &state);
  const pid_t loopThread = static_cast<pid_t>(syscall(SYS_gettid));
  LambdaObserver target([this](QEL::IMessage* message) { log.push_back(message->getID()); });
  std::thread worker([&] {
    {
      std::unique_lock lock(state.mutex);
      state.changed.wait(lock, [&state] { return state.aboutToBlock; });
    }
    // Asleep: the thread's state in /proc turns to 'S' once poll() blocks.
    const std::string statPath = "/proc/self/task/" + std::to_string(loopThread) + "/stat";
    for (;;) {
      std::ifstream stat(statPath);
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const size_t end = text.rfind(')');
      if (end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S') {
        break;
      }
      std::this_thread::yield();
    }
    postFunction(&target, "fromWorker", 0);
  });
  gui->runPass(-1);
  worker.join();
  EXPECT_EQ(state.timeout, -1) << "nothing was due: the loop sleeps without end";
  EXPECT_EQ(state.ready, 1) << "woken by the queue's descriptor, not by the bound";
  gui->runPass(0);
  EXPECT_EQ(log, Log{"fromWorker"});
}

// Posts racing the loop's passes: whatever a post lands between a pass's
// look at the queue and the wait, the queue's descriptor wakes the wait. A
// wait that ran out its bound while a post sat in the queue lost a wake-up.
TEST_F(EventLoopTest, PostsRacingThePassesNeverLeaveTheLoopAsleep) {
  struct BoundedWait {
    std::atomic<int> lostWakeups{0};
  } state;
  const auto boundedWait = [](void* context, void* descriptors, int count, int timeout) {
    const int ready = poll(static_cast<pollfd*>(descriptors), nfds_t(count), timeout < 0 ? 2000 : timeout);
    if (ready == 0 && timeout < 0 && QELGetSignalHandler()->millisecondsUntilNextPost() == 0) {
      ++static_cast<BoundedWait*>(context)->lostWakeups;
    }
    return ready;
  };
  gui->setWaitFunction(boundedWait, &state);
  constexpr int kPosts = 300;
  std::atomic<int> delivered{0};
  LambdaObserver target([&](QEL::IMessage*) { ++delivered; });
  std::thread worker([&] {
    for (int i = 0; i < kPosts; ++i) {
      postFunction(&target, "racing", 0);
      for (int spin = 0; spin < i % 7; ++spin) {
        std::this_thread::yield();
      }
    }
  });
  while (delivered < kPosts && state.lostWakeups == 0) {
    gui->runPass(-1);
  }
  worker.join();
  EXPECT_EQ(state.lostWakeups.load(), 0);
  EXPECT_EQ(delivered.load(), kPosts);
}

// A source whose own callback opens a modal run: inside that run it is not
// called again (no modal runs stacking up every pass), and the run sleeps
// until its end is due instead of waking for the blocked source.
struct ReentrantSource {
  const char* name;
  bool timer;  // a periodic timer, else an idle task
};

class SourceReentryTest : public EventLoopTest, public ::testing::WithParamInterface<ReentrantSource> {};

TEST_P(SourceReentryTest, ASourceIsNotCalledAgainFromAModalRunItsCallbackOpened) {
  int calls = 0;
  int nestedCalls = 0;
  int depth = 0;
  size_t waitsInModal = 0;
  int64_t token = 0;
  LambdaObserver closer([&](QEL::IMessage*) { gui->endModal(token, 1); });
  const auto callback = [&] {
    ++calls;
    if (depth > 0) {
      ++nestedCalls;
      return;
    }
    ++depth;
    postFunction(&closer, "close", 100);
    const size_t waitsBefore = waits.timeouts.size();
    EXPECT_EQ(gui->runModal(token), 1);
    waitsInModal = waits.timeouts.size() - waitsBefore;
    --depth;
  };
  LoggingIdleTask idle(callback);
  struct CallbackTimer final : QEL::RefCountedObject<QEL::ITimerTask> {
    std::function<void()> action;
    void onTimer(int64_t) override { action(); }
  } timer;
  timer.action = callback;
  int64_t timerId = 0;
  if (GetParam().timer) {
    timerId = gui->addTimer(&timer, QEL::IGUI::kIdleInterval, true);
  } else {
    gui->addIdleTask(&idle);
  }
  while (calls == 0) {
    gui->runPass(-1);
  }
  EXPECT_EQ(nestedCalls, 0);
  EXPECT_EQ(depth, 0);
  EXPECT_LE(waitsInModal, 2u) << "the modal run slept until its end was due";
  // Back from its callback, the source runs again as before.
  for (int pass = 0; pass < 3; ++pass) {
    gui->runPass(-1);
  }
  EXPECT_GE(calls, 2);
  if (GetParam().timer) {
    gui->removeTimer(timerId);
  } else {
    gui->removeIdleTask(&idle);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceReentryTest,
                         ::testing::Values(ReentrantSource{"IdleTask", false}, ReentrantSource{"PeriodicTimer", true}),
                         [](const ::testing::TestParamInfo<ReentrantSource>& source) { return std::string(source.param.name); });

// A source registered anew while its callback runs (a one-shot timer that
// arms itself again, an idle task or watcher taken off and put back) is
// still the same object in its callback: the modal run the callback opens
// does not call it again.
struct Reregistration {
  const char* name;
  int kind;  // 0: one-shot timer, 1: idle task, 2: descriptor watcher
};

class ReregisteredSourceTest : public EventLoopTest, public ::testing::WithParamInterface<Reregistration> {};

TEST_P(ReregisteredSourceTest, ASourceRegisteredAgainInItsCallbackIsNotCalledFromItsModalRun) {
  waits.realPoll = GetParam().kind == 2;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "u", 1), 1);
  int calls = 0;
  int nestedCalls = 0;
  int depth = 0;
  int64_t token = 0;
  LambdaObserver closer([&](QEL::IMessage*) { gui->endModal(token, 1); });
  struct Source final : QEL::RefCountedObject<QEL::ITimerTask> {
    std::function<void()> action;
    void onTimer(int64_t) override { action(); }
  } timer;
  LoggingIdleTask idle([&timer] { timer.action(); });
  struct Watcher final : QEL::RefCountedObject<QEL::IDescriptorWatcher> {
    std::function<void()> action;
    void onDescriptorReady(int, int) override { action(); }
  } watcher;
  watcher.action = [&timer] { timer.action(); };
  int64_t timerId = 0;
  const auto registerSource = [&] {
    switch (GetParam().kind) {
      case 0:
        timerId = gui->addTimer(&timer, 10, false);
        break;
      case 1:
        gui->removeIdleTask(&idle);
        gui->addIdleTask(&idle);
        break;
      default:
        gui->removeDescriptor(ends[0]);
        gui->addDescriptor(ends[0], POLLIN, &watcher);
        break;
    }
  };
  timer.action = [&] {
    ++calls;
    if (depth > 0) {
      ++nestedCalls;
      gui->endModal(token, 1);
      return;
    }
    ++depth;
    registerSource();
    postFunction(&closer, "close", waits.realPoll ? 0 : 1000);
    gui->runModal(token);
    --depth;
  };
  registerSource();
  while (calls == 0) {
    gui->runPass(-1);
  }
  EXPECT_EQ(nestedCalls, 0);
  EXPECT_EQ(depth, 0);
  gui->removeTimer(timerId);
  gui->removeIdleTask(&idle);
  gui->removeDescriptor(ends[0]);
  close(ends[0]);
  close(ends[1]);
}

INSTANTIATE_TEST_SUITE_P(Sources, ReregisteredSourceTest,
                         ::testing::Values(Reregistration{"OneShotTimer", 0}, Reregistration{"IdleTask", 1},
                                           Reregistration{"Watcher", 2}),
                         [](const ::testing::TestParamInfo<Reregistration>& source) { return std::string(source.param.name); });

// A watcher whose callback leaves its descriptor readable and opens a modal
// run: the run's waits leave that descriptor out instead of calling the
// watcher again (or spinning on it).
TEST_F(EventLoopTest, AWatcherIsNotCalledAgainFromAModalRunItsCallbackOpened) {
  waits.realPoll = true;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "u", 1), 1);
  int calls = 0;
  int64_t token = 0;
  LambdaObserver closer([&](QEL::IMessage*) { gui->endModal(token, 1); });
  struct ModalWatcher final : QEL::RefCountedObject<QEL::IDescriptorWatcher> {
    std::function<void()> action;
    void onDescriptorReady(int, int) override { action(); }
  } watcher;
  watcher.action = [&] {
    if (++calls == 1) {
      postFunction(&closer, "close", 0);
      gui->runModal(token);
    }
  };
  ASSERT_EQ(gui->addDescriptor(ends[0], POLLIN, &watcher), QEL::kResultOk);
  gui->runPass(-1);
  EXPECT_EQ(calls, 1);
  gui->removeDescriptor(ends[0]);
  close(ends[0]);
  close(ends[1]);
}

// A watcher that replaces another's descriptor during the pass: the number
// comes back for a new pipe with nothing to read, whose watcher must not be
// handed the readiness the old descriptor had (a blocking read would hang).
TEST_F(EventLoopTest, AWatcherAddedOnAReusedDescriptorNumberIsNotGivenTheOldReadiness) {
  waits.realPoll = true;
  int first[2];
  int second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  ASSERT_EQ(write(first[1], "a", 1), 1);
  ASSERT_EQ(write(second[1], "b", 1), 1);
  int replacement[2] = {-1, -1};
  int replacementCalls = 0;
  struct CallbackWatcher final : QEL::RefCountedObject<QEL::IDescriptorWatcher> {
    std::function<void(int)> action;
    void onDescriptorReady(int descriptor, int) override { action(descriptor); }
  } replacer, stale, fresh;
  fresh.action = [&](int) { ++replacementCalls; };
  stale.action = [](int descriptor) {
    char byte = 0;
    EXPECT_EQ(read(descriptor, &byte, 1), 1);
  };
  replacer.action = [&](int descriptor) {
    char byte = 0;
    EXPECT_EQ(read(descriptor, &byte, 1), 1);
    // The second pipe goes; a new, empty one takes its read end's number.
    gui->removeDescriptor(second[0]);
    ASSERT_EQ(pipe(replacement), 0);
    ASSERT_EQ(dup2(replacement[0], second[0]), second[0]);
    close(replacement[0]);
    replacement[0] = second[0];
    ASSERT_EQ(gui->addDescriptor(replacement[0], POLLIN, &fresh), QEL::kResultOk);
  };
  ASSERT_EQ(gui->addDescriptor(first[0], POLLIN, &replacer), QEL::kResultOk);
  ASSERT_EQ(gui->addDescriptor(second[0], POLLIN, &stale), QEL::kResultOk);
  gui->runPass(0);
  EXPECT_EQ(replacementCalls, 0) << "called for a descriptor that was not ready";
  gui->removeDescriptor(first[0]);
  gui->removeDescriptor(replacement[0]);
  for (int descriptor : {first[0], first[1], second[1], replacement[0], replacement[1]}) {
    close(descriptor);
  }
}

// Work that fell due while the loop was held up runs in the order it fell
// due, posts and timers alike.
TEST_F(EventLoopTest, PostsAndTimersThatFellDueRunInDueTimeOrder) {
  LoggingTimer early("timer", &log);
  LoggingTimer late("lateTimer", &log);
  LambdaObserver target([this](QEL::IMessage* message) { log.push_back(std::string(message->getID()) + "@" + std::to_string(virtualNow.load() - 100000)); });
  gui->addTimer(&early, 50, false);
  gui->addTimer(&late, 150, false);
  postFunction(&target, "post", 100);
  postFunction(&target, "lastPost", 200);
  virtualNow += 300;
  gui->runPass(0);
  EXPECT_EQ(log, (Log{"timer@300", "post@300", "lateTimer@300", "lastPost@300"}));
}

// A pass whose first timer runs long: what fell due meanwhile keeps its
// order too (a timer due at 20 before a post due at 25).
TEST_F(EventLoopTest, WorkThatFallsDueDuringALongPassKeepsDueTimeOrder) {
  struct SlowTimer final : QEL::RefCountedObject<QEL::ITimerTask> {
    Log* log = nullptr;
    void onTimer(int64_t) override {
      log->push_back("slow@" + std::to_string(virtualNow.load() - 100000));
      virtualNow += 20;  // runs until 30
    }
  } slow;
  slow.log = &log;
  LoggingTimer timer("timer", &log);
  LambdaObserver target([this](QEL::IMessage* message) { log.push_back(std::string(message->getID()) + "@" + std::to_string(virtualNow.load() - 100000)); });
  gui->addTimer(&slow, 10, false);
  gui->addTimer(&timer, 20, false);
  postFunction(&target, "post", 25);
  virtualNow += 15;
  gui->runPass(0);
  gui->runPass(0);
  EXPECT_EQ(log, (Log{"slow@15", "timer@35", "post@35"}));
}

// A timer that arms itself again at once runs once a pass: the pass ends,
// and the posts that fell due before its next due time are delivered.
TEST_F(EventLoopTest, ATimerThatRearmsItselfAtOnceDoesNotHoldThePass) {
  struct Rearming final : QEL::RefCountedObject<QEL::ITimerTask> {
    QEL::IGUI* gui = nullptr;
    std::vector<int64_t> ids;
    int calls = 0;
    void onTimer(int64_t) override {
      ++calls;
      ids.push_back(gui->addTimer(this, 0, false));
    }
  } rearming;
  rearming.gui = gui;
  Log posts;
  LambdaObserver target([&posts](QEL::IMessage* message) { posts.push_back(message->getID()); });
  rearming.ids.push_back(gui->addTimer(&rearming, 0, true));
  postFunction(&target, "post", 0);
  gui->runPass(0);
  EXPECT_EQ(rearming.calls, 1);
  gui->runPass(0);
  EXPECT_EQ(rearming.calls, 3);  // the periodic timer and the one it added
  EXPECT_EQ(posts, Log{"post"});
  for (int64_t id : rearming.ids) {
    gui->removeTimer(id);
  }
}

// Idle tasks say when they have work; one with nothing to do lets the loop
// sleep without end, and the loop wakes exactly when one said it would.
TEST_F(EventLoopTest, AnIdleTaskWithNothingToDoDoesNotWakeTheLoop) {
  int calls = 0;
  LoggingIdleTask* self = nullptr;
  LoggingIdleTask task([&] {
    ++calls;
    gui->setIdleTaskDue(self, QEL::IGUI::kNoIdleWork);
  });
  self = &task;
  ASSERT_EQ(gui->addIdleTask(&task), QEL::kResultOk);
  gui->runPass(-1);  // called at once when registered
  EXPECT_EQ(calls, 1);
  waits.timeouts.clear();
  gui->runPass(-1);
  gui->runPass(-1);
  EXPECT_EQ(waits.timeouts, (std::vector<int>{-1, -1}));
  EXPECT_EQ(calls, 1);
  // Told it has work in 700 ms: one wait of that length, then the call.
  ASSERT_EQ(gui->setIdleTaskDue(&task, virtualNow.load() + 700), QEL::kResultOk);
  waits.timeouts.clear();
  gui->runPass(-1);
  EXPECT_EQ(waits.timeouts, std::vector<int>{700});
  EXPECT_EQ(calls, 2);
  gui->removeIdleTask(&task);
  EXPECT_EQ(gui->setIdleTaskDue(&task, 0), QEL::kResultFalse);
}

}  // namespace
