// Posting, deferred signals and dispatch passes of the signal handler, run on
// a virtual clock.
#include <gtest/gtest.h>

#include <ostream>
#include <poll.h>

#include <atomic>
#include <thread>

#include "signalfakes.h"

using testfakes::CountingMessage;
using testfakes::FakeSubject;
using testfakes::RecordingObserver;
using testfakes::ReleaseCounter;
using Log = std::vector<std::string>;

namespace {

// Drives the signal handler with a clock the tests move by hand, so due times are exact and no
// test has to sleep until one. The fixture installs that clock, drains the queue and offers three
// observers that write into one log. A test posts counted messages or defers signals, moves the
// clock, runs a pass, and then compares the pass's return value, the log and the number of
// released messages. The handler outlives a test, so anything left queued would show up in the
// next one. The last tests post from several threads while the main thread dispatches.
std::atomic<int64_t> virtualNow{0};

int64_t readVirtualClock(void*) {
  return virtualNow.load();
}

// A time-out of 0 makes poll report the present state without blocking. The mask test is needed
// because poll also returns 1 for error events that carry no POLLIN.
bool readable(int descriptor) {
  pollfd entry{descriptor, POLLIN, 0};
  return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

class PostQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests that name an absolute tick, such as 100000 + 20, count from this start value.
    virtualNow = 100000;
    // Installed before the drain and before any post, so that due times and passes are reckoned on
    // the same clock.
    QELSetTickFunction(readVirtualClock, nullptr);
    // Nothing from earlier tests may still be queued.
    handler->dispatch();
    // A fatal failure in SetUp keeps the test body from running. -1 means an empty queue, while 0
    // would mean that work is already due.
    ASSERT_EQ(handler->millisecondsUntilNextPost(), -1);
  }
  void TearDown() override { QELSetTickFunction(nullptr, nullptr); }

  // The new message's single reference goes to the handler, so the caller has nothing to release.
  // The counter rises once the handler lets go of it.
  void post(RecordingObserver& target, const char* id, int32_t delay) {
    handler->post(&target, CountingMessage::create(id, &released), delay);
  }

  QEL::ISignalHandler* handler = QELGetSignalHandler();
  // Members are destroyed in reverse order, so the counter and the log must stand before the
  // observers. An observer's destructor calls forgetObserver, which can still release queued
  // messages, and those add to this counter.
  ReleaseCounter released;
  Log log;
  RecordingObserver a{"a", &log};
  RecordingObserver b{"b", &log};
  RecordingObserver c{"c", &log};
};

struct PostOrderCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<std::pair<const char*, int32_t>> posts;  // message id, delay
  // Per pass: how far the clock moves first, and the messages delivered.
  std::vector<std::pair<int64_t, Log>> passes;
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the raw bytes of the struct.
void PrintTo(const PostOrderCase& testCase, std::ostream* out) { *out << testCase.name; }


class PostOrderTest : public PostQueueTest, public ::testing::WithParamInterface<PostOrderCase> {};

TEST_P(PostOrderTest, DeliversByDueTimeThenInPostingOrder) {
  for (const auto& [id, delay] : GetParam().posts) {
    post(a, id, delay);
  }
  for (const auto& [advance, expected] : GetParam().passes) {
    // Steps add up from pass to pass: 0, 5, 4 and 1 put the fourth pass of the first case at +10,
    // where A and D fall due. The third pass at +9 finds nothing.
    virtualNow += advance;
    log.clear();
    Log prefixed;
    for (const std::string& id : expected) {
      prefixed.push_back("a:" + id);
    }
    EXPECT_EQ(handler->dispatch(), static_cast<int>(expected.size())) << "at +" << advance;
    EXPECT_EQ(log, prefixed) << "at +" << advance;
  }
  // The passes of a case must deliver all of its posts, or this check and the release count below
  // fail.
  EXPECT_EQ(handler->millisecondsUntilNextPost(), -1);
  EXPECT_EQ(released.destroyed, static_cast<int>(GetParam().posts.size()));
}

