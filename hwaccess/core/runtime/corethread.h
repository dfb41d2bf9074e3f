#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

// What a worker thread runs; the exit code of run() is the thread's.
class CoreRunnable {
public:
  virtual ~CoreRunnable() = default;
  virtual uint32_t run() = 0;
};

struct CoreThreadStart {
  const char* name;  // shown to debuggers and in /proc; cut to 15 characters
  // Owned by the thread object from start on, and by the running thread
  // itself for as long as it runs: a thread that outlives its object (left
  // detached by kill() or the destructor) keeps what it runs alive.
  std::unique_ptr<CoreRunnable> runnable;
};

class CoreThreadInterface {
public:
  virtual ~CoreThreadInterface() = default;
  virtual bool attach(uint32_t threadId) = 0;
  virtual bool start(CoreThreadStart start) = 0;
  virtual bool join(uint32_t milliseconds) = 0;
  virtual bool kill() = 0;
  virtual int32_t priority() const = 0;
  virtual void setPriority(int32_t index) = 0;
  virtual void setIdealProcessor(int32_t processor) = 0;
  virtual int32_t nativePriority() const = 0;
  virtual uint64_t userTime() const = 0;
  virtual uint32_t threadId() const = 0;
  virtual uint32_t failureFlags() const = 0;
};

// One worker thread. Priority indexes 0 to 8 follow the plug-in's table:
// 0 to 4 lowest to highest, 5 time critical, 6 to 8 the real-time audio
// class at three levels. On Linux 0 to 5 are nice values relative to the
// process's and 6 to 8 round robin real-time priorities; where the system refuses a raise the thread
// runs on and the failure is recorded in the flags.
//
// A thread is never terminated from outside: kill() asks the runnable to
// stop (see stopRequested), waits a while and otherwise leaves the thread
// running detached, with a warning; the detached thread keeps its runnable
// until run() returns, so the owner may free the thread object at once.
class CoreThread : public CoreThreadInterface {
public:
  enum FailureFlag : uint32_t {
    kPriorityRefused = 2,
    kIdealProcessorRefused = 4,
  };
  static constexpr int32_t kDefaultPriority = 2;
  static constexpr uint32_t kKillGraceMilliseconds = 1000;

  CoreThread();
  // Never stops or waits for the thread; a running one is left detached
  // and frees its runnable when it ends.
  ~CoreThread() override;
  CoreThread(const CoreThread&) = delete;
  CoreThread& operator=(const CoreThread&) = delete;

  // Binds this object to a thread that already runs in the process (for
  // example the caller's own); such a thread cannot be joined.
  bool attach(uint32_t threadId) override;
  // Starts the runnable on a new thread; false when the thread could not be
  // made (a later join answers false).
  bool start(CoreThreadStart start) override;
  // True once the thread has ended; may be called again and again, also
  // after kill() has left the thread detached.
  bool join(uint32_t milliseconds) override;
  // True when the thread ended after being asked to stop.
  bool kill() override;

  int32_t priority() const override;
  // Only takes effect when called on the thread itself (or at start);
  // from elsewhere it is stored.
  void setPriority(int32_t index) override;
  void setIdealProcessor(int32_t processor) override;
  // The priority in the plug-in's native scale (-2 lowest ... 2 highest,
  // 15 time critical and real-time).
  int32_t nativePriority() const override;
  // User-mode CPU time in 100-nanosecond units.
  uint64_t userTime() const override;
  uint32_t threadId() const override;
  uint32_t failureFlags() const override;

  const char* name() const;
  int32_t idealProcessor() const;
  // How long kill() waits for the thread to honour the request.
  void setKillGrace(uint32_t milliseconds);
  // Runnables poll this to honour kill().
  bool stopRequested() const;

  // The kernel's identifier of the calling thread.
  static uint32_t currentThreadId();

  struct State;

private:
  std::shared_ptr<State> state_;
  mutable std::mutex handleMutex_;
  pthread_t handle_{};
  bool started_ = false;
  // Joined or detached: the handle needs nothing more.
  bool reaped_ = false;
  uint32_t killGraceMilliseconds_ = kKillGraceMilliseconds;
  std::string name_ = "Win32 Thread";
};
