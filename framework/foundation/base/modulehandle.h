// The module handle of the application executable.
#pragma once

#include "qel/base.h"

namespace QEL {

// Stored by the program entry before any framework object is used at run
// time; null until then. Each binary that compiles the framework (the
// application, a plug-in) has its own, so warnings name the right module.
extern ModuleRef mainModuleHandle;

}  // namespace QEL
