/*
 * Takes the program from start to exit through a table of platform calls. initializeModules starts
 * the libraries, the GUI and the application; for a single-instance application it also takes a
 * lock under the application's short id. If another process holds it, the arguments are handed
 * over and this start ends. Otherwise initialize runs the registered initializers and then opens
 * the command line. Arguments from later starts come in through ArgumentsReceiver and take the
 * same openCommandLine path. terminate ends the registry first, then unloads the plug-ins, then
 * lets go of the lock and the libraries.
 */
#include "module/applicationmodule.h"

#include <cstring>

#include "app/application/application.h"
#include "app/application/applicationtexts.h"
#include "app/application/dialogsupport.h"
#include "app/components/alertbox.h"
#include "app/components/rootcomponent.h"
#include "application/gbxapplication.h"
#include "devicelist/gbxdevicelist.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/text/string.h"
#include "qel/gui.h"
#include "qel/menus.h"
#include "qel/observer.h"
#include "qel/plugins.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "qel/text.h"
#include "qel/theme.h"
#include "qel/windowpresenter.h"

namespace Gearbay {

namespace {

// On a desktop the windows are shown; without one, or for a scripted run,
// the headless presenter answers.
bool guiAvailable() {
  QELChooseWindowPresenter();
  return QELGetGUI() != nullptr && QELGetPresenter() != nullptr;
}

QEL::tresult startOwnExecutable(const QEL::LaunchRecord& launch) {
  QEL::IExecutableLoader* loader = QELGetExecutableLoader();
  return loader != nullptr ? loader->startSelf(launch) : QEL::kResultFailed;
}

QEL::Application* makeGearbay() { return new GBXApplication; }

// A value that is not a string, or holds a null one, becomes an empty text, so the arguments after
// it keep their positions.
std::string utf8Of(const QEL::VariantRecord& value) {
  if (value.valueType() != QEL::VariantRecord::kString || value.string == nullptr) {
    return {};
  }
  return QEL::MutableCString::fromString(QEL::String(value.string), QEL::kEncodingUtf8).str();
}

}  // namespace

// Receives, on the main thread, the command lines that later starts hand over.
class ApplicationModule::ArgumentsReceiver final : public QEL::IObserver {
 public:
  explicit ArgumentsReceiver(ApplicationModule& owner) : module(owner) {}
  // The signal handler may still know this observer, so it is told to forget it before the memory
  // goes.
  ~ArgumentsReceiver() { QELGetSignalHandler()->forgetObserver(this); }

  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    if (obj != nullptr) {
      *obj = nullptr;
    }
    return QEL::kNoInterface;
  }
  // The counts are constant because references do not decide the lifetime: the module owns the
  // receiver and deletes it in its destructor.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  void notify(QEL::ISubject*, QEL::IMessage* message) override {
    if (message == nullptr || std::strcmp(message->getID(), QEL::kInstanceArgumentsMessage) != 0) {
      return;
    }
    std::vector<std::string> arguments;
    // Argument 0 of the message is left out: a message with three arguments gives a list of two.
    // With one or none the list is empty, and the window is still brought forward.
    for (int i = 1; i < message->getArgCount(); ++i) {
      arguments.push_back(utf8Of(message->getArg(i)));
    }
    module.openHandedArguments(arguments);
  }

 private:
  ApplicationModule& module;
};

ModulePlatform ModulePlatform::standard() {
  ModulePlatform platform;
  platform.startGui = &guiAvailable;
  platform.createSemaphore = &QELCreateIPCSemaphore;
  platform.handOver = &QELSendArgumentsToInstance;
  platform.startSelf = &startOwnExecutable;
  platform.createApplication = &makeGearbay;
  return platform;
}

ApplicationModule::ApplicationModule(const ModulePlatform& platform)
    : platform_(platform), libraries_(platform.callModuleMain) {}

ApplicationModule::~ApplicationModule() {
  // The semaphore holds a plain pointer to the receiver, so it is let go before the receiver is
  // deleted.
  closeSemaphore();
  delete receiver_;
}

QEL::tresult ApplicationModule::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return QEL::kResultFailed;
  }
  if (interfaceId == QEL::kIUnknownUID || interfaceId == IApplicationModule::iid) {
    *obj = static_cast<IApplicationModule*>(this);
    return QEL::kResultOk;
  }
  *obj = nullptr;
  return QEL::kNoInterface;
}

