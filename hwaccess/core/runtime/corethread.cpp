#include "core/runtime/corethread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/runtime/corelog.h"

// Shared by the thread object and the running thread; the last of the two
// to let go frees it, and with it the runnable.
struct CoreThread::State {
  std::unique_ptr<CoreRunnable> runnable;
  std::mutex mutex;
  std::condition_variable endedChanged;
  bool ended = false;
  uint32_t exitCode = 0;
  std::atomic<bool> stopRequested{false};
  std::atomic<uint32_t> threadId{0};
  std::atomic<int32_t> priority{kDefaultPriority};
  std::atomic<int32_t> idealProcessor{-1};
  std::atomic<uint32_t> failureFlags{0};
};

namespace {

constexpr int32_t kMaxPriority = 8;
// Nice values of the indexes 0 to 5, relative to the process's own (as the
// table's priorities are relative to the process's class): a process started
// at a lower priority keeps its normal threads where it was put. 6 to 8 are
// real-time.
constexpr int kNiceOffsetOfIndex[] = {10, 5, 0, -5, -10, -15};
constexpr int kRealTimeOfIndex[] = {40, 60, 80};

struct Launch {
  std::shared_ptr<CoreThread::State> state;
  std::string name;
};

// The nice value of the process's main thread; threads start from it.
int processNice() {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, id_t(getpid()));
  return errno == 0 ? nice : 0;
}

bool validProcessor(int32_t processor) {
  long processors = sysconf(_SC_NPROCESSORS_CONF);
  return processors > 0 && processor < processors;
}

// Applies a priority index to the calling thread; false when refused.
bool applyPriority(int32_t index) {
  pid_t tid = pid_t(syscall(SYS_gettid));
  if (index > 5) {
    sched_param param{};
    param.sched_priority = kRealTimeOfIndex[index - 6];
    return sched_setscheduler(tid, SCHED_RR, &param) == 0;
  }
  bool ok = true;
  if (sched_getscheduler(tid) != SCHED_OTHER) {
    sched_param param{};
    ok = sched_setscheduler(tid, SCHED_OTHER, &param) == 0;
  }
  int wanted = std::clamp(processNice() + kNiceOffsetOfIndex[index], -20, 19);
  return setpriority(PRIO_PROCESS, id_t(tid), wanted) == 0 && ok;
}

// Runs on the thread itself: priority first (the real-time class also
// applies the processor), failures only recorded.
void applyOnThread(CoreThread::State& state) {
  int32_t index = state.priority.load();
  if (!applyPriority(index)) state.failureFlags.fetch_or(CoreThread::kPriorityRefused);
  int32_t processor = state.idealProcessor.load();
  if (processor >= 0 && !validProcessor(processor)) state.failureFlags.fetch_or(CoreThread::kIdealProcessorRefused);
}

void* threadEntry(void* argument) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
  CoreThread::State& state = *launch->state;
  {
    std::lock_guard lock(state.mutex);
    state.threadId.store(CoreThread::currentThreadId());
  }
  state.endedChanged.notify_all();
  pthread_setname_np(pthread_self(), launch->name.c_str());
  applyOnThread(state);
  uint32_t exitCode = 1;
  if (state.runnable) {
    try {
      exitCode = state.runnable->run();
    } catch (...) {
      coreWarning("thread '%s' ended by an exception", launch->name.c_str());
      exitCode = 0xFFFFFFFF;
    }
  }
  {
    std::lock_guard lock(state.mutex);
    state.exitCode = exitCode;
    state.ended = true;
  }
  state.endedChanged.notify_all();
  return nullptr;
}

}  // namespace

CoreThread::CoreThread() : state_(std::make_shared<State>()) {}

CoreThread::~CoreThread() {
  std::lock_guard lock(handleMutex_);
  if (started_ && !reaped_) pthread_detach(handle_);
}

uint32_t CoreThread::currentThreadId() { return uint32_t(syscall(SYS_gettid)); }

bool CoreThread::attach(uint32_t threadId) {
  state_->threadId.store(threadId);
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%u", threadId);
  struct stat info{};
  return ::stat(path, &info) == 0;
}

