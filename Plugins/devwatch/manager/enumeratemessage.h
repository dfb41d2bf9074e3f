// The name of the message that asks the HID manager to rescan.
#pragma once

#include "foundation/text/mutablecstring.h"

namespace DevWatch {

// The text library's constant "enumerate", made before the entry point runs.
const QEL::MutableCString& enumerateMessageId();

}  // namespace DevWatch
