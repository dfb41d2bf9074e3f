// Observers that go away on one thread while another delivers to them: the
// road of a worker that makes an observer, posts to it or adds it to a list,
// and lets it go while the main thread dispatches. Forgetting the observer
// (which its destructor does) must not return while its notify runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "signalfakes.h"

using testfakes::CountingMessage;
using testfakes::FakeSubject;
using testfakes::ReleaseCounter;

namespace {

// Reference counted like a framework object; forgets itself when it goes.
// Its notify writes to its own memory for a while, giving the other threads
// turns in between, so a delivery to a freed one shows under
// AddressSanitizer.
class CountedObserver final : public QEL::IObserver {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++references_; }
  uint32_t release() override {
    const uint32_t remaining = --references_;
    if (remaining == 0) {
      delete this;
    }
    return remaining;
  }
  void notify(QEL::ISubject*, QEL::IMessage*) override {
    notified_ = true;
    for (int round = 0; round < 8; ++round) {
      for (int& slot : scratch_) {
        ++slot;
      }
      std::this_thread::yield();
    }
  }

  // The worker lets go of its observer once a delivery to it has begun, so
  // that the release surely meets a notify under way. Bounded: the thread
  // that delivers keeps going until every worker is done.
  void waitUntilNotified() const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!notified_ && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::yield();
    }
  }

 private:
  ~CountedObserver() { QELGetSignalHandler()->forgetObserver(this); }

  std::atomic<uint32_t> references_{1};
  std::atomic<bool> notified_{false};
  int scratch_[32] = {};
};

// Workers make observers, hand each to the signal handler in the way given
// and release them at once, while this thread delivers in the way given.
void raceWorkersAgainstDelivery(const std::function<void(CountedObserver*)>& handOver,
                                const std::function<void()>& deliver) {
  constexpr int kWorkers = 3;
  constexpr int kObserversEach = 200;
  std::atomic<int> working{kWorkers};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < kObserversEach; ++i) {
        auto* observer = new CountedObserver;
        handOver(observer);
        observer->waitUntilNotified();
        observer->release();
      }
      --working;
    });
  }
  while (working > 0) {
    deliver();
  }
  for (auto& worker : workers) {
    worker.join();
  }
  deliver();
}

TEST(DeliveryAcrossThreads, PostedObserverReleasedByItsWorkerIsNeverNotifiedAfterwards) {
  QEL::ISignalHandler* handler = QELGetSignalHandler();
  ReleaseCounter released;
  std::atomic<int> posted{0};
  raceWorkersAgainstDelivery(
      [&](CountedObserver* observer) {
        handler->post(observer, CountingMessage::create("update", &released), 0);
        ++posted;
      },
      [&] { handler->dispatch(); });
  EXPECT_EQ(released.destroyed, posted.load()) << "every message delivered or dropped, and released once";
  EXPECT_EQ(handler->millisecondsUntilNextPost(), -1);
}

TEST(DeliveryAcrossThreads, ObserverReleasedByItsWorkerIsNeverNotifiedAfterwards) {
  QEL::ISignalHandler* handler = QELGetSignalHandler();
  FakeSubject subject;
  ReleaseCounter released;
  raceWorkersAgainstDelivery([&](CountedObserver* observer) { subject.addObserver(observer); },
                             [&] {
                               CountingMessage* message = CountingMessage::create("changed", &released);
                               handler->signal(&subject, message);
                               message->release();
                             });
}

// An observer whose notify holds on until the test lets it go, so that a
// delivery is surely under way while another thread forgets the observer.
class HeldObserver final : public QEL::IObserver {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void notify(QEL::ISubject*, QEL::IMessage*) override {
    std::unique_lock lock(mutex_);
    inside_ = true;
    changed_.notify_all();
    // Bounded, so that a fault shows as a failed expectation, not a hang.
    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return letGo_; });
    inside_ = false;
  }

  void waitUntilInside() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inside_; });
  }
  void letGo() {
    std::lock_guard lock(mutex_);
    letGo_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool letGo_ = false;
};

struct DeliveryRoad {
  const char* name;
  // Starts a delivery to the observer; returns when it is over.
  std::function<void(QEL::ISignalHandler*, FakeSubject&, HeldObserver&)> deliver;
};

void PrintTo(const DeliveryRoad& road, std::ostream* out) { *out << road.name; }

class ForgettingDuringDelivery : public ::testing::TestWithParam<DeliveryRoad> {};

TEST_P(ForgettingDuringDelivery, WaitsUntilTheNotifyOnTheOtherThreadIsOver) {
  QEL::ISignalHandler* handler = QELGetSignalHandler();
  handler->dispatch();
  FakeSubject subject;
  HeldObserver observer;
  std::thread deliverer([&] { GetParam().deliver(handler, subject, observer); });
  observer.waitUntilInside();

  std::atomic<bool> forgotten{false};
  std::thread forgetter([&] {
    handler->forgetObserver(&observer);
    forgotten = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(forgotten) << "forgetting returned while the observer was still being notified";
  observer.letGo();
  forgetter.join();
  deliverer.join();
  EXPECT_TRUE(forgotten);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ForgettingDuringDelivery,
    ::testing::Values(DeliveryRoad{"Post",
                                   [](QEL::ISignalHandler* handler, FakeSubject&, HeldObserver& observer) {
                                     handler->post(&observer, CountingMessage::create("p", nullptr), 0);
                                     handler->dispatch();
                                   }},
                      DeliveryRoad{"Signal",
                                   [](QEL::ISignalHandler* handler, FakeSubject& subject, HeldObserver& observer) {
                                     subject.addObserver(&observer);
                                     CountingMessage* message = CountingMessage::create("s", nullptr);
                                     handler->signal(&subject, message);
                                     message->release();
                                   }},
                      DeliveryRoad{"DeferredSignal",
                                   [](QEL::ISignalHandler* handler, FakeSubject& subject, HeldObserver& observer) {
                                     subject.addObserver(&observer);
                                     subject.deferSignal(CountingMessage::create("d", nullptr));
                                     handler->dispatch();
                                   }}));

}  // namespace
