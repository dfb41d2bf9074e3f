// A fixed set of worker threads taking tasks from one queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qel/refcountedobject.h"
#include "qel/threadpool.h"

namespace QEL {

class ThreadPool final : public RefCountedObject<IThreadPool> {
 public:
  explicit ThreadPool(const ThreadPoolDescription& description);

  // False when no worker could be started.
  bool startWorkers();

  bool schedule(IThreadTask* task) override;
  int countThreads() const override;
  int countPending() const override;
  void stop() override;

 private:
  // What the workers share with the pool. A worker holds it, not the pool:
  // a task may stop its own pool and drop the last reference to it, and its
  // worker (detached then) still takes its next step through the state.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<IThreadTask*> queue;
    bool stopping = false;
  };

  ~ThreadPool() override;
  static void work(const std::shared_ptr<State>& state, int priority);

  int threadCount_;
  std::string name_;
  int priority_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<std::thread> workers_;  // under state_->mutex
};

}  // namespace QEL
