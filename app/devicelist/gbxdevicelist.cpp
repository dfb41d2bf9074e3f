#include "devicelist/gbxdevicelist.h"

#include "app/components/rootcomponent.h"
#include "deziv/networkmanager.h"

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

GBXDeviceList::GBXDeviceList() : CorvelControlPanelManager(ZUGetNetworkManager()) {}

GBXDeviceList::~GBXDeviceList() {
  // The listener is stopped by the application's shut-down, not here.
  if (thePage == this) {
    thePage = nullptr;
  }
}

}  // namespace Gearbay
