/*
 * Interns names: the first createAtom for a name allocates its entry and later calls return the
 * same pointer, so equal names can be compared by address. findAtom looks in the same map but adds
 * nothing.
 */
#include "atomtable.h"

namespace QEL {

AtomTable& AtomTable::instance() {
  // Deliberately leaked; see the class comment.
  static AtomTable* const table = new AtomTable();
  return *table;
}

tresult AtomTable::queryInterface(const UID& iid, void** obj) {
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

IAtom* AtomTable::createAtom(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  // Search and insertion share one lock; otherwise two threads could both miss and make two atoms
  // for one name.
  std::lock_guard guard(mutex_);
  auto found = atoms_.find(std::string_view(name));
  if (found != atoms_.end()) {
    return found->second;
  }
  auto* atom = new AtomTableEntry(name);
  atoms_.emplace(name, atom);
  return atom;
}

IAtom* AtomTable::findAtom(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  std::lock_guard guard(mutex_);
  auto found = atoms_.find(std::string_view(name));
  return found != atoms_.end() ? found->second : nullptr;
}

}  // namespace QEL

QEL_EXPORT QEL::IAtomTable* QELGetAtomTable() {
  return &QEL::AtomTable::instance();
}
