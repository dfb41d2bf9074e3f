// Worker pools: tasks run in order on the workers, stop lets the running task
// finish, drops the queued ones and joins, and a stopped pool takes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "qel/refcountedobject.h"
#include "qel/threadpool.h"

namespace {

using namespace QEL;

// Runs when let go; counts its runs and its release.
class GatedTask final : public RefCountedObject<IThreadTask> {
 public:
  explicit GatedTask(std::atomic<int>* releasedCounter = nullptr) : released(releasedCounter) {}

  void run() override {
    std::unique_lock lock(mutex);
    started = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
    runThread = std::this_thread::get_id();
    ++runs;
  }
  void letGo() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void waitUntilStarted() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return started; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool started = false;
  std::atomic<int> runs{0};
  std::thread::id runThread;

 private:
  ~GatedTask() override {
    if (released != nullptr) {
      ++*released;
    }
  }
  std::atomic<int>* released;
};

IThreadPool* onePool() {
  ThreadPoolDescription description;
  description.minThreads = 1;
  description.maxThreads = 1;
  description.name = "test pool";
  description.priority = -1;
  return QELCreateThreadPool(&description);
}

// Appends its number to a shared list when it runs.
class NumberedTask final : public RefCountedObject<IThreadTask> {
 public:
  NumberedTask(int value, std::vector<int>& list, std::mutex& guard) : number(value), order(list), mutex(guard) {}
  void run() override {
    std::lock_guard lock(mutex);
    order.push_back(number);
    onWorker = std::this_thread::get_id();
  }
  std::thread::id onWorker;

 private:
  int number;
  std::vector<int>& order;
  std::mutex& mutex;
};

TEST(ThreadPool, RunsTasksInOrderOnItsWorker) {
  IThreadPool* pool = onePool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->countThreads(), 1);
  std::vector<int> order;
  std::mutex mutex;
  std::vector<NumberedTask*> tasks;
  for (int i = 0; i < 5; ++i) {
    tasks.push_back(new NumberedTask(i, order, mutex));
    ASSERT_TRUE(pool->schedule(tasks.back()));
  }
  for (;;) {
    std::lock_guard lock(mutex);
    if (order.size() == tasks.size()) {
      break;
    }
  }
  pool->stop();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (NumberedTask* task : tasks) {
    EXPECT_NE(task->onWorker, std::this_thread::get_id());
    task->release();
  }
  pool->release();
}

TEST(ThreadPool, StopLetsTheRunningTaskFinishDropsTheQueuedAndJoins) {
  IThreadPool* pool = onePool();
  std::atomic<int> released{0};
  auto* running = new GatedTask(&released);
  auto* queued = new GatedTask(&released);
  ASSERT_TRUE(pool->schedule(running));
  running->waitUntilStarted();
  ASSERT_TRUE(pool->schedule(queued));
  EXPECT_EQ(pool->countPending(), 1);

  std::thread stopper([pool] { pool->stop(); });
  // Let the running task go only once the stop has taken the queue: before,
  // the worker would rightly start the queued task next.
  while (pool->countPending() != 0) {
    std::this_thread::yield();
  }
  running->letGo();
  stopper.join();
  EXPECT_EQ(running->runs, 1) << "stop waited for the running task";
  EXPECT_EQ(queued->runs, 0) << "the queued one was dropped";
  EXPECT_EQ(pool->countThreads(), 0);
  EXPECT_EQ(pool->countPending(), 0);

  auto* late = new GatedTask(&released);
  EXPECT_FALSE(pool->schedule(late)) << "a stopped pool takes nothing";
  pool->stop();  // a second stop does nothing
  running->release();
  queued->release();
  late->release();
  EXPECT_EQ(released, 3) << "the pool gave back every task it held";
  pool->release();
}

// Stops the pool it runs on and drops the last reference to it: the one its
// scheduler handed over. It starts only once the scheduler is done with the
// pool, for schedule() may touch the pool after it queued the task, and a
// caller must hold its reference until its call returns.
class PoolEndingTask final : public RefCountedObject<IThreadTask> {
 public:
  PoolEndingTask(IThreadPool* owned, std::atomic<bool>& gone) : pool(owned), released(gone) {}
  void run() override {
    while (!handedOver) {
      std::this_thread::yield();
    }
    pool->stop();
    pool->release();
  }

  std::atomic<bool> handedOver{false};

 private:
  ~PoolEndingTask() override { released = true; }
  IThreadPool* pool;
  std::atomic<bool>& released;
};

TEST(ThreadPool, ATaskMayStopAndReleaseItsOwnPool) {
  IThreadPool* pool = onePool();
  ASSERT_NE(pool, nullptr);
  std::atomic<bool> released{false};
  auto* task = new PoolEndingTask(pool, released);
  ASSERT_TRUE(pool->schedule(task));
  // The pool holds the only reference to the task now, and the task the
  // only one to the pool.
  task->handedOver = true;
  task->release();
  while (!released) {
    std::this_thread::yield();
  }
  // The worker, detached by the stop, takes one more step after it let the
  // task go; the pool is gone by then. Give it that step (the sanitizers
  // report a touch of the freed pool).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(ThreadPool, RefusesADescriptionWithoutThreads) {
  ThreadPoolDescription none;
  none.minThreads = 0;
  none.maxThreads = 0;
  EXPECT_EQ(QELCreateThreadPool(&none), nullptr);
  EXPECT_EQ(QELCreateThreadPool(nullptr), nullptr);
}

}  // namespace
