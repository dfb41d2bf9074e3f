#include "devicelist/gbxdevicelist.h"

#include "app/components/rootcomponent.h"
#include "app/parameters/paramcontainer.h"
#include "devicelist/gbxdevicelistitem.h"
#include "devices/hardwaredevicefamilymanager.h"
#include "devices/simplebusdevicehub.h"
#include "deziv/networkmanager.h"
#include "foundation/messaging/message.h"
#include "network/networkitemcollection.h"
#include "updater/simplefirmwareupdater.h"

namespace Gearbay {

QEL_DEFINE_CLASS(GBXDeviceList, CorvelControlPanelManager, nullptr);

namespace {
GBXDeviceList* thePage = nullptr;
}

GBXDeviceList* GBXDeviceList::instance() {
  if (thePage == nullptr) {
    thePage = new GBXDeviceList;
    QEL::RootComponent::instance().addChild(thePage);
  }
  return thePage;
}

GBXDeviceList* GBXDeviceList::existing() { return thePage; }

GBXDeviceList::GBXDeviceList(Deziv::NetworkManagerInterface* network, BusDeviceLookup lookup)
    : CorvelControlPanelManager(network != nullptr ? network : ZUGetNetworkManager()),
      busDeviceLookup(std::move(lookup)) {
  getParameters().addInteger(0, 100, kInstructionScreenPage, kInstructionScreenPageTag);
}

GBXDeviceList::~GBXDeviceList() {
  // The listener is stopped by the application's shut-down, not here.
  forgetSignals();
  if (thePage == this) {
    thePage = nullptr;
  }
}

ControlPanelItem* GBXDeviceList::createItem(ServerDescription* description, bool incompatible) {
  return new GBXDeviceListItem(description, incompatible, this);
}

BusDevice* GBXDeviceList::findBusDevice(const std::string& deviceId) const {
  if (deviceId.empty()) {
    return nullptr;
  }
  if (busDeviceLookup) {
    return busDeviceLookup(deviceId);
  }
  return SimpleBusDeviceHub::instance()->familyManager().findBusDeviceById(deviceId);
}

void GBXDeviceList::watchUpdater(SimpleFirmwareUpdater& updater) {
  if (watchedUpdater == &updater) {
    return;
  }
  watchedUpdater = &updater;
  updater.addObserver(asObserver());
}

void GBXDeviceList::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (message != nullptr && QEL::isMessageName(*message, SimpleFirmwareUpdater::kUpdatesChanged)) {
    NetworkItemCollection& items = getItems();
    for (int i = 0; i < items.countItems(); ++i) {
      if (auto* item = QEL::castObject<GBXDeviceListItem>(items.getItem(i) != nullptr ? items.getItem(i)->asUnknown()
                                                                                       : nullptr)) {
        item->updateFirmwareInfo();
      }
    }
    return;
  }
  CorvelControlPanelManager::notify(subject, message);
}

}  // namespace Gearbay