bool CoreThread::start(CoreThreadStart start) {
  std::lock_guard lock(handleMutex_);
  if (started_) return false;
  if (start.name) name_ = start.name;
  state_->runnable = std::move(start.runnable);
  auto launch = std::make_unique<Launch>();
  launch->state = state_;
  launch->name = name_.substr(0, 15);
  if (pthread_create(&handle_, nullptr, threadEntry, launch.get()) != 0) return false;
  launch.release();
  started_ = true;
  // Callers read the identifier right after start, as they could on a
  // system that hands it out when creating the thread.
  std::unique_lock stateLock(state_->mutex);
  state_->endedChanged.wait(stateLock, [this] { return state_->threadId.load() != 0; });
  return true;
}

bool CoreThread::join(uint32_t milliseconds) {
  std::lock_guard lock(handleMutex_);
  if (!started_) return false;
  // A thread left detached is still waited for through its shared state.
  {
    std::unique_lock stateLock(state_->mutex);
    auto ended = [this] { return state_->ended; };
    if (milliseconds == 0xFFFFFFFF)
      state_->endedChanged.wait(stateLock, ended);
    else if (!state_->endedChanged.wait_for(stateLock, std::chrono::milliseconds(milliseconds), ended))
      return false;
  }
  // The routine has returned its result; reaping waits only for its exit.
  if (!reaped_) pthread_join(handle_, nullptr);
  reaped_ = true;
  return true;
}

bool CoreThread::kill() {
  state_->stopRequested.store(true);
  if (join(killGraceMilliseconds_)) return true;
  std::lock_guard lock(handleMutex_);
  if (started_ && !reaped_) {
    pthread_detach(handle_);
    reaped_ = true;
    coreWarning("thread '%s' did not stop when asked; it is left running detached and keeps its runnable until it ends",
                name_.c_str());
  }
  return false;
}

int32_t CoreThread::priority() const { return state_->priority.load(); }

void CoreThread::setPriority(int32_t index) {
  if (index < 0 || index > kMaxPriority) return;
  state_->priority.store(index);
  if (currentThreadId() == state_->threadId.load()) applyOnThread(*state_);
}

void CoreThread::setIdealProcessor(int32_t processor) {
  state_->idealProcessor.store(processor);
  // Linux has no soft preference for a processor, and pinning would be a
  // stronger promise than asked; a processor that does not exist is refused.
  if (processor >= 0 && !validProcessor(processor)) state_->failureFlags.fetch_or(kIdealProcessorRefused);
}

int32_t CoreThread::nativePriority() const {
  pid_t tid = pid_t(state_->threadId.load());
  if (tid == 0) return 0;
  int policy = sched_getscheduler(tid);
  if (policy == SCHED_RR || policy == SCHED_FIFO) return 15;
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, id_t(tid));
  if (errno != 0) return 0;
  nice -= processNice();
  if (nice >= 10) return -2;
  if (nice >= 5) return -1;
  if (nice > -5) return 0;
  if (nice > -10) return 1;
  if (nice > -15) return 2;
  return 15;
}

uint64_t CoreThread::userTime() const {
  uint32_t tid = state_->threadId.load();
  if (tid == 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%u/stat", tid);
  FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  char line[1024];
  size_t length = std::fread(line, 1, sizeof line - 1, file);
  std::fclose(file);
  line[length] = 0;
  // The name field may hold blanks; the fields we want follow its ')'.
  const char* fields = std::strrchr(line, ')');
  if (!fields) return 0;
  unsigned long long userTicks = 0;
  if (std::sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu", &userTicks) != 1) return 0;
  long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (ticksPerSecond <= 0) return 0;
  return userTicks * (10000000ULL / uint64_t(ticksPerSecond));
}

uint32_t CoreThread::threadId() const { return state_->threadId.load(); }
uint32_t CoreThread::failureFlags() const { return state_->failureFlags.load(); }
const char* CoreThread::name() const { return name_.c_str(); }
int32_t CoreThread::idealProcessor() const { return state_->idealProcessor.load(); }
void CoreThread::setKillGrace(uint32_t milliseconds) { killGraceMilliseconds_ = milliseconds; }
bool CoreThread::stopRequested() const { return state_->stopRequested.load(); }
