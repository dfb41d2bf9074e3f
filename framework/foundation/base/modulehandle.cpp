#include "foundation/modulehandle.h"

namespace QEL {

ModuleRef mainModuleHandle = nullptr;

}  // namespace QEL
