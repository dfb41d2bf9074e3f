// A fixed set of worker threads taking tasks from one queue.
#pragma once

#include <condition_variable>
#include <deque>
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
  ~ThreadPool() override;
  void work();

  int threadCount_;
  std::string name_;
  int priority_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<IThreadTask*> queue_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

}  // namespace QEL
