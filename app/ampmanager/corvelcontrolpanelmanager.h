// CorvelControlPanelManager: the control panels of the maker's amplifiers as
// the application window shows them. It keeps the parameters the window's
// skin binds to (a device found, searching, permission, demo, the warning
// that an open amplifier went away), hides demo servers until the demo is
// unlocked with seven clicks, reopens the device used last when it is listed
// again ("AmpManager" settings) and hosts the scanners that look for
// amplifiers beside the network library.
#pragma once

#include <cstdint>
#include <vector>

#include "ampmanager/managerdesktop.h"
#include "ampmanager/scanner.h"
#include "controlpanels/controlpanelmanager.h"
#include "foundation/messaging/signalsink.h"

namespace Gearbay {

class CorvelControlPanelItem;
class DemoServerFilter;

class CorvelControlPanelManager : public ControlPanelManager, public IScannerHost {
  QEL_DECLARE_CLASS(CorvelControlPanelManager)
 public:
  static constexpr const char* kName = "CorvelControlPanelManager";

  // Parameter tags.
  static constexpr int kScanActiveTag = 200;
  static constexpr int kRescanTag = 201;
  static constexpr int kEnableDemoDeviceTag = 202;
  static constexpr int kNoItemFoundTag = 203;
  static constexpr int kPermissionDeniedTag = 204;
  static constexpr int kShowPermissionRequestScreenTag = 205;
  static constexpr int kOpenApplicationSettingsTag = 206;
  static constexpr int kSearchIndicatorTag = 207;
  static constexpr int kDemoActiveTag = 208;
  static constexpr int kAmpDisconnectedTag = 209;
  static constexpr int kItemFoundTag = 210;

  // How many changes of "enableDemoDevice" unlock the demo servers.
  static constexpr int kDemoClicks = 7;
  // How long the warning that an open amplifier went away stays.
  static constexpr int32_t kDisconnectWarningMilliseconds = 3000;
  // Messages posted to itself.
  static constexpr const char* kConnectToPreviousDevice = "connectToPreviousDevice";
  static constexpr const char* kResetAmpDisconnectedWarning = "resetAmpDisconnectedWarning";

  // A manager on the process's network library.
  static CorvelControlPanelManager* createInstance();

  // windows, desktop: null for the GUI's.
  explicit CorvelControlPanelManager(Deziv::NetworkManagerInterface* network, IEditorWindows* editorWindows = nullptr,
                                     IManagerDesktop* desktop = nullptr);

  // ControlPanelManager
  // A listed server gets an item even without an icon, and no revision test:
  // the amplifier's own editor judges its firmware.
  NetworkItem* itemAdded(ServerDescription* description) override;
  ControlPanelItem* createItem(ServerDescription* description, bool isIncompatible) override;
  void onServerUnavailable(int32_t serverId) override;
  // Every removal, also one that had to wait for the item: the list may now be empty.
  void removeItem(NetworkItem* item) override;
  void onItemOpened(ControlPanelItem* item) override;
  void onItemClosed(ControlPanelItem* item) override;

  // Component
  QEL::tresult initialize(QEL::IUnknown* initialContext) override;
  QEL::tresult terminate() override;
  bool paramChanged(QEL::IParameter* parameter) override;
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;
  // "startScanning".
  bool invokeMethod(QEL::Variant& result, QEL::IMessage& call) override;
  // "firmwareVersion", "firmwareVersionAvailable", then the base's.
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;

  // Starts listening and every scanner unless a scan runs already.
  void startScanning();

  // IScannerHost
  int32_t addScanner(IAmpScanner* scanner) override;
  int32_t removeScanner(IAmpScanner* scanner) override;
  int32_t scanStarted() override;
  int32_t scanStopped() override;
  int32_t scanFinished(int32_t code) override;

  IScannerHost* asScannerHost() { return this; }
  bool isDeviceOpen() const { return deviceOpen; }
  int getDemoClicksLeft() const { return demoClicksLeft; }
  // The value of the parameter of the tag; 0 when there is none.
  int64_t getValue(int tag) const;

 protected:
  ~CorvelControlPanelManager() override;

 private:
  void setValue(int tag, int64_t value);
  void connectToPreviousDevice();
  void countDemoClick();
  // "noItemFound" and "itemFound" once no item is left.
  void showWhetherItemsAreListed();
  // Over a copy: a scanner may leave the list while it is told.
  void stopScanners(bool onlyRunning);
  void startScanners();
  void onAppResumed();

  DemoServerFilter* demoFilter;  // null once the demo is unlocked
  int demoClicksLeft = kDemoClicks;
  std::vector<IAmpScanner*> scanners;  // not owned
  bool deviceOpen = false;
  IManagerDesktop* desktop;
  QEL::SignalSink guiSink;
};

}  // namespace Gearbay
