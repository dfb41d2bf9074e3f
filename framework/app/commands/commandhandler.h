// ICommandHandler, the interface through which components, the application
// and the command table pass command requests on.
//
// It is the GUI library's interface, so that the command table can call the
// framework's handlers directly.
#pragma once

#include "qel/commands.h"
