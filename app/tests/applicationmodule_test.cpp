/*
 * Checks the order in which the application module starts and stops things, by letting hooks and
 * tracked objects append to one shared log. Two scenarios compare that log inside the child
 * process, and the third relies on a destructor that ends the process. The parent sees nothing but
 * the exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "applicationmodule.h"
#include "foundation/object/object.h"
#include "foundation/object/runtimeregistry.h"

namespace {

// Built on first use, so it is ready for a hook however static objects are ordered.
std::vector<std::string>& log() {
  static std::vector<std::string> entries;
  return entries;
}
bool failFramework = false;

QEL_INIT_HOOK(startClasses, "AppClasses", 800) {
  log().push_back("init AppClasses");
  return true;
}
// The lower number starts first, 100 before 800, though this hook is defined second; stopping runs
// from 900 down to 800.
QEL_INIT_HOOK(startFramework, "RootComponent", 100) {
  log().push_back("init RootComponent");
  return !failFramework;
}
QEL_TERMINATE_HOOK(stopClasses, 800) { log().push_back("terminate 800"); }
QEL_TERMINATE_HOOK(stopRoot, 900) { log().push_back("terminate 900"); }

class Tracked : public QEL::Object {
 public:
  explicit Tracked(std::string tag) : name(std::move(tag)) {}
  ~Tracked() override { log().push_back("release " + name); }

 private:
  std::string name;
};

void runWholeSequence() {
  auto& registry = QEL::RuntimeRegistry::instance();
  registry.addObject((new Tracked("singleton"))->asUnknown(), true);
  Gearbay::ApplicationModule module;
  if (!module.initialize()) {
    std::exit(2);
  }
  registry.addObject((new Tracked("service"))->asUnknown(), false);
  registry.addObject((new Tracked("late singleton"))->asUnknown(), true);
  module.terminate();
  module.terminate();  // a second stop does nothing more
  // After the terminate hooks, the object added with false goes first, then those added with true,
  // newest first.
  const std::vector<std::string> expected{"init RootComponent", "init AppClasses",        "terminate 900",
                                          "terminate 800",      "release service",
                                          "release late singleton", "release singleton"};
  std::exit(log() == expected && QEL::RuntimeRegistry::existing() == nullptr ? 0 : 1);
}

void runFailingStart() {
  failFramework = true;
  Gearbay::ApplicationModule module;
  const bool started = module.initialize();
  // The 800 hook is absent from the log: the first failure ends the start.
  std::exit(!started && log() == std::vector<std::string>{"init RootComponent"} ? 0 : 1);
}

struct ExitReporter : QEL::Object {
  // std::_Exit leaves at once, which is needed as std::exit is already running; without this
  // release the code would be 0, not 7.
  ~ExitReporter() override { std::_Exit(7); }
};

void leaveWithoutModuleStop() {
  QEL::RuntimeRegistry::instance().addObject((new ExitReporter)->asUnknown(), true);
  std::exit(0);
}

// The module stop tears the process registry down, so each run happens in a child process.
TEST(ApplicationModuleDeathTest, StartAndStopRunTheWholeSequence) {
  EXPECT_EXIT(runWholeSequence(), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationModuleDeathTest, FailingHookFailsStartUp) {
  EXPECT_EXIT(runFailingStart(), ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationModuleDeathTest, ProcessExitReleasesWhatTheModuleStopNeverReached) {
  EXPECT_EXIT(leaveWithoutModuleStop(), ::testing::ExitedWithCode(7), "");
}

}  // namespace
