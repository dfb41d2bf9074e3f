/*
 * Keeps the list of amplifiers, opens one at a time and mirrors scan, connection and warning state
 * into tagged parameters. Devices come in through itemAdded() and go through onServerUnavailable()
 * or removeItem(). User actions arrive in paramChanged() and invokeMethod() and start the
 * registered scanners, which report back through scanStarted(), scanStopped() and scanFinished().
 * Auto-connect and the end of the disconnect warning are posted as messages and handled later in
 * notify(). deviceOpen, set and cleared as items open and close, keeps auto-connect from opening a
 * second device.
 */
#include "ampmanager/corvelcontrolpanelmanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ampmanager/ampmanagersettings.h"
#include "ampmanager/corvelcontrolpanelitem.h"
#include "ampmanager/demoserverfilter.h"
#include "ampmanager/firmwareinformation.h"
#include "app/identifiers/applicationidentifiers.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/messaging/message.h"
#include "network/networkitemcollection.h"
#include "qel/graphics.h"

namespace Gearbay {

::QEL::MetaClass CorvelControlPanelManager::metaClass(
    &ControlPanelManager::metaClass, []() -> ::QEL::Object* { return CorvelControlPanelManager::createInstance(); },
    "CorvelControlPanelManager", nullptr);
QEL_REGISTER_CLASS(CorvelControlPanelManager);

namespace {

constexpr const char* kStartScanning = "startScanning";
constexpr const char* kAppResumed = "appResumed";

// Demo devices can be listed and opened by hand, but they do not count as a found amplifier and
// auto-connect passes over them.
bool isDemoServer(const NetworkItem& item) {
  return (item.getDescription().getFlags() & ServerDescription::kDemoDevice) != 0;
}

void makeReadOnly(QEL::IParameter* parameter) {
  if (parameter != nullptr) {
    parameter->setState(QEL::IParameter::readOnly, true);
  }
}

}  // namespace

CorvelControlPanelManager* CorvelControlPanelManager::createInstance() {
  return new CorvelControlPanelManager(ZUGetNetworkManager());
}

CorvelControlPanelManager::CorvelControlPanelManager(Deziv::NetworkManagerInterface* network,
                                                     IEditorWindows* editorWindows, IManagerDesktop* managerDesktop)
    : ControlPanelManager(QEL::String(kName), network, editorWindows),
      demoFilter(new DemoServerFilter),
      desktop(managerDesktop != nullptr ? managerDesktop : &guiManagerDesktop()),
      guiSink(QEL::AppIds::GUI, asObserver()) {
  // The read-only parameters report state to the window; the other four take input, which
  // paramChanged() handles.
  QEL::ParamContainer& params = getParameters();
  // A count of running scans rather than a flag, so that several scanners can overlap.
  makeReadOnly(params.addInteger(0, 100, "scanActive", kScanActiveTag));
  params.addParam("rescan", kRescanTag);
  params.addParam("enableDemoDevice", kEnableDemoDeviceTag);
  makeReadOnly(params.addParam("noItemFound", kNoItemFoundTag));
  makeReadOnly(params.addParam("permissionDenied", kPermissionDeniedTag));
  params.addInteger(0, 2, "showPermissionRequestScreen", kShowPermissionRequestScreenTag);
  params.addInteger(0, 1, "openApplicationSettings", kOpenApplicationSettingsTag);
  makeReadOnly(params.addParam("searchIndicator", kSearchIndicatorTag));
  makeReadOnly(params.addParam("demoActive", kDemoActiveTag));
  makeReadOnly(params.addParam("ampDisconnected", kAmpDisconnectedTag));
  makeReadOnly(params.addParam("itemFound", kItemFoundTag));
  // Opening an amplifier closes the editor of the one opened before.
  setMaxOpenEditors(1);
  getItems().setFilter(static_cast<IItemFilter*>(demoFilter));
}

CorvelControlPanelManager::~CorvelControlPanelManager() {
  // countDemoClick() may already have released the filter and set it to null.
  if (demoFilter != nullptr) {
    demoFilter->release();
  }
}

// Answers 0 for an unknown tag or a value that is not a number. A floating value loses its
// fraction, so 2.7 reads as 2.
int64_t CorvelControlPanelManager::getValue(int tag) const {
  QEL::IParameter* parameter = getParameters().findParameterByTag(tag);
  if (parameter == nullptr) {
    return 0;
  }
  const QEL::Variant value = parameter->getValue();
  if (value.valueType() == QEL::VariantRecord::kFloat) {
    return static_cast<int64_t>(std::trunc(value.floatValue));
  }
  return value.valueType() == QEL::VariantRecord::kInt ? value.intValue : 0;
}

void CorvelControlPanelManager::setValue(int tag, int64_t value) {
  if (QEL::IParameter* parameter = getParameters().findParameterByTag(tag)) {
    QEL::Variant stored;
    parameter->setValue(stored.setInt(value), false);
  }
}

ControlPanelItem* CorvelControlPanelManager::createItem(ServerDescription* description, bool isIncompatible) {
  return new CorvelControlPanelItem(description, isIncompatible);
}

// Null means the device is not listed. The returned item is not in the list yet, which is why
// auto-connect is posted instead of run here.
NetworkItem* CorvelControlPanelManager::itemAdded(ServerDescription* description) {
  if (!canCreateItem(description)) {
    return nullptr;
  }
  // A device whose class has no icon is listed all the same, with the
  // list's default image: a missing icon never hides an amplifier.
  QEL::IImage* icon = getServerIcon(description->asServerDescription());
  ControlPanelItem* item = createItem(description, false);
  if (item != nullptr && icon != nullptr) {
    item->setIcon(icon);
  }
  // Gives up the reference from getServerIcon(), also when no item was made to use the icon.
  if (icon != nullptr) {
    icon->release();
  }
  if (item == nullptr || isDemoServer(*item)) {
    return item;
  }
  setValue(kSearchIndicatorTag, 0);
  setValue(kNoItemFoundTag, 0);
  setValue(kItemFoundTag, 1);
  // Several devices arriving together may each post a message; once one of them is open,
  // connectToPreviousDevice() returns early for the rest.
  if (!deviceOpen && AmpManagerSettings::getAutoConnect() != AmpManagerSettings::kAutoConnectOff) {
    setValue(kAmpDisconnectedTag, 0);
    // After the item is in the list.
    QEL::post(asObserver(), 1, kConnectToPreviousDevice);
  }
  return item;
}

void CorvelControlPanelManager::connectToPreviousDevice() {
  // Another post, or the user, may have opened a device since this was
  // posted; and auto-connect may have been switched off meanwhile.
  const int64_t mode = AmpManagerSettings::getAutoConnect();
  if (deviceOpen || mode == AmpManagerSettings::kAutoConnectOff) {
    return;
  }
  const QEL::String last = AmpManagerSettings::getLastUsedDeviceId();
  NetworkItemCollection& list = getItems();
  for (int i = 0; i < list.countItems(); ++i) {
    NetworkItem* item = list.getItem(i);
    if (item == nullptr || isDemoServer(*item)) {
      continue;
    }
    // With kAutoConnectFirst (2) the first item that is no demo device is taken. With any other
    // mode that is on, say 1, only the item with the stored id is. An empty stored id matches
    // nothing, so a device without an id is not mistaken for the last one.
    const bool chosen = mode == AmpManagerSettings::kAutoConnectFirst ||
                        (!last.isEmpty() && item->getDescription().getPersistentId() == last);
    if (chosen) {
      // One item is tried per message; the loop does not go on to another.
      item->open();
      return;
    }
  }
}

void CorvelControlPanelManager::onServerUnavailable(int32_t serverId) {
  if (NetworkItem* item = getItems().findById(serverId)) {
    // The list holds plain NetworkItem pointers, so the class is checked before the cast.
    auto* panel = item->canCast(ControlPanelItem::metaClass) ? static_cast<ControlPanelItem*>(item) : nullptr;
    // Only a device whose window is on screen brings back the start page and the warning; any
    // other goes quietly.
    if (panel != nullptr && panel->getWindow() != nullptr && getWindows().isShown(panel->getWindow())) {
      onItemClosed(panel);
      desktop->showPage(IManagerDesktop::kStartPage);
      setValue(kAmpDisconnectedTag, 1);
      // The message comes back to notify(), which takes the warning down again. A device that
      // arrives earlier while auto-connect is on clears it in itemAdded().
      QEL::post(asObserver(), kDisconnectWarningMilliseconds, kResetAmpDisconnectedWarning);
    }
    // Closing may already take the item out of the list, so membership is checked again before it
    // is deleted.
    item->close(false);
    // The presentation's removal, which waits for an item that refuses.
    if (getItems().containsItem(item)) {
      deleteItem(item);
    }
  }
  showWhetherItemsAreListed();
}

void CorvelControlPanelManager::removeItem(NetworkItem* item) {
  // The base class removes the item first, so that the count taken next no longer includes it.
  ControlPanelManager::removeItem(item);
  showWhetherItemsAreListed();
}

// Works in one direction: it shows the empty state but never clears it. itemAdded() switches back
// when an amplifier arrives.
void CorvelControlPanelManager::showWhetherItemsAreListed() {
  if (getItems().countItems() == 0) {
    setValue(kNoItemFoundTag, 1);
    setValue(kItemFoundTag, 0);
  }
}

void CorvelControlPanelManager::onItemOpened(ControlPanelItem* item) {
  deviceOpen = true;
  desktop->setConnectionActivity(IManagerDesktop::kConnectionOpen);
  // A scan has no more use once a device is open. Passing false tells every registered scanner to
  // stop, even one that does not report itself running.
  if (getValue(kScanActiveTag) > 0) {
    stopScanners(false);
  }
  if (item != nullptr) {
    // This is the id connectToPreviousDevice() looks for at the next auto-connect.
    AmpManagerSettings::setLastUsedDeviceId(item->getDescription().getPersistentId());
  }
}

void CorvelControlPanelManager::onItemClosed(ControlPanelItem*) {
  deviceOpen = false;
  desktop->setConnectionActivity(IManagerDesktop::kNoConnection);
}

QEL::tresult CorvelControlPanelManager::initialize(QEL::IUnknown* initialContext) {
  const QEL::tresult result = ControlPanelManager::initialize(initialContext);
  if (result == QEL::kResultOk) {
    // GUI messages are let in only once the base class is set up; terminate() shuts them off
    // before the base class is torn down.
    guiSink.enable(true);
  }
  return result;
}

QEL::tresult CorvelControlPanelManager::terminate() {
  guiSink.enable(false);
  return ControlPanelManager::terminate();
}

void CorvelControlPanelManager::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  // The manager's own two posted messages end here. Everything else goes to the base class first,
  // and kAppResumed is acted on after that.
  if (message != nullptr && QEL::isMessageName(*message, kConnectToPreviousDevice)) {
    connectToPreviousDevice();
    return;
  }
  if (message != nullptr && QEL::isMessageName(*message, kResetAmpDisconnectedWarning)) {
    setValue(kAmpDisconnectedTag, 0);
    return;
  }
  ControlPanelManager::notify(subject, message);
  if (message != nullptr && QEL::isMessageName(*message, kAppResumed)) {
    onAppResumed();
  }
}

