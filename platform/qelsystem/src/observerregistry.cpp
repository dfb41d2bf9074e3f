#include "observerregistry.h"

#include <algorithm>

namespace QEL {

void ObserverRegistry::add(ISubject* subject, IObserver* observer) {
  if (subject == nullptr || observer == nullptr) {
    return;
  }
  std::lock_guard lock(mutex_);
  RegistrationList& list = lists_[subject];
  const bool present = std::any_of(list.begin(), list.end(),
                                   [observer](const auto& entry) { return entry->observer == observer; });
  if (present) {
    return;
  }
  list.push_back(std::make_shared<Registration>(observer));
  subjectsOf_[observer].push_back(subject);
}

void ObserverRegistry::remove(ISubject* subject, IObserver* observer) {
  if (subject == nullptr || observer == nullptr) {
    return;
  }
  std::lock_guard lock(mutex_);
  removeLocked(subject, observer);
  auto subjects = subjectsOf_.find(observer);
  if (subjects != subjectsOf_.end()) {
    std::erase(subjects->second, subject);
    if (subjects->second.empty()) {
      subjectsOf_.erase(subjects);
    }
  }
}

void ObserverRegistry::removeLocked(ISubject* subject, IObserver* observer) {
  auto found = lists_.find(subject);
  if (found == lists_.end()) {
    return;
  }
  RegistrationList& list = found->second;
  auto entry = std::find_if(list.begin(), list.end(),
                            [observer](const auto& registration) { return registration->observer == observer; });
  if (entry != list.end()) {
    (*entry)->alive.store(false, std::memory_order_release);
    list.erase(entry);
  }
  if (list.empty()) {
    lists_.erase(found);
  }
}

void ObserverRegistry::forgetSubject(ISubject* subject) {
  if (subject == nullptr) {
    return;
  }
  std::lock_guard lock(mutex_);
  auto found = lists_.find(subject);
  if (found == lists_.end()) {
    return;
  }
  for (const auto& registration : found->second) {
    registration->alive.store(false, std::memory_order_release);
    auto subjects = subjectsOf_.find(registration->observer);
    if (subjects != subjectsOf_.end()) {
      std::erase(subjects->second, subject);
      if (subjects->second.empty()) {
        subjectsOf_.erase(subjects);
      }
    }
  }
  lists_.erase(found);
}

void ObserverRegistry::forgetObserver(IObserver* observer) {
  if (observer == nullptr) {
    return;
  }
  std::unique_lock lock(mutex_);
  auto subjects = subjectsOf_.find(observer);
  if (subjects != subjectsOf_.end()) {
    for (ISubject* subject : subjects->second) {
      removeLocked(subject, observer);
    }
    subjectsOf_.erase(subjects);
  }
  // No new delivery can reach it now; one that is already inside notify on
  // another thread must end before the caller frees the observer.
  inFlight_.waitForOthers(lock, observer);
}

void ObserverRegistry::deliver(ISubject* subject, IMessage* message) {
  if (subject == nullptr || message == nullptr) {
    return;
  }
  RegistrationList snapshot;
  {
    std::lock_guard lock(mutex_);
    auto found = lists_.find(subject);
    if (found == lists_.end()) {
      return;
    }
    snapshot = found->second;
  }
  // The lock is never held across notify: observers add, remove, signal and
  // post from inside it. Checking that the registration is alive and marking
  // the delivery as running happen under the lock, so an observer forgotten
  // on another thread is either skipped or waited for.
  for (const auto& registration : snapshot) {
    IObserver* const observer = registration->observer;
    {
      std::lock_guard lock(mutex_);
      if (!registration->alive.load(std::memory_order_acquire)) {
        continue;
      }
      inFlight_.begin(observer);
    }
    observer->notify(subject, message);
    std::lock_guard lock(mutex_);
    inFlight_.end(observer);
  }
}

}  // namespace QEL