// A delay of -1 means the next pass, in posting order with posts of delay 0. Other negative delays
// count as due now and are not subtracted from the tick: with -7 and INT32_MIN a subtraction would
// put C ahead of B, but B was posted first and comes first. A late pass still sorts by due time,
// so delays 30, 10, 20 and 10 arrive as B, D, C, A.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostOrderTest,
    ::testing::Values(
        PostOrderCase{"DueTimeThenFifo",
                      {{"A", 10}, {"B", 0}, {"C", 5}, {"D", 10}, {"E", 0}},
                      {{0, {"B", "E"}}, {5, {"C"}}, {4, {}}, {1, {"A", "D"}}}},
        PostOrderCase{"LatePassDeliversInDueOrder",
                      {{"A", 30}, {"B", 10}, {"C", 20}, {"D", 10}},
                      {{100, {"B", "D", "C", "A"}}}},
        PostOrderCase{"NextIdlePassDoesNotWaitForTheClock",
                      {{"A", 1000}, {"B", -1}},
                      {{0, {"B"}}, {999, {}}, {1, {"A"}}}},
        PostOrderCase{"NextIdlePassKeepsOrderWithImmediatePosts",
                      {{"A", 0}, {"B", -1}, {"C", 0}},
                      {{0, {"A", "B", "C"}}}},
        PostOrderCase{"OtherNegativeDelaysAreOverdue",
                      {{"A", 3}, {"B", -7}, {"C", INT32_MIN}},
                      {{0, {"B", "C"}}, {3, {"A"}}}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(PostQueueTest, PostsMadeDuringAPassWaitForTheNextPass) {
  a.reaction = [&](QEL::ISubject* subject, QEL::IMessage*) {
    EXPECT_EQ(subject, nullptr);  // posts come without a subject
    post(b, "again", 0);
    post(c, "idle", -1);
  };
  post(a, "first", 0);
  // Both posts made by the reaction are due at once, yet this pass counts just the one message
  // that was queued when it began.
  EXPECT_EQ(handler->dispatch(), 1);
  EXPECT_EQ(log, (Log{"a:first"}));
  EXPECT_EQ(handler->millisecondsUntilNextPost(), 0);
  EXPECT_EQ(handler->dispatch(), 2);
  EXPECT_EQ(log, (Log{"a:first", "b:again", "c:idle"}));
  EXPECT_EQ(released.destroyed, 3);
}

TEST_F(PostQueueTest, NestedDispatchDeliversTheRestOnce) {
  // A modal loop run from inside a notify keeps delivering posts.
  bool nested = false;
  a.reaction = [&](QEL::ISubject*, QEL::IMessage*) {
    // Guards against a second nested pass should the observer be notified again.
    if (!nested) {
      nested = true;
      EXPECT_EQ(handler->dispatch(), 2);
    }
  };
  post(a, "outer", 0);
  post(b, "one", 0);
  post(c, "two", 0);
  // The inner pass took the other two messages and counted them itself, so the outer one reports
  // its own single delivery and must not repeat them.
  EXPECT_EQ(handler->dispatch(), 1);
  EXPECT_EQ(log, (Log{"a:outer", "b:one", "c:two"}));
  EXPECT_EQ(released.destroyed, 3);
}

TEST_F(PostQueueTest, MillisecondsUntilNextPostFollowsTheEarliestDueTime) {
  EXPECT_EQ(handler->millisecondsUntilNextPost(), -1);
  post(a, "later", 50);
  post(a, "sooner", 7);
  EXPECT_EQ(handler->millisecondsUntilNextPost(), 7);
  virtualNow += 3;
  EXPECT_EQ(handler->millisecondsUntilNextPost(), 4);
  virtualNow += 10;
  // The tick is now 13 past the start and the earlier post was due at 7. Overdue work gives 0, not
  // -6, so the result can't be mistaken for the -1 of an empty queue.
  EXPECT_EQ(handler->millisecondsUntilNextPost(), 0);
  EXPECT_EQ(handler->dispatch(), 1);
  // The remaining post is due at 50 and the clock stands at 13, which leaves 37.
  EXPECT_EQ(handler->millisecondsUntilNextPost(), 37);
  post(b, "idle", -1);
  EXPECT_EQ(handler->millisecondsUntilNextPost(), 0);
  virtualNow += 37;
  EXPECT_EQ(handler->dispatch(), 2);
  EXPECT_EQ(handler->millisecondsUntilNextPost(), -1);
}

// A loop that interleaves its own due work takes the posts that fell due up
// to a tick; deferred signals and next-pass posts are due at any tick, and a
// tick in the future means now.
TEST_F(PostQueueTest, DispatchDueByDeliversOnlyThePostsDueByTheTick) {
  FakeSubject subject;
  subject.addObserver(&b);
  post(a, "at10", 10);
  post(a, "at30", 30);
  post(c, "idle", -1);
  subject.deferSignal(CountingMessage::create("deferred", &released));
  post(a, "at80", 80);
  virtualNow += 50;
  // The clock reads 100050, so the post due at 100030 is late too, but it lies beyond the given
  // tick and stays queued.
  EXPECT_EQ(handler->dispatchDueBy(100000 + 20), 3);
  EXPECT_EQ(log, (Log{"c:idle", "b:deferred", "a:at10"}));
  // A tick of 101000 is cut back to the present 100050. Otherwise the post due at 100080 would go
  // out early.
  EXPECT_EQ(handler->dispatchDueBy(100000 + 1000), 1);
  EXPECT_EQ(log.back(), "a:at30");
  EXPECT_EQ(handler->millisecondsUntilNextPost(), 30);
  virtualNow += 30;
  EXPECT_EQ(handler->dispatch(), 1);
}

TEST_F(PostQueueTest, ForgottenObserverLosesItsQueuedPosts) {
  post(a, "now", 0);
  post(a, "later", 50);
  post(a, "idle", -1);
  post(b, "kept", 0);
  handler->forgetObserver(&a);
  EXPECT_EQ(released.destroyed, 3);  // released at once, not at the next pass
  // Makes the dropped delayed post due as well, so it would appear in the log if it were still
  // queued.
  virtualNow += 100;
  EXPECT_EQ(handler->dispatch(), 1);
  EXPECT_EQ(log, (Log{"b:kept"}));
  EXPECT_EQ(released.destroyed, 4);
}

TEST_F(PostQueueTest, ObserverForgottenDuringAPassGetsNothingMore) {
  a.reaction = [&](QEL::ISubject*, QEL::IMessage*) { handler->forgetObserver(&b); };
  post(a, "first", 0);
  post(b, "due", 0);
  post(b, "idle", -1);
  post(c, "last", 0);
  // Both posts for b were already due when the pass began. They are dropped without being counted,
  // but their messages are still released, hence four releases for two deliveries.
  EXPECT_EQ(handler->dispatch(), 2);
  EXPECT_EQ(log, (Log{"a:first", "c:last"}));
  EXPECT_EQ(released.destroyed, 4);
}

TEST_F(PostQueueTest, HandedOverMessagesWithoutReceiverAreReleased) {
  handler->post(nullptr, CountingMessage::create("lost", &released), 0);
  handler->deferSignal(nullptr, CountingMessage::create("lost", &released));
  handler->post(&a, nullptr, 0);
  handler->deferSignal(nullptr, nullptr);
  // The handler owns a message from the call on, even when it has nobody to give it to. The null
  // messages add no release and no queue entry.
  EXPECT_EQ(released.destroyed, 2);
  EXPECT_EQ(handler->millisecondsUntilNextPost(), -1);
}

TEST_F(PostQueueTest, DeferredSignalReachesObserversAtTheNextPass) {
  FakeSubject subject;
  subject.addObserver(&a);
  subject.addObserver(&b);
  CountingMessage* message = CountingMessage::create("deferred", &released);
  subject.deferSignal(message);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(handler->millisecondsUntilNextPost(), 0);
  // A deferred signal is one queue entry and counts once, however many observers it reaches.
  EXPECT_EQ(handler->dispatch(), 1);
  EXPECT_EQ(log, (Log{"a:deferred", "b:deferred"}));
  EXPECT_EQ(a.lastSubject, &subject);
  EXPECT_EQ(released.destroyed, 1);
}

TEST_F(PostQueueTest, DeferredSignalsAndPostsShareOneOrder) {
  FakeSubject subject;
  subject.addObserver(&a);
  subject.deferSignal(CountingMessage::create("s1", &released));
  post(c, "p", 0);
  subject.deferSignal(CountingMessage::create("s2", &released));
  EXPECT_EQ(handler->dispatch(), 3);
  EXPECT_EQ(log, (Log{"a:s1", "c:p", "a:s2"}));
}

TEST_F(PostQueueTest, ForgottenSubjectDropsItsDeferredSignals) {
  FakeSubject kept;
  kept.addObserver(&a);
  {
    // Leaving the scope runs the subject's destructor, which calls forgetSubject. Its signal is
    // released there, ahead of the pass, while the other subject's signal stays queued.
    FakeSubject gone;
    gone.addObserver(&a);
    gone.deferSignal(CountingMessage::create("gone", &released));
    kept.deferSignal(CountingMessage::create("kept", &released));
  }
  EXPECT_EQ(released.destroyed, 1);
  EXPECT_EQ(handler->dispatch(), 1);
  EXPECT_EQ(log, (Log{"a:kept"}));
  EXPECT_EQ(released.destroyed, 2);
}

TEST_F(PostQueueTest, WakeupDescriptorSignalsQueuedWorkUntilThePass) {
  const int descriptor = handler->wakeupDescriptor();
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(descriptor, handler->wakeupDescriptor());
  EXPECT_FALSE(readable(descriptor));

  // A post that is not yet due must wake the loop too, because the loop may have to shorten its
  // sleep.
  std::thread poster([&] { post(a, "from thread", 100); });
  poster.join();
  EXPECT_TRUE(readable(descriptor));
  EXPECT_EQ(handler->dispatch(), 0);  // not due yet, but the loop has looked
  EXPECT_FALSE(readable(descriptor));

  FakeSubject subject;
  subject.deferSignal(CountingMessage::create("deferred", &released));
  EXPECT_TRUE(readable(descriptor));
  virtualNow += 100;
  // Counts the delayed post and the deferred signal, although that signal's subject has no
  // observers.
  EXPECT_EQ(handler->dispatch(), 2);
  EXPECT_FALSE(readable(descriptor));
}

TEST_F(PostQueueTest, ConcurrentPostersAreDeliveredOnceInTheirOwnOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<int64_t>> received(kThreads);
  int delivered = 0;
  // Runs inside dispatch on the main thread, so the vectors and the counter need no lock.
  a.reaction = [&](QEL::ISubject*, QEL::IMessage* message) {
    auto* counted = static_cast<CountingMessage*>(message);
    received[static_cast<size_t>(counted->arg(0))].push_back(counted->arg(1));
    ++delivered;
  };

  std::vector<std::thread> posters;
  for (int thread = 0; thread < kThreads; ++thread) {
    // The thread number is captured by value because the loop goes on changing its variable while
    // the posters run.
    posters.emplace_back([&, thread] {
      for (int index = 0; index < kPerThread; ++index) {
        // Every third post waits for the idle pass; FIFO must hold across both kinds.
        handler->post(&a, CountingMessage::create("n", &released, thread, index), index % 3 == 0 ? -1 : 0);
      }
    });
  }
  // The main loop sleeps on the descriptor; a lost wake-up shows as a time-out.
  const int descriptor = handler->wakeupDescriptor();
  while (delivered < kThreads * kPerThread) {
    pollfd entry{descriptor, POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 5000), 1) << "no wake-up with " << delivered << " delivered";
    handler->dispatch();
  }
  for (auto& poster : posters) {
    poster.join();
  }
  EXPECT_EQ(handler->dispatch(), 0);
  log.clear();
  for (int thread = 0; thread < kThreads; ++thread) {
    // Sizes are compared first, so that a lost or doubled message is reported before the indexes
    // are read.
    ASSERT_EQ(received[thread].size(), static_cast<size_t>(kPerThread));
    for (int index = 0; index < kPerThread; ++index) {
      ASSERT_EQ(received[thread][index], index) << "thread " << thread;
    }
  }
  EXPECT_EQ(released.destroyed, kThreads * kPerThread);
}

TEST_F(PostQueueTest, ForgettingWhilePostersRunReleasesEveryMessageOnce) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::atomic<int> delivered{0};
  a.reaction = [&](QEL::ISubject*, QEL::IMessage*) { ++delivered; };
  std::atomic<bool> postersDone{false};
  std::vector<std::thread> posters;
  for (int thread = 0; thread < kThreads; ++thread) {
    posters.emplace_back([&] {
      for (int index = 0; index < kPerThread; ++index) {
        // The virtual clock stands still here, so posts with a delay of 5 never fall due and can
        // leave the queue just by being forgotten.
        handler->post(&a, CountingMessage::create("n", &released), index % 2 == 0 ? 0 : 5);
      }
    });
  }
  // Joins the posters on a thread of its own, which leaves the main thread free to dispatch and
  // forget while they are still posting.
  std::thread watcher([&] {
    for (auto& poster : posters) {
      poster.join();
    }
    postersDone = true;
  });
  for (int round = 0; !postersDone; ++round) {
    handler->dispatch();
    if (round % 3 == 0) {
      handler->forgetObserver(&a);
    }
  }
  watcher.join();
  // Clears what was posted after the last round that forgot the observer. With the posters
  // finished, nothing can follow it.
  handler->forgetObserver(&a);
  log.clear();
  EXPECT_EQ(released.destroyed, kThreads * kPerThread);
  // Forgotten messages are released without being delivered, so the two counts need not agree.
  EXPECT_LE(delivered, kThreads * kPerThread);
  EXPECT_EQ(handler->millisecondsUntilNextPost(), -1);
}

}  // namespace
