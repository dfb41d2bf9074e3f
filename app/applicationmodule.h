// The module object through which the framework starts and stops the application.
#pragma once

namespace Gearbay {

class ApplicationModule {
 public:
  // Sets the registry's started flag and runs the init hooks from the lowest
  // priority up; false when one of them failed (start-up fails).
  bool initialize();
  // Runs the terminate hooks from the highest priority down, then, once per
  // process, releases the registry's shutdown and exit objects and destroys it.
  void terminate();

 private:
  bool terminated = false;
};

}  // namespace Gearbay
