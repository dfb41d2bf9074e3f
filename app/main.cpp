// Program entry of Gearbay.
#include <cstdio>

#include "applicationmodule.h"
#include "foundation/base/modulehandle.h"
#include "frameworklibraries.h"
#include "qel/system.h"

int main(int, char**) {
  QEL::mainModuleHandle = QELGetMainModuleRef();

  Gearbay::FrameworkLibraries libraries;
  libraries.start();

  Gearbay::ApplicationModule module;
  int exitCode = 0;
  if (module.initialize()) {
    // The application layer and its event loop are not part of this build yet.
    std::printf("Gearbay: framework started (%d libraries), no application window yet.\n",
                libraries.countStarted());
  } else {
    std::fprintf(stderr, "Gearbay: start-up failed.\n");
    exitCode = 1;
  }
  module.terminate();
  libraries.stop();
  return exitCode;
}
