/*
 * Keeps the process-wide list of registrars and searches it by exact name, front to back.
 */
#include "foundation/formatters/formatterregistrar.h"

#include <cstring>

namespace QEL {

Vector<Pointer>& getFormatterRegistrars() {
  // Built on the first call, so static initialisers in other files can register whatever order the
  // files are initialised in.
  static Vector<Pointer> registrars(5);
  return registrars;
}

bool addFormatterRegistrar(FormatterRegistrar& registrar) {
  // The list holds the address, so the registrar must outlive it.
  return getFormatterRegistrars().add(&registrar);
}

const FormatterRegistrar* findFormatterRegistrar(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  const Vector<Pointer>& registrars = getFormatterRegistrars();
  for (int i = 0; i < registrars.count(); ++i) {
    const auto* registrar = static_cast<const FormatterRegistrar*>(registrars.at(i));
    if (std::strcmp(registrar->getName(), name) == 0) {
      return registrar;
    }
  }
  return nullptr;
}

}  // namespace QEL
