// Context help: while the user has asked for help on what is under the
// pointer, views describe themselves instead of acting.
#pragma once

#include <functional>

#include "qel/desktop.h"

namespace QEL {

// In help mode, makes a help info, lets describe fill it and shows it when
// describe answers true. True when help was shown.
bool showContextHelp(const std::function<bool(IHelpInfoBuilder&)>& describe);

}  // namespace QEL