void CorvelControlPanelManager::onAppResumed() {
  // Back from the system's settings, where the user may have granted the
  // permission to look for devices.
  if (getValue(kOpenApplicationSettingsTag) != 1) {
    return;
  }
  // Cleared so that the next resume does not start another scan.
  setValue(kOpenApplicationSettingsTag, 0);
  setValue(kPermissionDeniedTag, 0);
  setValue(kShowPermissionRequestScreenTag, 0);
  startScanning();
}

void CorvelControlPanelManager::startScanning() {
  // A scan already running makes this a no-op, so repeated requests do not start the scanners
  // twice.
  if (getValue(kScanActiveTag) > 0) {
    return;
  }
  // Listening comes before the scanners start, so that devices they turn up are heard.
  if (!isListening()) {
    startListening();
  }
  setValue(kShowPermissionRequestScreenTag, 0);
  AmpManagerSettings::setShowPermissionRequestScreen(0);
  startScanners();
}

bool CorvelControlPanelManager::paramChanged(QEL::IParameter* parameter) {
  if (parameter == nullptr) {
    return false;
  }
  switch (parameter->getTag()) {
    case kRescanTag:
      // A rescan by hand switches auto-connect off in the stored settings, so the devices it finds
      // wait for the user to choose.
      AmpManagerSettings::setAutoConnect(AmpManagerSettings::kAutoConnectOff);
      startScanning();
      return true;
    case kEnableDemoDeviceTag:
      countDemoClick();
      return true;
    case kShowPermissionRequestScreenTag:
      // Setting the value to 0 dismisses the permission screen and starts the scan; other values
      // just leave the screen showing.
      if (getValue(kShowPermissionRequestScreenTag) == 0) {
        startScanning();
      }
      return true;
    case kOpenApplicationSettingsTag:
      // The value is left set, since onAppResumed() reads it to know that the user comes back from
      // the system's settings.
      if (getValue(kOpenApplicationSettingsTag) != 0) {
        desktop->openApplicationSettings();
      }
      return true;
    default:
      return ControlPanelManager::paramChanged(parameter);
  }
}

