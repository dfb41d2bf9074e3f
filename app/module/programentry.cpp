#include "module/programentry.h"

#include "module/quitsignals.h"

#include "app/components/rootcomponent.h"
#include "foundation/base/modulehandle.h"
#include "qel/gui.h"
#include "qel/system.h"

namespace Gearbay {

int runProgram(int argc, const char* const* argv, ApplicationModule& module) {
  // The libraries come from "3rd party" beside the executable through its
  // run path, wherever the program is started from.
  QEL::mainModuleHandle = QELGetMainModuleRef();
  switch (module.initializeModules(argc, argv)) {
    case ApplicationModule::Start::kOtherInstance:
      return 0;
    case ApplicationModule::Start::kGuiRefused:
      return ApplicationModule::kFailureExitCode;
    case ApplicationModule::Start::kRun:
      break;
  }
  // From the first question on (the terms), a signal to end quits as the user would.
  QuitSignals quitSignals;
  quitSignals.install();
  int exitCode = ApplicationModule::kFailureExitCode;
  if (module.initialize()) {
    exitCode = QELGetGUI()->runEventLoop();
  }
  // Read before the registry's end takes the root's state with it.
  const bool restart = QEL::RootComponent::instance().isRestartRequested();
  module.terminateApplication();
  quitSignals.remove();
  if (restart) {
    module.restart();
  }
  module.exitModules();
  return exitCode;
}

}  // namespace Gearbay
