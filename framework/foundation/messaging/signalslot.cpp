#include "foundation/messaging/signalslot.h"

#include "foundation/messaging/message.h"
#include "foundation/object/systemidentifiers.h"
#include "qel/system.h"

namespace QEL {

tresult SignalSlot::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == kIUnknownUID || interfaceId == IObserver::iid) {
    *obj = static_cast<IObserver*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void SignalSlot::notify(ISubject* /*sender*/, IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (isMessageID(*message, Ids::destroyed)) {
    // The subject is going away: unregister while it still answers, then
    // forget it so the destructor does not reach for it later.
    if (isRegistered() && subject != nullptr) {
      subject->removeObserver(this);
      flags &= ~kRegistered;
    }
    subject = nullptr;
  }
  if (!filter.isEmpty() && !isMessageID(*message, filter)) {
    return;
  }
  // Last step: the member function may destroy this handler.
  call(*message);
}

SignalSlot::~SignalSlot() {
  // Through the signal handler, never through the subject: a subject may die
  // without saying "destroyed", and the handler needs no live subject.
  if (isRegistered()) {
    QELGetSignalHandler()->forgetObserver(this);
    flags &= ~kRegistered;
  }
}

SignalSlot* SignalSlotList::add(SignalSlot* handler) {
  if (handler == nullptr) {
    return nullptr;
  }
  handler->previous = tail;
  handler->next = nullptr;
  if (tail != nullptr) {
    tail->next = handler;
  } else {
    head = handler;
  }
  tail = handler;
  if (!handler->isRegistered()) {
    handler->subject->addObserver(handler);
    handler->flags |= SignalSlot::kRegistered;
  }
  return handler;
}

void SignalSlotList::removeAll() {
  // Detached first: a handler's member function may be the one calling this,
  // and a list being emptied must look empty to it.
  SignalSlot* handler = head;
  head = nullptr;
  tail = nullptr;
  while (handler != nullptr) {
    SignalSlot* following = handler->next;
    delete handler;
    handler = following;
  }
}

}  // namespace QEL
