/*
 * Passes start-up and shut-down on to the runtime registry; a repeated terminate looks the
 * registry up afresh and skips the teardown.
 */
#include "applicationmodule.h"

#include "foundation/object/runtimeregistry.h"

namespace Gearbay {

bool ApplicationModule::initialize() { return QEL::RuntimeRegistry::instance().runInitializers(); }

void ApplicationModule::terminate() {
  if (QEL::RuntimeRegistry* registry = QEL::RuntimeRegistry::existing()) {
    registry->terminate();
  }
  if (!terminated) {
    terminated = true;
    QEL::RuntimeRegistry::teardown();
  }
}

}  // namespace Gearbay