ApplicationModule::Start ApplicationModule::initializeModules(int argc, const char* const* argv) {
  libraries_.start();
  arguments_.clear();
  // A null argv gives an empty list. A null entry becomes an empty text, since a std::string
  // cannot be made from a null pointer.
  for (int i = 0; i < argc && argv != nullptr; ++i) {
    arguments_.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  if (!platform_.startGui()) {
    return Start::kGuiRefused;
  }
  QEL::Application* application = platform_.createApplication();
  GBXDeviceList::instance();
  if (application == nullptr) {
    return Start::kRun;
  }
  // This is asked before the commands are loaded, so a start that only hands over its arguments
  // stops here. terminated_ is set so that a later terminateApplication does not tear the registry
  // down again.
  if (application->isSingleInstance() && isOtherInstanceRunning(*application)) {
    QEL::RuntimeRegistry::teardown();
    terminated_ = true;
    exitModules();
    return Start::kOtherInstance;
  }
  application->loadCommands();
  return Start::kRun;
}

bool ApplicationModule::isOtherInstanceRunning(QEL::Application& application) {
  closeSemaphore();
  semaphore_ = platform_.createSemaphore();
  if (semaphore_ == nullptr) {
    return false;
  }
  const QEL::MutableCString& name = application.getShortId();
  // Three answers are told apart: kResultOk means this process now holds the name, kResultFalse
  // that another one does, and anything else that no lock could be made. Only kResultFalse leads
  // to true.
  const QEL::tresult locked = semaphore_->create(name.str() != nullptr ? name.str() : "");
  if (locked == QEL::kResultOk) {
    // The receiver is made once and used again if the check is repeated, so the destructor has
    // just one to delete.
    receiver_ = receiver_ != nullptr ? receiver_ : new ArgumentsReceiver(*this);
    semaphore_->receiveArguments(receiver_);
    return false;
  }
  // The lock could not be made at all: run rather than refuse to start.
  if (locked != QEL::kResultFalse) {
    closeSemaphore();
    return false;
  }
  closeSemaphore();
  // The alert below is shown in the user's language.
  application.loadCommands();
  std::vector<const char*> texts;
  for (const std::string& argument : arguments_) {
    texts.push_back(argument.c_str());
  }
  // The pointers in texts borrow from arguments_, which must stay unchanged until this call
  // returns. The alert is shown only when the hand-over fails; either way the answer is true and
  // this start ends.
  if (!platform_.handOver(name.str() != nullptr ? name.str() : "", texts.data(), static_cast<int>(texts.size()),
                          kHandOverMode)) {
    QEL::showAlertMessage(QEL::expandTextVariables(QEL::ApplicationTexts::alreadyRunning.getText()));
  }
  return true;
}

bool ApplicationModule::initialize() {
  // The command line is opened only after the initializers have succeeded; if they fail, nothing
  // is opened.
  if (!QEL::RuntimeRegistry::instance().runInitializers()) {
    return false;
  }
  openCommandLine(arguments_);
  return true;
}

void ApplicationModule::openCommandLine(const std::vector<std::string>& arguments) {
  QEL::Application* application = QEL::Application::getApplication();
  if (application == nullptr) {
    return;
  }
  std::vector<const char*> texts;
  for (const std::string& argument : arguments) {
    texts.push_back(argument.c_str());
  }
  application->openCommandLine(static_cast<int>(texts.size()), texts.data());
}

void ApplicationModule::openHandedArguments(const std::vector<std::string>& arguments) {
  openCommandLine(arguments);
  // The user started the program again to reach it: its window comes to the front.
  QEL::IWindowManager* windows = QELGetWindowManager();
  QEL::IView* window = windows != nullptr ? windows->getWindow(0) : nullptr;
  if (window != nullptr && QELGetPresenter() != nullptr) {
    QEL::PresenterRequest request;
    request.kind = QEL::PresenterRequest::kPresentWindow;
    request.name = window->getName();
    request.view = window;
    QELGetPresenter()->perform(request);
  }
}

QEL::IApplication* ApplicationModule::getApplication() {
  QEL::Application* application = QEL::Application::getApplication();
  return application != nullptr ? application->asApplication() : nullptr;
}

void ApplicationModule::terminateApplication() {
  // The registry is asked for with existing, which may answer null, so a program that has none
  // skips this step.
  if (QEL::RuntimeRegistry* registry = QEL::RuntimeRegistry::existing()) {
    registry->terminate();
  }
  if (!terminated_) {
    terminated_ = true;
    QEL::RuntimeRegistry::teardown();
  }
  // Plug-ins go last, so that objects torn down above can still run code that lives in them.
  if (QEL::IPlugInManager* plugIns = QELGetPlugInManager()) {
    plugIns->unloadModules();
  }
}

bool ApplicationModule::restart() {
  // The lock is given up before the new process starts; otherwise that process could find the name
  // taken and hand its arguments over to this one.
  closeSemaphore();
  const QEL::String argument(kRestartArgument);
  // The array borrows the string object from argument, which therefore has to live until startSelf
  // returns.
  QEL::IStringObject* const texts[] = {argument.object()};
  QEL::LaunchRecord launch;
  launch.count = 1;
  launch.arguments = texts;
  return platform_.startSelf(launch) == QEL::kResultOk;
}

bool ApplicationModule::exitModules() {
  closeSemaphore();
  arguments_.clear();
  libraries_.stop();
  return true;
}

bool ApplicationModule::terminate() {
  terminateApplication();
  return exitModules();
}

void ApplicationModule::closeSemaphore() {
  if (semaphore_ != nullptr) {
    // Clearing the pointer makes a second call do nothing, which restart, exitModules and the
    // destructor rely on.
    semaphore_->close();
    semaphore_->release();
    semaphore_ = nullptr;
  }
}

}  // namespace Gearbay
