/*
 * Runs the program's start-up and shut-down as one fixed sequence around the framework's own
 * steps. The base class, the theme and the terms can each stop start-up, and they come before the
 * plug-ins, the network and the bus devices, so a refusal leaves those unstarted. After them the
 * page listens, the families load and the updater gets its worker. Shut-down ends the worker, then
 * the polling, the hub and the page's listening, and calls the base class near its end. These
 * services are shared instances reached through static accessors; the object itself holds the
 * window.
 */
#include "application/gbxapplication.h"

#include "app/application/applicationtexts.h"
#include "app/application/eulacomponent.h"
#include "app/components/alertbox.h"
#include "app/components/rootcomponent.h"
#include "app/parameters/paramcontainer.h"
#include "application/busdevicepolling.h"
#include "application/gearbaysettings.h"
#include "devicelist/gbxdevicelist.h"
#include "devices/simplebusdevicehub.h"
#include "deziv/networkmanager.h"
#include "foundation/urls/url.h"
#include "qel/desktop.h"
#include "qel/dialogs.h"
#include "qel/menus.h"
#include "qel/services.h"
#include "qel/threadpool.h"
#include "updater/simplefirmwareupdater.h"

namespace Gearbay {

QEL_DEFINE_CLASS(GBXApplication, QEL::Application, nullptr);

namespace {

// Values the network library and the pool are started with.
constexpr int32_t kNetworkConfiguration = 2;
constexpr int32_t kWindowsActive = 1;

void showError(const QEL::String& text) {
  QEL::IAlertBox* box = QEL::createAlertBox();
  if (box == nullptr) {
    return;
  }
  box->setMessage(text.object(), QEL::AlertKind::kError);
  box->run();
  box->release();
}

bool acceptTerms() {
  auto* terms = new QEL::EULAComponent;
  const bool accepted = terms->runAgreement(nullptr);
  terms->release();
  return accepted;
}

void startBusDevices() {
  SimpleBusDeviceHub* hub = SimpleBusDeviceHub::instance();
  // The delay and the HID support are set before the families load, so that loading already works
  // with them.
  hub->familyManager().setUpdateDelay(0);
  hub->enableHidSupport(true);
  hub->familyManager().loadFamilies(hub, nullptr);
  // With no family there is nothing to poll, so the idle task is left out and the program is not
  // woken for it.
  if (hub->familyManager().countFamilies() > 0) {
    BusDevicePolling::instance().start(*hub);
  }
}

void startUpdaterPool() {
  SimpleFirmwareUpdater* updater = SimpleFirmwareUpdater::instance();
  QEL::ThreadPoolDescription description;
  // Minimum and maximum are both one, so updates given to this pool run one after another on a
  // single thread.
  description.minThreads = 1;
  description.maxThreads = 1;
  description.name = nullptr;
  description.priority = -1;
  updater->setThreadPool(QELCreateThreadPool(&description));
}

// The machine the program was built for, as `uname -m` names it.
#if defined(__x86_64__)
#define GEARBAY_MACHINE "x86_64"
#elif defined(__aarch64__)
#define GEARBAY_MACHINE "aarch64"
#elif defined(__i386__)
#define GEARBAY_MACHINE "i686"
#elif defined(__arm__)
#define GEARBAY_MACHINE "armv7l"
#else
#define GEARBAY_MACHINE "unknown"
#endif

}  // namespace

const char* GBXApplication::buildText() {
  // Kept in this one file, so that every text of the program names the same day.
  return "Gearbay 1.1.0.110155 Linux " GEARBAY_MACHINE " (Built on " __DATE__ ")";
}

GBXApplication::GBXApplication()
    : Application(kShortId, QEL::String(kCompany), QEL::String(kTitle), Settings::kPackageId,
                  QEL::String(kVersion)) {
  setWebsite(QEL::String(Settings::kWebsite, QEL::kEncodingUtf8));
  setAboutVersionText(QEL::String(kShortVersion), QEL::String(buildText()));
  getParameters().addMenu(QEL::MutableCString(kApplicationMenu), 0);
  if (QEL::IHelpManager* help = QELGetHelpManager()) {
    help->setHelpLocation(Settings::kSupportPage);
  }
  collectLicenseText(nullptr, nullptr, QEL::String(kLicensePattern));
}

// The window is not copied but starts empty. A copy of its plain pointers would have two objects
// release the same view and binding.
GBXApplication::GBXApplication(const GBXApplication& other) : Application(other) {}

bool GBXApplication::startup() {
  if (!Application::startup()) {
    return false;
  }
  if (!QEL::RootComponent::instance().loadTheme(QEL::Url(), nullptr)) {
    showError(QEL::ApplicationTexts::themeFailed.getText());
    return false;
  }
  // Bound before the terms are shown, because their dialog reads its text through this binding.
  mainWindow.bind(*GBXDeviceList::instance());
  if (!acceptTerms()) {
    // No window is open yet; this call ends the binding made above.
    mainWindow.close();
    return false;
  }
  // Without plug-ins, services or network the application still runs: it
  // just lists nothing.
  scanPlugIns(QEL::Url());
  if (QEL::IServiceManager* services = QELGetServiceManager()) {
    services->startServices(0);
  }
  if (Deziv::NetworkManagerInterface* network = ZUGetNetworkManager()) {
    network->configure(kNetworkConfiguration);
    network->start(0, 0, 1);
  }
  // The page listens before the families load, so devices published during loading find it ready.
  GBXDeviceList::instance()->startListening();
  startBusDevices();
  startUpdaterPool();
  if (QEL::IWindowManager* windows = QELGetWindowManager()) {
    // The application's windows show its menus.
    if (QEL::IMenuBar* menuBar = createMenuBar()) {
      windows->setMenuBar(menuBar);
      menuBar->release();
    }
    windows->setApplicationState(kWindowsActive);
  }
  // The result is not looked at: start-up counts as done even when no window opens.
  mainWindow.open(*this, *GBXDeviceList::instance());
  return true;
}

bool GBXApplication::shutdown() {
  mainWindow.close();
  // The worker may be inside a device's update: it ends before the device does.
  if (SimpleFirmwareUpdater* updater = SimpleFirmwareUpdater::existing()) {
    updater->stopThreadPool();
  }
  // Makes the hub when there is none, so a shut-down without a start-up runs the same steps.
  SimpleBusDeviceHub* hub = SimpleBusDeviceHub::instance();
  // The idle task goes first, so that no idle pass polls families the hub is letting go.
  BusDevicePolling::instance().stop();
  hub->shutDown();
  GBXDeviceList::instance()->stopListening();
  if (QEL::IServiceManager* services = QELGetServiceManager()) {
    services->stopServices();
  }
  // The menus hold the application as their extension: they go before it.
  if (QEL::IWindowManager* windows = QELGetWindowManager()) {
    windows->setMenuBar(nullptr);
  }
  Application::shutdown();
  return true;
}

bool GBXApplication::onHelpCommand(const QEL::CommandMsg& msg) {
  // A check asks whether the command is available, so it answers true and opens nothing.
  if (msg.isCheckOnly()) {
    return true;
  }
  QEL::ISystemShell* shell = QELGetSystemShell();
  return shell != nullptr && shell->openLocation(Settings::kSupportPage, 0);
}

}  // namespace Gearbay
