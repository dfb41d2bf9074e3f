// The framework application layer's constant identifiers (AppIds::beginEdit,
// AppIds::extendMenu, ...) and its five constant Strings (AppIds::dash() ...).
//
// Every identifier is readable from any static initialiser, before or after
// the table has been defined, and until the process ends; compare them by
// text, never by address. A constant String is made on its first use at the
// latest and also lives until the process ends.
#pragma once

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"

namespace QEL::AppIds {

#define QEL_IDENTIFIER(name, text) extern constinit const MutableCString& name;
#define QEL_CONSTANT_STRING(name, text) const String& name();
#include "app/identifiers/applicationidentifiers.def"

}  // namespace QEL::AppIds
