// Worker pools of the system library (qelsystem). A pool's workers run the
// tasks handed to it in the order they were scheduled.
#pragma once

#include <cstdint>

#include "qel/base.h"

namespace QEL {

// A piece of work for a pool; retained by the pool until it has run or the
// pool dropped it.
class IThreadTask : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2E7C51A9, 0x6B30, 0x4F18, 0x9D24, 0x0C85E1F3A6B7);

  virtual void run() = 0;  // 3: on a worker thread

 protected:
  ~IThreadTask() = default;
};

// What a pool is made with.
struct ThreadPoolDescription {
  int32_t minThreads = 1;
  int32_t maxThreads = 1;
  const char* name = nullptr;  // null: unnamed; names the workers (at most 15 characters are kept)
  int32_t priority = -1;       // -1: the creator's; otherwise a nice value, a refusal is not fatal
};

class IThreadPool : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x7A41C0E2, 0x15D8, 0x4B93, 0x8E6F, 0x3B29D7C04E51);

  // 3: queues the task; false (task untouched) once the pool stopped or for null.
  virtual bool schedule(IThreadTask* task) = 0;
  virtual int countThreads() const = 0;   // 4: workers running now
  virtual int countPending() const = 0;   // 5: tasks queued, not yet started
  // 12: lets the tasks that run finish, drops (releases) the queued ones and
  // joins every worker; later schedules are refused. Safe to call twice.
  virtual void stop() = 0;

 protected:
  ~IThreadPool() = default;
};

}  // namespace QEL

// A new pool with its workers started (one reference); null for a
// description with no thread or when no thread could be started.
QEL_EXPORT QEL::IThreadPool* QELCreateThreadPool(const QEL::ThreadPoolDescription* description);
