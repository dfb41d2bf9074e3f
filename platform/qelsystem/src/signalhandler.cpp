#include "signalhandler.h"

#include "changedmessage.h"

namespace QEL {

SignalHandler& SignalHandler::instance() {
  // Deliberately leaked; see the class comment.
  static SignalHandler* const handler = new SignalHandler();
  return *handler;
}

tresult SignalHandler::queryInterface(const UID& iid, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (iid == kIUnknownUID) {
    *obj = static_cast<IUnknown*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void SignalHandler::addObserver(ISubject* subject, IObserver* observer) {
  observers_.add(subject, observer);
}

void SignalHandler::removeObserver(ISubject* subject, IObserver* observer) {
  observers_.remove(subject, observer);
}

void SignalHandler::signal(ISubject* subject, IMessage* message) {
  observers_.deliver(subject, message);
}

void SignalHandler::deferSignal(ISubject* subject, IMessage* message) {
  queue_.deferSignal(subject, message);
}

void SignalHandler::changed(ISubject* subject) {
  if (subject == nullptr) {
    return;
  }
  ChangedMessage* message = ChangedMessage::create();
  observers_.deliver(subject, message);
  message->release();
}

void SignalHandler::forgetSubject(ISubject* subject) {
  observers_.forgetSubject(subject);
  queue_.dropSubject(subject);
}

void SignalHandler::post(IObserver* target, IMessage* message, int32_t delay) {
  queue_.post(target, message, delay);
}

void SignalHandler::forgetObserver(IObserver* observer) {
  observers_.forgetObserver(observer);
  queue_.dropTarget(observer);
}

int SignalHandler::dispatch() { return deliver(queue_.beginPass()); }

int SignalHandler::dispatchDueBy(int64_t tick) { return deliver(queue_.beginPass(tick)); }

int SignalHandler::deliver(const PostQueue::Pass& pass) {
  int delivered = 0;
  PostQueue::Entry entry;
  // One entry at a time, so that whatever a notify forgets or drops is no
  // longer in the queue when the loop comes back for the next one; this also
  // lets a notify run a nested dispatch (a modal loop).
  while (queue_.takeNext(pass, entry)) {
    if (entry.subject != nullptr) {
      observers_.deliver(entry.subject, entry.message);
    } else {
      entry.target->notify(nullptr, entry.message);
      // The target may be gone now (its notify may free it); only its
      // address is used from here on.
      queue_.endDelivery(entry.target);
    }
    entry.message->release();
    ++delivered;
  }
  return delivered;
}

int64_t SignalHandler::millisecondsUntilNextPost() {
  return queue_.millisecondsUntilNext();
}

int SignalHandler::wakeupDescriptor() {
  return queue_.wakeupDescriptor();
}

}  // namespace QEL

QEL_EXPORT QEL::ISignalHandler* QELGetSignalHandler() {
  return &QEL::SignalHandler::instance();
}