// Each click lowers demoClicksLeft, and the one that brings it to 0 unlocks the demo devices. With
// 3 left, two clicks return early and the third goes on. After that the count stays at 0 and the
// first test turns away further clicks.
void CorvelControlPanelManager::countDemoClick() {
  if (demoClicksLeft <= 0) {
    return;
  }
  if (--demoClicksLeft > 0) {
    return;
  }
  // The list lets go of the filter before the manager's reference is released, so it is never left
  // pointing at a filter that is gone.
  getItems().setFilter(nullptr);
  if (demoFilter != nullptr) {
    demoFilter->release();
    demoFilter = nullptr;
  }
  onFilterChanged();
  setValue(kNoItemFoundTag, 0);
  setValue(kPermissionDeniedTag, 0);
  setValue(kSearchIndicatorTag, 0);
  setValue(kDemoActiveTag, 1);
}

bool CorvelControlPanelManager::invokeMethod(QEL::Variant& result, QEL::IMessage& call) {
  // Scripts reach the same scan as the rescan parameter, but the auto-connect setting stays as it
  // is.
  if (std::strcmp(call.getID(), kStartScanning) == 0) {
    startScanning();
    return true;
  }
  return ControlPanelManager::invokeMethod(result, call);
}

// The firmware properties come from the first listed amplifier whose description offers
// IFirmwareInformation; items without it are skipped. If none has it, the name goes to the base
// class.
bool CorvelControlPanelManager::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  const bool version = name == "firmwareVersion";
  if (version || name == "firmwareVersionAvailable") {
    NetworkItemCollection& list = getItems();
    for (int i = 0; i < list.countItems(); ++i) {
      NetworkItem* item = list.getItem(i);
      if (item == nullptr || !item->canCast(CorvelControlPanelItem::metaClass)) {
        continue;
      }
      IFirmwareInformation* information = nullptr;
      if (item->getDescription().queryInterface(IFirmwareInformation::iid, reinterpret_cast<void**>(&information)) !=
              QEL::kResultOk ||
          information == nullptr) {
        continue;
      }
      FirmwareInformationRecord record;
      information->getFirmwareInformation(record);
      information->release();
      // Refers to the local record, which outlives the interface released above.
      const QEL::String& installed = record.texts[FirmwareInformationRecord::kInstalledVersion];
      if (version) {
        value.setString(installed);
      } else {
        // An empty version text answers false for this amplifier; later items are not asked.
        value.setBool(!installed.isEmpty());
      }
      return true;
    }
  }
  return ControlPanelManager::getProperty(value, name);
}

