/*
 * Keeps the editors of cascaded devices linked to the editors of their masters. It observes the
 * control panel manager: each cascadable device added is listed and asked over the network who its
 * master is. The answer arrives in receive, which finds the master among the listed devices,
 * stores it in the slave and posts the linking of the editors to itself. Devices whose master is
 * not listed wait in pending and are asked again when the list changes. The network receiver is
 * registered with the first device and removed with the last.
 */
#include "controlpanels/cascadinghandler.h"

#include <algorithm>

#include "controlpanels/controlpanelitem.h"
#include "controlpanels/slavemessages.h"
#include "foundation/messaging/message.h"

namespace Gearbay {

using CascadingHandler = ControlPanelManager::CascadingHandler;

QEL_DEFINE_ABSTRACT_CLASS(ControlPanelManager::CascadingHandler, QEL::Component, nullptr);

namespace {

// Answers null for a message without arguments, an argument that is no object, or an object of
// another class; the callers then do nothing.
ControlPanelItem* itemOf(QEL::IMessage& message) {
  if (message.getArgCount() < 1) {
    return nullptr;
  }
  const QEL::VariantRecord& argument = message.getArg(0);
  if (argument.valueType() != QEL::VariantRecord::kObject) {
    return nullptr;
  }
  return QEL::castObject<ControlPanelItem>(argument.object);
}

bool contains(const std::vector<ControlPanelItem*>& list, const ControlPanelItem* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

CascadingHandler::CascadingHandler(ControlPanelManager& owner, Deziv::NetworkManagerInterface* networkManager)
    : Component(QEL::String(kName)), manager(owner), network(networkManager) {}

CascadingHandler::~CascadingHandler() {
  stopObserving();
  forgetSignals();
}

void CascadingHandler::startObserving() {
  if (!observing) {
    manager.addObserver(asObserver());
    observing = true;
  }
}

// The lists are emptied even when nothing was observed. They hold bare pointers, and without the
// manager's messages nobody would take a departed device out of them.
void CascadingHandler::stopObserving() {
  if (observing) {
    manager.removeObserver(asObserver());
    observing = false;
  }
  devices.clear();
  pending.clear();
  unregisterReceiver();
}

void CascadingHandler::unregisterReceiver() {
  // An id of 0 means no receiver is registered. Setting it back lets deviceAdded register a new
  // one later.
  if (receiverId != 0) {
    if (network != nullptr) {
      network->removeReceiver(receiverId);
    }
    receiverId = 0;
  }
}

// The query carries the receiver's id along with the device's server id, so the receiver has to be
// registered before this is called.
void CascadingHandler::querySlave(ControlPanelItem* item) {
  if (item == nullptr || network == nullptr || !item->isCascadable()) {
    return;
  }
  QEL::MessageBodyBuffer out;
  if (!SlaveMessages::writeQuerySlave(out, receiverId, item->getDescription().getServerId())) {
    return;
  }
  const Deziv::MessageBody body = SlaveMessages::toNetworkBody(out.body);
  network->send(&body.header, 0);
}

// With post set it only sends itself a message, which comes back through notify with post false.
// The linking then runs in a later call, outside the one that asked for it.
void CascadingHandler::acquireSlave(ControlPanelItem* item, bool post) {
  if (item == nullptr) {
    return;
  }
  if (post) {
    QEL::Variant argument;
    argument.setObject(static_cast<QEL::IScriptObject*>(item));
    QEL::post(asObserver(), 0, QEL::MutableCString(kAcquireSlave), argument);
    return;
  }
  ControlPanelItem* master = item->getMaster();
  // Checked at delivery, not when posting: in between, the device may have lost its master, left
  // the list or had its editor closed.
  if (master == nullptr || !contains(devices, item) || item->getEditor() == nullptr) {
    return;
  }
  if (master->getEditor() == nullptr) {
    master->openEditor();
  }
  // The master's new editor may have closed the slave's (the open-editor
  // limit closes the oldest): then there is nothing to link until it opens.
  if (item->getEditor() == nullptr) {
    return;
  }
  item->getEditor()->setMaster(master->getEditor());
}

void CascadingHandler::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (QEL::isMessageName(*message, kAcquireSlave)) {
    acquireSlave(itemOf(*message), false);
    return;
  }
  const bool added = QEL::isMessageName(*message, "itemAdded");
  if (!added && !QEL::isMessageName(*message, "itemRemoved")) {
    Component::notify(subject, message);
    return;
  }
  ControlPanelItem* item = itemOf(*message);
  if (item == nullptr) {
    return;
  }
  if (added) {
    if (!item->isCascadable()) {
      return;
    }
    deviceAdded(item);
  } else {
    // Whether it is cascadable is not asked again: its class may have gone
    // with its plug-in, and a device listed here must never stay behind.
    if (!contains(devices, item)) {
      return;
    }
    deviceRemoved(item);
  }
  // A device that came or went may change the answer for those still waiting for their master.
  askPendingAgain();
}

void CascadingHandler::deviceAdded(ControlPanelItem* item) {
  // Has to come before the query below, which sends the id that addReceiver fills in.
  if (devices.empty() && receiverId == 0 && network != nullptr) {
    network->addReceiver(&receiverId, this);
  }
  devices.push_back(item);
  querySlave(item);
}

void CascadingHandler::deviceRemoved(ControlPanelItem* item) {
  devices.erase(std::remove(devices.begin(), devices.end(), item), devices.end());
  pending.erase(std::remove(pending.begin(), pending.end(), item), pending.end());
  if (!devices.empty()) {
    // Walks over a copy, because the calls in the loop reach the editors and the manager and could
    // lead to a change of the list itself.
    for (ControlPanelItem* device : std::vector<ControlPanelItem*>(devices)) {
      if (device->getMaster() != item) {
        continue;
      }
      device->setMaster(nullptr);
      if (device->getEditor() != nullptr) {
        device->getEditor()->setMaster(nullptr);
      }
      manager.onFilterChanged();
    }
  } else {
    // The last device has left, so there is no answer to wait for; the next one added registers
    // the receiver again.
    unregisterReceiver();
  }
}

void CascadingHandler::askPendingAgain() {
  // Taken first: a query may answer at once and put the device back.
  std::vector<ControlPanelItem*> asked;
  asked.swap(pending);
  for (ControlPanelItem* item : asked) {
    // A device that has left the list in the meantime is dropped here, since pending was already
    // emptied by the swap.
    if (contains(devices, item)) {
      querySlave(item);
    }
  }
}

// Matches the answer's sender to a listed device by server id, and ignores answers from devices
// that are not listed.
int32_t CascadingHandler::receive(const Deziv::NetworkRecordHeader* record) {
  SlaveMessages::MasterReference reference;
  if (!SlaveMessages::readUpdateSlave(record, reference)) {
    return 0;
  }
  auto found = std::find_if(devices.begin(), devices.end(), [&](ControlPanelItem* device) {
    return device->getDescription().getServerId() == reference.sender;
  });
  if (found == devices.end()) {
    return 0;
  }
  ControlPanelItem* slave = *found;
  ControlPanelItem* master = nullptr;
  // Both the key and the class must match. If either is absent from the answer, master stays null
  // and an existing link is undone below.
  if (!reference.masterKey.isEmpty() && !(reference.masterClass == QEL::UID{})) {
    for (ControlPanelItem* device : devices) {
      if (device->getDescription().getPersistentId() == reference.masterKey &&
          device->getDescription().getClassId() == reference.masterClass) {
        master = device;
        break;
      }
    }
  }
  // An unchanged master is skipped, so a repeated answer does not set off the filter again. A
  // device that names itself is skipped too, so it never becomes its own master.
  if (master != slave->getMaster() && master != slave) {
    slave->setMaster(master);
    if (master != nullptr) {
      // Posted, so that opening the master's editor does not happen inside the network's callback.
      acquireSlave(slave, true);
    } else if (slave->getEditor() != nullptr) {
      slave->getEditor()->setMaster(nullptr);
    }
    manager.onFilterChanged();
  }
  // A master not listed yet: the device is asked again when the list changes.
  if (!reference.masterKey.isEmpty() && master == nullptr && !contains(pending, slave)) {
    pending.push_back(slave);
  }
  return 0;
}

}  // namespace Gearbay
