// CascadingHandler: finds out, for every cascadable control panel, which
// master its device is chained behind. It asks the device's server with
// "QuerySlave", reads the answer "UpdateSlave", records the master in the
// item and links the slave's editor to the master's. A device that names a
// master not listed yet waits in the pending list and is asked again when
// the next device comes or goes. The child "Cascading" of its manager.
#pragma once

#include <cstdint>
#include <vector>

#include "app/components/component.h"
#include "deziv/interfaces.h"
#include "deziv/networkmanager.h"
#include "controlpanels/controlpanelmanager.h"

namespace Gearbay {

class ControlPanelItem;

class ControlPanelManager::CascadingHandler : public QEL::Component, public Deziv::NetworkMessageReceiverInterface {
  QEL_DECLARE_CLASS(CascadingHandler)
 public:
  static constexpr const char* kName = "Cascading";
  static constexpr const char* kAcquireSlave = "acquireSlave";

  CascadingHandler(ControlPanelManager& manager, Deziv::NetworkManagerInterface* network);

  // Follows the manager's items from now on.
  void startObserving();
  // Forgets the devices and lets the network library's receiver go.
  void stopObserving();

  // Sends "QuerySlave" to the item's server when the item is cascadable.
  void querySlave(ControlPanelItem* item);
  // post: links the editors later, from a posted message; else now.
  void acquireSlave(ControlPanelItem* item, bool post);

  // "itemAdded" and "itemRemoved" of the manager, the posted "acquireSlave".
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

  // Deziv::NetworkMessageReceiverInterface: "UpdateSlave" of a device.
  int32_t receive(const Deziv::NetworkRecordHeader* record) override;

  const std::vector<ControlPanelItem*>& getDevices() const { return devices; }
  const std::vector<ControlPanelItem*>& getPending() const { return pending; }
  int32_t getReceiverId() const { return receiverId; }

 protected:
  ~CascadingHandler() override;

 private:
  void deviceAdded(ControlPanelItem* item);
  void deviceRemoved(ControlPanelItem* item);
  void askPendingAgain();
  void unregisterReceiver();

  ControlPanelManager& manager;  // the owner; not retained
  Deziv::NetworkManagerInterface* network;
  int32_t receiverId = 0;
  bool observing = false;
  std::vector<ControlPanelItem*> devices;  // not retained
  std::vector<ControlPanelItem*> pending;  // not retained; each once
};

}  // namespace Gearbay
