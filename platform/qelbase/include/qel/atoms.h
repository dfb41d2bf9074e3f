// The atom table of the system library: process-wide named atoms. An atom
// names a signal group ("QEL.Settings", "QEL.PlugIns", ...): whoever asks for
// the same name gets the same object, so senders and observers of a group
// meet without knowing each other.
#pragma once

#include "qel/observer.h"

namespace QEL {

// An interned name. Atoms live for the whole process; retain and release do
// not end them. Every atom also answers ISubject, whose observer list lives
// in the signal handler.
class IAtom : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x00B443DE, 0xB75E, 0x4496, 0x91CB, 0xBD6C717107D4);

  virtual const char* getName() const = 0;  // 3: never null

 protected:
  ~IAtom() = default;
};

// Safe to call from any thread. Names are compared byte by byte (case matters).
class IAtomTable : public IUnknown {
 public:
  // 3: the atom of the name, made on first request; null only for a null name.
  virtual IAtom* createAtom(const char* name) = 0;
  // 4: the atom of the name when it was made before, else null.
  virtual IAtom* findAtom(const char* name) = 0;

 protected:
  ~IAtomTable() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IAtomTable* QELGetAtomTable();
