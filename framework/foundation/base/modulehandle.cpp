/*
 * Defines the shared handle; constant initialization makes it null before any constructor runs.
 */
#include "foundation/base/modulehandle.h"

namespace QEL {

ModuleRef mainModuleHandle = nullptr;

}  // namespace QEL
