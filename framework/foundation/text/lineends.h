// The line ends of the texts that the framework writes.
#pragma once

#include "foundation/text/string.h"

namespace QEL {

// "\r\n", the line end that text files and notices are written with. The
// line-end strings are made together on the first request (from any thread)
// and live until the process ends.
const String& lineEndStrings();

}  // namespace QEL
