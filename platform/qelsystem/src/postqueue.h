// The queue of posted messages and deferred signals. Any thread may post; the
// main thread takes the due entries one at a time, so an entry dropped while a
// pass is under way is never delivered.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "deliveriesinflight.h"
#include "qel/observer.h"

namespace QEL {

class PostQueue {
 public:
  // An entry holds the queue's reference to its message. A post names its
  // target; a deferred signal names its subject.
  struct Entry {
    IObserver* target = nullptr;
    ISubject* subject = nullptr;
    IMessage* message = nullptr;
  };

  // What one dispatch pass may deliver: entries queued before the pass began
  // and due at its start.
  struct Pass {
    uint64_t sequenceLimit = 0;
    int64_t now = 0;
  };

  static constexpr int32_t kNextIdlePass = -1;

  PostQueue();
  ~PostQueue();
  PostQueue(const PostQueue&) = delete;
  PostQueue& operator=(const PostQueue&) = delete;

  void post(IObserver* target, IMessage* message, int32_t delay);
  void deferSignal(ISubject* subject, IMessage* message);

  // Starts a pass and clears the wake-up descriptor; whatever is queued from
  // here on wakes the loop again. With a tick before now, the pass takes the
  // posts due by that tick only.
  Pass beginPass();
  Pass beginPass(int64_t tick);
  // Moves the next deliverable entry of the pass out of the queue; the caller
  // then owns its message reference. A post counts as being delivered from
  // here until the caller reports endDelivery for its target.
  bool takeNext(const Pass& pass, Entry& entry);
  void endDelivery(IObserver* target);

  // Drop (and release) what is queued for an observer or subject that goes
  // away. dropTarget also waits until a post being delivered to the target on
  // another thread is over, so the caller may free the target afterwards.
  void dropTarget(IObserver* target);
  void dropSubject(ISubject* subject);

  int64_t millisecondsUntilNext();
  int wakeupDescriptor() const { return wakeup_; }

 private:
  struct Queued {
    Entry entry;
    // Deferred signals and posts for the next idle pass are due at any time.
    bool dueNow = false;
  };
  // Ordered by due time, then by the order of queueing.
  using Key = std::pair<int64_t, uint64_t>;

  void enqueue(const Entry& entry, int64_t due, bool dueNow);
  template <class Predicate>
  void dropIf(Predicate predicate);

  std::mutex mutex_;
  // Guarded by mutex_.
  DeliveriesInFlight inFlight_;
  std::map<Key, Queued> entries_;
  uint64_t nextSequence_ = 0;
  size_t dueNowCount_ = 0;
  // Set by the post that wrote the wake-up descriptor, cleared when a pass
  // drains it.
  bool wakeupPending_ = false;
  int wakeup_ = -1;
};

}  // namespace QEL
