/*
 * Runs reference-counted tasks on a number of threads that is settled when the pool is made. The
 * factory starts the workers before it hands the pool out; schedule then queues a task and wakes
 * one worker, which takes it from the front, runs it and releases it. Queue, stop flag and worker
 * list share one mutex. Stopping is final: no later task is accepted.
 */
#include "threadpool.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <system_error>

namespace QEL {

// The larger bound wins: minThreads 2 with maxThreads 4 gives 4 threads, and 3 with 0 gives 3.
ThreadPool::ThreadPool(const ThreadPoolDescription& description)
    : threadCount_(description.maxThreads > description.minThreads ? description.maxThreads : description.minThreads),
      name_(description.name != nullptr ? description.name : ""),
      priority_(description.priority) {
  // The kernel keeps 15 characters of a thread's name.
  if (name_.size() > 15) {
    name_.resize(15);
  }
}

ThreadPool::~ThreadPool() { stop(); }

bool ThreadPool::startWorkers() {
  // No lock here: the factory calls this before anyone else has the pool, and the workers touch
  // only the shared state.
  for (int i = 0; i < threadCount_; ++i) {
    try {
      workers_.emplace_back([state = state_, priority = priority_] { work(state, priority); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for still make a working pool; only zero counts as failure.
      break;
    }
    if (!name_.empty()) {
      pthread_setname_np(workers_.back().native_handle(), name_.c_str());
    }
  }
  return !workers_.empty();
}

bool ThreadPool::schedule(IThreadTask* task) {
  if (task == nullptr) {
    return false;
  }
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) {
      return false;
    }
    // Must come before the lock ends, or a worker could run and release the task first.
    task->retain();
    state_->queue.push_back(task);
  }
  state_->wake.notify_one();
  return true;
}

int ThreadPool::countThreads() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(workers_.size());
}

int ThreadPool::countPending() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->queue.size());
}

void ThreadPool::stop() {
  std::deque<IThreadTask*> dropped;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->queue);
    workers.swap(workers_);
  }
  // The lock must be free by now: a waking worker needs it to see the flag, so joining under it
  // would deadlock.
  state_->wake.notify_all();
  for (std::thread& worker : workers) {
    // A task that stops its own pool cannot wait for itself.
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();
    } else {
      worker.join();
    }
  }
  for (IThreadTask* task : dropped) {
    task->release();
  }
}

void ThreadPool::work(const std::shared_ptr<State>& state, int priority) {
  if (priority != -1) {
    // Raising a priority needs rights the user may lack; the pool runs anyway.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), priority);
  }
  for (;;) {
    IThreadTask* task = nullptr;
    {
      std::unique_lock lock(state->mutex);
      state->wake.wait(lock, [&state] { return state->stopping || !state->queue.empty(); });
      if (state->stopping) {
        return;
      }
      task = state->queue.front();
      state->queue.pop_front();
    }
    task->run();
    task->release();
  }
}

}  // namespace QEL

QEL_EXPORT QEL::IThreadPool* QELCreateThreadPool(const QEL::ThreadPoolDescription* description) {
  if (description == nullptr || (description->minThreads < 1 && description->maxThreads < 1)) {
    return nullptr;
  }
  auto* pool = new QEL::ThreadPool(*description);
  if (!pool->startWorkers()) {
    pool->release();
    return nullptr;
  }
  return pool;
}
