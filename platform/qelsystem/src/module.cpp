// The library's module entry, called by the loader of the framework libraries
// when the module starts and stops.
#include "qel/base.h"

QEL_EXPORT int QELModuleMain(QEL::ModuleRef /*module*/, int /*reason*/) {
  return 1;
}
