#include "foundation/object/systemidentifiers.h"

#include "foundation/object/constantidentifier.h"

namespace QEL::Ids {
namespace {

#define QEL_IDENTIFIER(name, text) constinit ConstantIdentifier name##Storage{text};
#define QEL_PLAIN_IDENTIFIER(name, text) constinit ConstantIdentifier name##Storage{text};
#include "foundation/object/systemidentifiers.def"

}  // namespace

#define QEL_IDENTIFIER(name, text) constinit const MutableCString& name = name##Storage.value();
#define QEL_PLAIN_IDENTIFIER(name, text) constinit const MutableCString& name = name##Storage.value();
#define QEL_PRIVATE_STRING(name, text)                   \
  const String& name() {                                 \
    static const KeptPrivateString kept(text);           \
    return kept.value();                                 \
  }
#include "foundation/object/systemidentifiers.def"

namespace {

// Everything is made before the entry point, in table order. Plain
// identifiers need no step: they keep the literal they were set up with.
[[maybe_unused]] const bool tableDefined = [] {
#define QEL_IDENTIFIER(name, text) name##Storage.define();
#define QEL_REGISTERED_LITERAL(text) QELGetConstantCString(text);
#define QEL_PRIVATE_STRING(name, text) name();
#include "foundation/object/systemidentifiers.def"
  return true;
}();

}  // namespace
}  // namespace QEL::Ids
