// CommandMsg, the request that every ICommandHandler operation receives.
//
// The framework uses the GUI library's record as it is: a request built here
// goes to the process-wide command table and comes back to the framework's
// handlers without a conversion, and its texts are only borrowed for the
// call, so a MutableCString or a literal can be handed in through str().
#pragma once

#include "qel/commands.h"
