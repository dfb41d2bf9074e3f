#include "eventloop.h"

#include <poll.h>

#include <algorithm>
#include <limits>

#include "headlessscript.h"
#include "mergedcontext.h"
#include "namedmessage.h"
#include "qel/presenter.h"
#include "qel/atoms.h"
#include "qel/plugins.h"
#include "qel/system.h"

namespace QEL {

EventLoop& EventLoop::instance() {
  static EventLoop* const loop = new EventLoop();
  return *loop;
}

tresult EventLoop::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == IGUI::iid) {
    *obj = static_cast<IGUI*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

int EventLoop::runEventLoop() {
  ++loopDepth_;
  if (!uiInitialized_) {
    uiInitialized_ = true;
    signalUIInitialized();
    if (QELGetPresenter() == QELGetHeadlessPresenter()) {
      HeadlessScript::startCommands();
    }
  }
  while (runPass(-1)) {
  }
  --loopDepth_;
  return exitCode_;
}

void EventLoop::signalUIInitialized() {
  IAtom* group = QELGetAtomTable()->createAtom("GUI");
  ISubject* subject = nullptr;
  if (group == nullptr || group->queryInterface(ISubject::iid, reinterpret_cast<void**>(&subject)) != kResultOk) {
    return;
  }
  NamedMessage* message = NamedMessage::create("uiInitialized");
  QELGetSignalHandler()->signal(subject, message);
  message->release();
  subject->release();
}

bool EventLoop::runPass(int maxWait) {
  if (quitRequested_) {
    return false;
  }
  int64_t limit = sleepLimit(QELGetSystemTicks());
  if (maxWait >= 0 && (limit < 0 || limit > maxWait)) {
    limit = maxWait;
  }
  wait(static_cast<int>(std::min<int64_t>(limit, std::numeric_limits<int>::max())));
  runDueWork();
  runIdleTasks();
  return !quitRequested_;
}

int64_t EventLoop::sleepLimit(int64_t now) const {
  int64_t limit = QELGetSignalHandler()->millisecondsUntilNextPost();
  const auto consider = [&limit](int64_t candidate) {
    candidate = std::max<int64_t>(candidate, 0);
    if (limit < 0 || candidate < limit) {
      limit = candidate;
    }
  };
  for (const auto& [id, timer] : timers_) {
    if (!isInCallback(timer.task)) {
      consider(timer.due - now);
    }
  }
  for (const Idle& idle : idleTasks_) {
    if (!isInCallback(idle.task) && idle.due != kNoIdleWork) {
      consider(idle.due - now);
    }
  }
  return limit;
}

void EventLoop::wait(int timeout) {
  std::vector<pollfd> descriptors;
  std::vector<uint64_t> serials;  // of the watched entries polled, in their order
  descriptors.reserve(watched_.size() + 1);
  serials.reserve(watched_.size() + 1);
  const int wakeup = QELGetSignalHandler()->wakeupDescriptor();
  if (wakeup >= 0) {
    descriptors.push_back(pollfd{wakeup, POLLIN, 0});
    serials.push_back(0);
  }
  for (const Watched& entry : watched_) {
    if (!isInCallback(entry.watcher)) {
      descriptors.push_back(pollfd{entry.descriptor, static_cast<short>(entry.events), 0});
      serials.push_back(entry.serial);
    }
  }
  const size_t own = descriptors.size();
  MergedContext* merged = merged_;
  if (merged != nullptr) {
    merged->prepare(descriptors, timeout);
  }
  int ready = 0;
  if (waitFunction_ != nullptr) {
    ready = waitFunction_(waitContext_, descriptors.data(), static_cast<int>(descriptors.size()), timeout);
  } else {
    ready = poll(descriptors.data(), descriptors.size(), timeout);
  }
  if (merged != nullptr) {
    merged->dispatch(descriptors.data() + own, static_cast<int>(descriptors.size() - own));
    descriptors.resize(own);
  }
  if (ready <= 0) {
    return;
  }
  // A watcher may remove itself or others: each is looked up again before it
  // is called. One registered meanwhile on a descriptor number that came back
  // was not polled, so it is not told the old descriptor's readiness.
  for (size_t i = 0; i < descriptors.size(); ++i) {
    const pollfd& entry = descriptors[i];
    if (entry.revents == 0 || entry.fd == wakeup) {
      continue;
    }
    Watched* found = findWatched(entry.fd, serials[i]);
    if (found == nullptr || isInCallback(found->watcher)) {
      continue;
    }
    IDescriptorWatcher* watcher = found->watcher;
    callWith(watcher, [&] { watcher->onDescriptorReady(entry.fd, entry.revents); });
  }
}

void EventLoop::runDueWork() {
  ISignalHandler* signals = QELGetSignalHandler();
  // The clock is read again after every timer: one that runs long lets
  // others fall due meanwhile, and those still go before the posts that fell
  // due after them. Each timer runs at most once a pass, and one added during
  // the pass waits for the next, so a timer that re-arms itself at once
  // cannot hold the pass for ever.
  const int64_t lastIdAtStart = nextTimerId_;
  std::vector<int64_t> called;
  for (;;) {
    const int64_t now = QELGetSystemTicks();
    int64_t nextId = 0;
    int64_t nextDue = 0;
    // Nothing later than this may be delivered yet: the clock, or the
    // earliest timer that this pass will not run.
    int64_t postsDueBy = now;
    for (const auto& [id, timer] : timers_) {
      if (isInCallback(timer.task)) {
        continue;
      }
      const bool eligible =
          timer.due <= now && id <= lastIdAtStart && std::find(called.begin(), called.end(), id) == called.end();
      if (eligible && (nextId == 0 || timer.due < nextDue)) {
        nextId = id;
        nextDue = timer.due;
      } else if (!eligible) {
        postsDueBy = std::min(postsDueBy, timer.due);
      }
    }
    if (nextId == 0) {
      signals->dispatchDueBy(postsDueBy);
      return;
    }
    called.push_back(nextId);
    // The posts that fell due first go first.
    signals->dispatchDueBy(std::min(nextDue, postsDueBy));
    const auto found = timers_.find(nextId);
    // Removed, re-armed or running (a modal run opened meanwhile may have called it).
    if (found == timers_.end() || isInCallback(found->second.task) || found->second.due > QELGetSystemTicks()) {
      continue;
    }
    ITimerTask* task = found->second.task;
    if (found->second.periodic) {
      // From now, not from the missed due time: a loop that was held up
      // does not call a periodic timer again and again to catch up.
      found->second.due = QELGetSystemTicks() + found->second.interval;
    } else {
      timers_.erase(found);
    }
    const auto timerId = nextId;
    callWith(task, [task, timerId] { task->onTimer(timerId); });
  }
}

void EventLoop::runIdleTasks() {
  if (idleTasks_.empty()) {
    return;
  }
  const int64_t now = QELGetSystemTicks();
  std::vector<IIdleTask*> tasks;
  for (const Idle& idle : idleTasks_) {
    if (!isInCallback(idle.task) && idle.due != kNoIdleWork && idle.due <= now) {
      tasks.push_back(idle.task);
    }
  }
  for (IIdleTask* task : tasks) {
    Idle* idle = findIdleTask(task);
    if (idle == nullptr || isInCallback(task) || idle->due == kNoIdleWork || idle->due > now) {
      continue;  // removed, running or rescheduled by a task before it
    }
    // Unless it says otherwise while it runs, a task has work again an
    // interval from now.
    idle->due = now + kIdleInterval;
    callWith(task, [task] { task->onIdle(); });
  }
}

int EventLoop::runModal(int64_t& token) {
  token = ++nextModalToken_;
  modalRuns_.push_back(ModalRun{token, false, 0});
  const int64_t own = token;
  const auto find = [this, own]() {
    return std::find_if(modalRuns_.begin(), modalRuns_.end(), [own](const ModalRun& run) { return run.token == own; });
  };
  while (!find()->ended && runPass(-1)) {
  }
  const auto run = find();
  const int result = run->ended ? run->result : kModalCanceled;
  modalRuns_.erase(run);
  return result;
}

bool EventLoop::endModal(int64_t token, int result) {
  for (ModalRun& run : modalRuns_) {
    if (run.token == token && !run.ended) {
      run.ended = true;
      run.result = result;
      return true;
    }
  }
  return false;
}

void EventLoop::quit(int exitCode) {
  if (!quitRequested_) {
    quitRequested_ = true;
    exitCode_ = exitCode;
  }
}

bool EventLoop::isQuitting(int flags) const {
  if ((flags & kLoopEnding) != 0) {
    return quitRequested_;
  }
  return quitRequested_ || !modalRuns_.empty();
}

int64_t EventLoop::addTimer(ITimerTask* task, int delay, bool periodic) {
  if (task == nullptr || delay < 0) {
    return 0;
  }
  const int64_t id = ++nextTimerId_;
  timers_.emplace(id, Timer{task, QELGetSystemTicks() + delay, delay, periodic});
  return id;
}

bool EventLoop::removeTimer(int64_t id) {
  return timers_.erase(id) > 0;
}

tresult EventLoop::addDescriptor(int descriptor, int events, IDescriptorWatcher* watcher) {
  if (descriptor < 0 || watcher == nullptr) {
    return kInvalidArgument;
  }
  for (const Watched& entry : watched_) {
    if (entry.descriptor == descriptor) {
      return kResultFalse;
    }
  }
  watched_.push_back(Watched{descriptor, events, watcher, ++nextWatchSerial_});
  return kResultOk;
}

tresult EventLoop::removeDescriptor(int descriptor) {
  const auto found = std::find_if(watched_.begin(), watched_.end(),
                                  [descriptor](const Watched& w) { return w.descriptor == descriptor; });
  if (found == watched_.end()) {
    return kResultFalse;
  }
  watched_.erase(found);
  return kResultOk;
}

tresult EventLoop::addIdleTask(IIdleTask* task) {
  if (task == nullptr) {
    return kInvalidArgument;
  }
  if (findIdleTask(task) != nullptr) {
    return kResultFalse;
  }
  idleTasks_.push_back(Idle{task, QELGetSystemTicks()});
  return kResultOk;
}

tresult EventLoop::removeIdleTask(IIdleTask* task) {
  const auto found =
      std::find_if(idleTasks_.begin(), idleTasks_.end(), [task](const Idle& idle) { return idle.task == task; });
  if (found == idleTasks_.end()) {
    return kResultFalse;
  }
  idleTasks_.erase(found);
  return kResultOk;
}

tresult EventLoop::setIdleTaskDue(IIdleTask* task, int64_t due) {
  Idle* idle = findIdleTask(task);
  if (idle == nullptr) {
    return kResultFalse;
  }
  idle->due = due < 0 ? kNoIdleWork : due;
  return kResultOk;
}

EventLoop::Idle* EventLoop::findIdleTask(const IIdleTask* task) {
  for (Idle& idle : idleTasks_) {
    if (idle.task == task) {
      return &idle;
    }
  }
  return nullptr;
}

EventLoop::Watched* EventLoop::findWatched(int descriptor) {
  for (Watched& entry : watched_) {
    if (entry.descriptor == descriptor) {
      return &entry;
    }
  }
  return nullptr;
}

bool EventLoop::isInCallback(const void* source) const {
  return std::find(inCallback_.begin(), inCallback_.end(), source) != inCallback_.end();
}

void EventLoop::callWith(const void* source, const auto& callback) {
  inCallback_.push_back(source);
  struct Done {
    std::vector<const void*>& sources;
    const void* source;
    ~Done() { sources.erase(std::find(sources.begin(), sources.end(), source)); }
  } done{inCallback_, source};
  callback();
}

EventLoop::Watched* EventLoop::findWatched(int descriptor, uint64_t serial) {
  Watched* found = findWatched(descriptor);
  return found != nullptr && found->serial == serial ? found : nullptr;
}

void EventLoop::setWaitFunction(GUIWaitFunction function, void* context) {
  waitFunction_ = function;
  waitContext_ = function != nullptr ? context : nullptr;
}

void EventLoop::reset() {
  quitRequested_ = false;
  exitCode_ = 0;
  uiInitialized_ = false;
}

}  // namespace QEL

QEL_EXPORT QEL::IGUI* QELGetGUI() { return &QEL::EventLoop::instance(); }
