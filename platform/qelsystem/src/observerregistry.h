// The observer lists of every subject. Observers are not retained: objects
// tell the registry when they go away, and a delivery in progress skips every
// observer that was removed after it began.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "deliveriesinflight.h"
#include "qel/observer.h"

namespace QEL {

class ObserverRegistry {
 public:
  // Adding an observer that is already on the subject's list changes nothing.
  void add(ISubject* subject, IObserver* observer);
  void remove(ISubject* subject, IObserver* observer);
  void forgetSubject(ISubject* subject);
  // Does not return while another thread is inside the observer's notify:
  // an object forgets itself from its destructor, which may run on a worker
  // while the main thread delivers to it.
  void forgetObserver(IObserver* observer);

  // Calls notify of every observer on the subject's list at the moment of the
  // call, in the order they were added. Re-entrant: a notify may change the
  // lists or signal again.
  void deliver(ISubject* subject, IMessage* message);

 private:
  // Shared with the deliveries under way, which check `alive` before each
  // notify; a re-added observer gets a new registration, so the old delivery
  // still skips it.
  struct Registration {
    explicit Registration(IObserver* o) : observer(o) {}
    IObserver* const observer;
    std::atomic<bool> alive{true};
  };
  using RegistrationList = std::vector<std::shared_ptr<Registration>>;

  // Takes the observer off the subject's list; the caller holds the lock.
  void removeLocked(ISubject* subject, IObserver* observer);

  std::mutex mutex_;
  // Guarded by mutex_; forgetObserver waits on it.
  DeliveriesInFlight inFlight_;
  std::unordered_map<ISubject*, RegistrationList> lists_;
  // Which subjects each observer is on, so forgetting an observer does not
  // walk every list in the process.
  std::unordered_map<IObserver*, std::vector<ISubject*>> subjectsOf_;
};

}  // namespace QEL
