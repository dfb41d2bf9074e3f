// The process-wide event loop: posts, timers, watched descriptors, idle
// tasks and modal runs on the main thread. Never destroyed: tasks remove
// themselves from static destructors.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "qel/gui.h"

namespace QEL {

class MergedContext;

class EventLoop final : public IGUI {
 public:
  static EventLoop& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  int runEventLoop() override;
  bool runPass(int maxWait) override;
  int runModal(int64_t& token) override;
  bool endModal(int64_t token, int result) override;
  int countModalRuns() const override { return static_cast<int>(modalRuns_.size()); }
  void quit(int exitCode) override;
  bool isQuitting(int flags) const override;
  int64_t addTimer(ITimerTask* task, int delay, bool periodic) override;
  bool removeTimer(int64_t id) override;
  tresult addDescriptor(int descriptor, int events, IDescriptorWatcher* watcher) override;
  tresult removeDescriptor(int descriptor) override;
  tresult addIdleTask(IIdleTask* task) override;
  tresult removeIdleTask(IIdleTask* task) override;
  void setWaitFunction(GUIWaitFunction function, void* context) override;
  void reset() override;
  tresult setIdleTaskDue(IIdleTask* task, int64_t due) override;

  // Services another loop's sources from every wait (null: none); not owned.
  void setMergedContext(MergedContext* context) { merged_ = context; }

 private:
  struct Timer {
    ITimerTask* task;
    int64_t due;
    int interval;
    bool periodic;
  };
  struct Watched {
    int descriptor;
    int events;
    IDescriptorWatcher* watcher;
    // Tells a registration from a later one on the same descriptor number.
    uint64_t serial;
  };
  struct Idle {
    IIdleTask* task;
    int64_t due;  // kNoIdleWork: nothing to do until it says so
  };
  struct ModalRun {
    int64_t token;
    bool ended;
    int result;
  };

  EventLoop() = default;
  ~EventLoop() = default;

  // How long the loop may sleep now: -1 without end, 0 not at all.
  int64_t sleepLimit(int64_t now) const;
  void wait(int timeout);
  void runDueWork();
  void runIdleTasks();
  void signalUIInitialized();
  Idle* findIdleTask(const IIdleTask* task);
  Watched* findWatched(int descriptor);
  Watched* findWatched(int descriptor, uint64_t serial);
  // Whether the task's or watcher's own callback is under way: then it is
  // left out of every pass (and of the sleep limit) until it returns, under
  // whatever registration it has meanwhile (a one-shot timer that armed
  // itself again, a watcher put back on its descriptor).
  bool isInCallback(const void* source) const;
  void callWith(const void* source, const auto& callback);

  std::vector<Idle> idleTasks_;
  std::map<int64_t, Timer> timers_;
  std::vector<Watched> watched_;
  std::vector<ModalRun> modalRuns_;
  std::vector<const void*> inCallback_;
  int64_t nextTimerId_ = 0;
  uint64_t nextWatchSerial_ = 0;
  int64_t nextModalToken_ = 0;
  bool quitRequested_ = false;
  int exitCode_ = 0;
  int loopDepth_ = 0;
  bool uiInitialized_ = false;
  GUIWaitFunction waitFunction_ = nullptr;
  void* waitContext_ = nullptr;
  MergedContext* merged_ = nullptr;
};

}  // namespace QEL
