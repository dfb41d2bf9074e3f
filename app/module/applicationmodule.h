// The module object through which the program entry starts and stops the
// framework libraries, the GUI and the application: the application and its
// device list page are made before the loop, one instance runs per user (a
// later start hands its command line over and ends), the init hooks run and
// the first argument is opened, and after the loop everything goes in
// reverse order, with a fresh start of the program when a restart was asked.
#pragma once

#include <string>
#include <vector>

#include "module/frameworklibraries.h"
#include "qel/instance.h"

namespace QEL {
class Application;
class IApplication;
class IIPCSemaphore;
}  // namespace QEL

namespace Gearbay {

// How the framework drives the module.
class IApplicationModule : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x1D79EEA2, 0xA266, 0x47D2, 0xA980, 0xF405983B9EC6);

  // 3: the init hooks, then the first argument is opened; false when a hook failed.
  virtual bool initialize() = 0;
  // 4: terminateApplication, then exitModules.
  virtual bool terminate() = 0;
  // 5: the application, or null when none exists (not retained).
  virtual QEL::IApplication* getApplication() = 0;

 protected:
  ~IApplicationModule() = default;
};

// The platform calls the module makes; tests put their own in place.
struct ModulePlatform {
  // Whether the GUI library can run here; false ends the program at once.
  bool (*startGui)() = nullptr;
  QEL::IIPCSemaphore* (*createSemaphore)() = nullptr;
  // Hands the command line to the running instance; true once it took it.
  bool (*handOver)(const char* name, const char* const* arguments, int count, int mode) = nullptr;
  QEL::tresult (*startSelf)(const QEL::LaunchRecord& launch) = nullptr;
  // Makes the application object (the root takes it as its child).
  QEL::Application* (*createApplication)() = nullptr;
  // The framework libraries' module entries (null: those loaded in the process).
  FrameworkLibraries::ModuleMainCall callModuleMain = nullptr;

  // The real calls and Gearbay's application.
  static ModulePlatform standard();
};

class ApplicationModule final : public IApplicationModule {
 public:
  enum class Start {
    kRun,             // initialize and run the loop
    kOtherInstance,   // another instance runs: end with code 0
    kGuiRefused,      // no GUI: end with a failure code
  };

  static constexpr const char* kRestartArgument = "/restart";
  static constexpr int kHandOverMode = 1;
  static constexpr int kFailureExitCode = 1;

  explicit ApplicationModule(const ModulePlatform& platform = ModulePlatform::standard());
  ~ApplicationModule();
  ApplicationModule(const ApplicationModule&) = delete;
  ApplicationModule& operator=(const ApplicationModule&) = delete;

  // The framework libraries, the command line, the GUI, the application and
  // its page, and the single-instance decision.
  Start initializeModules(int argc, const char* const* argv);
  // The terminate hooks and the end of the runtime registry and the plug-ins.
  void terminateApplication();
  // A new process of the program with the one argument "/restart"; the lock
  // is given up first so that the new process can take it.
  bool restart();
  // The GUI's end, the lock given up, the command line forgotten and the
  // framework libraries stopped in reverse order.
  bool exitModules();

  // IApplicationModule
  bool initialize() override;
  bool terminate() override;
  QEL::IApplication* getApplication() override;

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  const std::vector<std::string>& arguments() const { return arguments_; }
  bool holdsInstanceLock() const { return semaphore_ != nullptr; }

  // What the running instance does with a later start's command line: the
  // first argument after the program name is opened, as at start-up.
  void openHandedArguments(const std::vector<std::string>& arguments);

 private:
  class ArgumentsReceiver;

  bool isOtherInstanceRunning(QEL::Application& application);
  void closeSemaphore();
  void openCommandLine(const std::vector<std::string>& arguments);

  ModulePlatform platform_;
  FrameworkLibraries libraries_;
  std::vector<std::string> arguments_;
  QEL::IIPCSemaphore* semaphore_ = nullptr;
  ArgumentsReceiver* receiver_ = nullptr;
  bool terminated_ = false;
};

}  // namespace Gearbay
