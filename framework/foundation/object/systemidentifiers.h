// The framework system layer's constant identifiers (Ids::changed,
// Ids::QELPlugIns, ...) and its one constant String.
//
// Every identifier is readable from any static initialiser, before or after
// the table has been defined, and until the process ends; compare them by
// text, never by address.
#pragma once

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"

namespace QEL::Ids {

#define QEL_IDENTIFIER(name, text) extern constinit const MutableCString& name;
#define QEL_PLAIN_IDENTIFIER(name, text) extern constinit const MutableCString& name;
#define QEL_PRIVATE_STRING(name, text) const String& name();
#include "foundation/object/systemidentifiers.def"

}  // namespace QEL::Ids
