// The device list page: the content of the application window, a component
// under the root named as its skin's controller. It lists the servers of the
// network library as control panels with their firmware versions and update
// buttons: the application starts its listener after the library and stops
// it before the library is let go.
#pragma once

#include <functional>
#include <string>

#include "ampmanager/corvelcontrolpanelmanager.h"

namespace Gearbay {

class BusDevice;
class SimpleFirmwareUpdater;

class GBXDeviceList : public CorvelControlPanelManager {
  QEL_DECLARE_CLASS(GBXDeviceList)

 public:
  static constexpr const char* kName = CorvelControlPanelManager::kName;
  // Which instruction screen the window shows while no amplifier is listed:
  // 0 the overview of the supported models, 1 the "Halbrin LTX", 2 the
  // "Halbrin Micro Plus".
  static constexpr int kInstructionScreenPageTag = 0x696E7370;  // 'insp'
  static constexpr const char* kInstructionScreenPage = "instructionScreenPage";
  // Finds the bus device of a device identifier.
  using BusDeviceLookup = std::function<BusDevice*(const std::string& deviceId)>;

  // The process-wide page, made on the first call and added to the root
  // component; no reference is added.
  static GBXDeviceList* instance();
  static GBXDeviceList* existing();

  // lookup: null asks the manager of bus devices (made on demand).
  explicit GBXDeviceList(Deziv::NetworkManagerInterface* network = nullptr, BusDeviceLookup lookup = nullptr);

  // A list item with the firmware parameters of its device.
  ControlPanelItem* createItem(ServerDescription* description, bool incompatible) override;
  BusDevice* findBusDevice(const std::string& deviceId) const;

  // Reads every item's versions again when the updater reports that an
  // update was queued or ended. Watching once is enough.
  void watchUpdater(SimpleFirmwareUpdater& updater);
  // "updatesChanged" of the updater, then the base's messages.
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

 protected:
  ~GBXDeviceList() override;

 private:
  BusDeviceLookup busDeviceLookup;
  SimpleFirmwareUpdater* watchedUpdater = nullptr;  // not retained; the signal handler forgets either side
};

}  // namespace Gearbay
