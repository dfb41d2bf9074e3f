/*
 * Finds a signal group by turning its name into an atom and asking that atom for its ISubject.
 * SignalSink repeats the lookup at each change of state to add or remove its observer, while
 * SignalSource keeps the first subject it finds.
 */
#include "foundation/messaging/signalsink.h"

#include "qel/atoms.h"

namespace QEL {

ISubject* findSignalGroupSubject(const MutableCString& groupName) {
  IAtomTable* table = QELGetAtomTable();
  IAtom* atom = table != nullptr ? table->createAtom(groupName.str()) : nullptr;
  if (atom == nullptr) {
    return nullptr;
  }
  ISubject* subject = nullptr;
  if (queryInterfaceOf(atom, &subject) != kResultOk || subject == nullptr) {
    return nullptr;
  }
  subject->release();  // atoms do not count; the pointer stays valid
  return subject;
}

SignalSink::SignalSink(const MutableCString& name, IObserver* target) : groupName(name), observer(target) {}

SignalSink::~SignalSink() { enable(false); }

bool SignalSink::enable(bool state) {
  if (state == enabled) {
    return true;
  }
  ISubject* subject = findSignalGroupSubject(groupName);
  // Leaves before enabled changes, so a failed call can simply be repeated.
  if (subject == nullptr || observer == nullptr) {
    return false;
  }
  if (state) {
    subject->addObserver(observer);
  } else {
    subject->removeObserver(observer);
  }
  enabled = state;
  return true;
}

SignalSource::SignalSource(const MutableCString& name) : groupName(name) {}

ISubject* SignalSource::getSubject() {
  // A failed lookup is not remembered; the next call tries again.
  if (subject == nullptr) {
    subject = findSignalGroupSubject(groupName);
  }
  return subject;
}

bool SignalSource::signal(IMessage& message) {
  ISubject* target = getSubject();
  if (target == nullptr) {
    return false;
  }
  target->signal(&message);
  return true;
}

}  // namespace QEL