// Scanners are kept as plain pointers with no reference taken, so a scanner must be removed before
// it is destroyed. Adding one twice stores it twice, and removeScanner() takes out one entry per
// call. Null is ignored and still answers kOk.
int32_t CorvelControlPanelManager::addScanner(IAmpScanner* scanner) {
  if (scanner != nullptr) {
    scanners.push_back(scanner);
  }
  return kOk;
}

int32_t CorvelControlPanelManager::removeScanner(IAmpScanner* scanner) {
  auto found = std::find(scanners.begin(), scanners.end(), scanner);
  if (found == scanners.end()) {
    return kNotFound;
  }
  scanners.erase(found);
  return kOk;
}

int32_t CorvelControlPanelManager::scanStarted() {
  // Two scanners that both start bring the count to 2, and each must report its end once to bring
  // it back to 0.
  setValue(kScanActiveTag, getValue(kScanActiveTag) + 1);
  // With items already listed, a new scan shows no search indicator.
  if (getItems().countItems() == 0) {
    setValue(kNoItemFoundTag, 0);
    setValue(kSearchIndicatorTag, 1);
  }
  return kOk;
}

int32_t CorvelControlPanelManager::scanStopped() {
  // The count and the display are brought up to date before other scanners are stopped, so a
  // scanner that reports back from inside stop() finds the lowered count.
  setValue(kScanActiveTag, getValue(kScanActiveTag) - 1);
  setValue(kSearchIndicatorTag, 0);
  if (getItems().countItems() == 0) {
    setValue(kNoItemFoundTag, 1);
  }
  stopScanners(true);
  return kOk;
}

int32_t CorvelControlPanelManager::scanFinished(int32_t code) {
  // Lowered whatever the code, since a count left above 0 would make startScanning() refuse every
  // later scan.
  setValue(kScanActiveTag, getValue(kScanActiveTag) - 1);
  if (code == kOk) {
    setValue(kPermissionDeniedTag, 0);
    return kOk;
  }
  if (code == kPermissionDenied) {
    setValue(kPermissionDeniedTag, 1);
    return kOk;
  }
  return kUnknownCode;
}

void CorvelControlPanelManager::stopScanners(bool onlyRunning) {
  // Works on a copy because stop() may lead back to addScanner() or removeScanner(), and changing
  // the vector during the loop would invalidate its iterators. The search in the live list skips a
  // scanner removed meanwhile, whose pointer may no longer be valid.
  const std::vector<IAmpScanner*> told = scanners;
  for (IAmpScanner* scanner : told) {
    if (std::find(scanners.begin(), scanners.end(), scanner) == scanners.end()) {
      continue;
    }
    if (!onlyRunning || scanner->isRunning()) {
      scanner->stop();
    }
  }
}

void CorvelControlPanelManager::startScanners() {
  // Copied and checked as in stopScanners(); a scanner added during the loop is not started by it.
  const std::vector<IAmpScanner*> told = scanners;
  for (IAmpScanner* scanner : told) {
    if (std::find(scanners.begin(), scanners.end(), scanner) != scanners.end()) {
      scanner->start();
    }
  }
}

}  // namespace Gearbay
