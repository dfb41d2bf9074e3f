// The library's module entry, called by the application with reason 1 at
// start and 2 at exit. Everything here is made on first use and the
// constant texts must outlive the exit call, so there is nothing to do.
#include "qel/base.h"

QEL_EXPORT int QELModuleMain(QEL::ModuleRef /*module*/, int /*reason*/) {
  return 1;
}
