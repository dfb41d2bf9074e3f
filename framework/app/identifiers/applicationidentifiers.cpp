/*
 * Expands one table of names and texts several times: into constant-initialised storage, into the
 * public references and String functions, and into a lambda that defines every entry at start-up.
 * Storage and references need no code to run, so an identifier is readable even before that lambda
 * has run.
 */
#include "app/identifiers/applicationidentifiers.h"

#include "foundation/object/constantidentifier.h"

namespace QEL::AppIds {
namespace {

#define QEL_IDENTIFIER(name, text) constinit ConstantIdentifier name##Storage{text};
#include "app/identifiers/applicationidentifiers.def"

}  // namespace

#define QEL_IDENTIFIER(name, text) constinit const MutableCString& name = name##Storage.value();
// The function-local static is made by whichever call comes first, so an early caller does not
// depend on initialisation order.
#define QEL_CONSTANT_STRING(name, text)                   \
  const String& name() {                                  \
    static const KeptConstantString kept(text);           \
    return kept.value();                                  \
  }
#include "app/identifiers/applicationidentifiers.def"

namespace {

// Everything is made before the entry point, in table order.
[[maybe_unused]] const bool tableDefined = [] {
#define QEL_IDENTIFIER(name, text) name##Storage.define();
#define QEL_CONSTANT_STRING(name, text) name();
#include "app/identifiers/applicationidentifiers.def"
  return true;
}();

}  // namespace
}  // namespace QEL::AppIds
