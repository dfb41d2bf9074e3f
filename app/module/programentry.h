// The program entry: the module's start, the event loop, the module's stop
// and, when asked for, a fresh start of the program.
#pragma once

#include "module/applicationmodule.h"

namespace Gearbay {

// Answers the process exit code: the loop's, 0 for a start that handed its
// command line to the running instance, non-zero when the GUI or the
// start-up failed.
int runProgram(int argc, const char* const* argv, ApplicationModule& module);

}  // namespace Gearbay
