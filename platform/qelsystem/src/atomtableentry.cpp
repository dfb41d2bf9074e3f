#include "atomtableentry.h"

#include "qel/system.h"

namespace QEL {

tresult AtomTableEntry::queryInterface(const UID& iid, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (iid == kIUnknownUID || iid == IAtom::iid) {
    *obj = static_cast<IAtom*>(this);
    return kResultOk;
  }
  if (iid == ISubject::iid) {
    *obj = static_cast<ISubject*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// The observer lists are keyed by the ISubject address, which is the one
// every caller reaches through queryInterface.
void AtomTableEntry::addObserver(IObserver* observer) {
  QELGetSignalHandler()->addObserver(this, observer);
}

void AtomTableEntry::removeObserver(IObserver* observer) {
  QELGetSignalHandler()->removeObserver(this, observer);
}

void AtomTableEntry::signal(IMessage* message) {
  QELGetSignalHandler()->signal(this, message);
}

void AtomTableEntry::deferSignal(IMessage* message) {
  QELGetSignalHandler()->deferSignal(this, message);
}

}  // namespace QEL
