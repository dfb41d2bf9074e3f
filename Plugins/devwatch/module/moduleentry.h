// The two exports of the plug-in, as the host's plug-in manager calls them.
#pragma once

#include "qel/base.h"
#include "qel/plugins.h"

namespace DevWatch {

enum ModuleReason : int { kModuleLoad = 1, kModuleUnload = 2 };

class ModuleComponent;
// The module component made by the last successful load, null otherwise.
ModuleComponent* getModuleComponent();

}  // namespace DevWatch

// Load: runs the init hooks in priority order (false at the first that
// fails) and makes the module component. Unload, after a successful load:
// runs the terminate hooks and releases what the runtime registry keeps.
// Always true (1) otherwise.
QEL_EXPORT int QELModuleMain(QEL::ModuleRef module, int reason);
// The module's factory with one reference; it offers the one class "USB Support".
QEL_EXPORT QEL::IClassFactory* QELGetClassFactory();
