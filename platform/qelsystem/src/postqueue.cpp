#include "postqueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "qel/system.h"

namespace QEL {

namespace {

int64_t addSaturated(int64_t now, int32_t delay) {
  if (now > std::numeric_limits<int64_t>::max() - delay) {
    return std::numeric_limits<int64_t>::max();
  }
  return now + delay;
}

}  // namespace

PostQueue::PostQueue() : wakeup_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PostQueue::~PostQueue() {
  for (auto& [key, queued] : entries_) {
    queued.entry.message->release();
  }
  if (wakeup_ >= 0) {
    close(wakeup_);
  }
}

void PostQueue::post(IObserver* target, IMessage* message, int32_t delay) {
  if (message == nullptr) {
    return;
  }
  if (target == nullptr) {
    // The message was handed over, so it is ours to release.
    message->release();
    return;
  }
  const int64_t now = QELGetSystemTicks();
  const bool nextPass = delay == kNextIdlePass;
  // Other negative delays are already overdue: deliver them with the next pass.
  const int64_t due = delay > 0 ? addSaturated(now, delay) : now;
  enqueue(Entry{target, nullptr, message}, due, nextPass);
}

void PostQueue::deferSignal(ISubject* subject, IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (subject == nullptr) {
    message->release();
    return;
  }
  enqueue(Entry{nullptr, subject, message}, QELGetSystemTicks(), true);
}

void PostQueue::enqueue(const Entry& entry, int64_t due, bool dueNow) {
  std::lock_guard lock(mutex_);
  entries_.emplace(Key{due, nextSequence_++}, Queued{entry, dueNow});
  if (dueNow) {
    ++dueNowCount_;
  }
  // One wake-up is enough until the loop begins its next pass: a write per
  // post is a system call each, and a burst of posts pays for all of them.
  // Written under the lock, so that wakeupPending_ says exactly whether the
  // descriptor holds a count for beginPass to drain.
  if (!wakeupPending_ && wakeup_ >= 0) {
    wakeupPending_ = true;
    const uint64_t one = 1;
    // Cannot fail short of the counter overflowing, which a pending wake-up
    // makes harmless anyway.
    [[maybe_unused]] const ssize_t written = write(wakeup_, &one, sizeof one);
  }
}

PostQueue::Pass PostQueue::beginPass() {
  // The clock is read before taking the lock: a test clock may post.
  return beginPass(QELGetSystemTicks());
}

PostQueue::Pass PostQueue::beginPass(int64_t tick) {
  const int64_t now = std::min(tick, QELGetSystemTicks());
  std::lock_guard lock(mutex_);
  // Only a post that wrote the descriptor left anything to drain: an idle
  // loop's pass makes no system call here.
  if (wakeup_ >= 0 && wakeupPending_) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wakeup_, &count, sizeof count);
  }
  wakeupPending_ = false;
  return Pass{nextSequence_, now};
}

bool PostQueue::takeNext(const Pass& pass, Entry& entry) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const bool dueAtStart = it->second.dueNow || it->first.first <= pass.now;
    if (!dueAtStart && dueNowCount_ == 0) {
      // Ordered by due time: nothing after this one is due either.
      return false;
    }
    if (!dueAtStart || it->first.second >= pass.sequenceLimit) {
      continue;
    }
    entry = it->second.entry;
    if (it->second.dueNow) {
      --dueNowCount_;
    }
    entries_.erase(it);
    if (entry.target != nullptr) {
      inFlight_.begin(entry.target);
    }
    return true;
  }
  return false;
}

void PostQueue::endDelivery(IObserver* target) {
  std::lock_guard lock(mutex_);
  inFlight_.end(target);
}

template <class Predicate>
void PostQueue::dropIf(Predicate predicate) {
  std::vector<IMessage*> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (predicate(it->second.entry)) {
        dropped.push_back(it->second.entry.message);
        if (it->second.dueNow) {
          --dueNowCount_;
        }
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Released outside the lock: a message's destructor may release objects
  // that in turn forget themselves here.
  for (IMessage* message : dropped) {
    message->release();
  }
}

void PostQueue::dropTarget(IObserver* target) {
  if (target == nullptr) {
    return;
  }
  dropIf([target](const Entry& entry) { return entry.target == target; });
  std::unique_lock lock(mutex_);
  inFlight_.waitForOthers(lock, target);
}

void PostQueue::dropSubject(ISubject* subject) {
  if (subject != nullptr) {
    dropIf([subject](const Entry& entry) { return entry.subject == subject; });
  }
}

int64_t PostQueue::millisecondsUntilNext() {
  const int64_t now = QELGetSystemTicks();
  std::lock_guard lock(mutex_);
  if (entries_.empty()) {
    return -1;
  }
  if (dueNowCount_ > 0) {
    return 0;
  }
  const int64_t due = entries_.begin()->first.first;
  return due <= now ? 0 : due - now;
}

}  // namespace QEL
