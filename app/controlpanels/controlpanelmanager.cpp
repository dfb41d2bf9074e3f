/*
 * Builds the list of device control panels, orders it, limits how many editors stay open and
 * reopens the most recent one on command. itemAdded() makes an item for a server whose class the
 * plug-in manager knows, and getInsertIndex() gives its place. Items report a new editor through
 * onEditorCreated(), where the limit is applied using the open order they recorded. The cascading
 * handler is created with the manager and follows the items from startListening() to
 * stopListening().
 */
#include "controlpanels/controlpanelmanager.h"

#include <cstring>

#include "app/parameters/paramcontainer.h"
#include "controlpanels/cascadinghandler.h"
#include "controlpanels/classrevision.h"
#include "controlpanels/controlpanelitem.h"
#include "controlpanels/servericon.h"
#include "foundation/messaging/message.h"
#include "foundation/text/mutablecstring.h"
#include "network/networkitemcollection.h"
#include "qel/graphics.h"
#include "qel/plugins.h"

namespace Gearbay {

::QEL::MetaClass ControlPanelManager::metaClass(&NetworkPresentationManager::metaClass,
                                               []() -> ::QEL::Object* { return ControlPanelManager::createInstance(); },
                                               "ControlPanelManager", nullptr);
QEL_REGISTER_CLASS(ControlPanelManager);

namespace {
constexpr const char* kNetworkCategory = "Network";
constexpr const char* kOpenRecent = "Open Recent";
}  // namespace

ControlPanelManager* ControlPanelManager::createInstance() {
  return new ControlPanelManager(QEL::String(), ZUGetNetworkManager());
}

ControlPanelManager::ControlPanelManager(const QEL::String& name, Deziv::NetworkManagerInterface* network,
                                         IEditorWindows* editorWindows)
    : NetworkPresentationManager(name, network),
      windowStyle(kWindowStyle),
      cascadingHandler(new CascadingHandler(*this, network)),
      windows(editorWindows != nullptr ? editorWindows : &guiEditorWindows()) {
  getParameters().addCommand(kNetworkCategory, kOpenRecent, "openRecent", kOpenRecentTag);
  addChild(cascadingHandler);
}

// The handler keeps a plain reference to this manager, so it is stopped here, while the manager's
// own members and its base class still exist.
ControlPanelManager::~ControlPanelManager() { cascadingHandler->stopObserving(); }

QEL::tresult ControlPanelManager::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IServerIconProvider::iid) {
    retain();
    *obj = static_cast<IServerIconProvider*>(this);
    return QEL::kResultOk;
  }
  return NetworkPresentationManager::queryInterface(interfaceId, obj);
}

void ControlPanelManager::startListening() {
  NetworkPresentationManager::startListening();
  cascadingHandler->startObserving();
}

void ControlPanelManager::stopListening() {
  // The reverse of the starting order: the handler stops while the base class is still listening.
  cascadingHandler->stopObserving();
  NetworkPresentationManager::stopListening();
}

bool ControlPanelManager::canCreateItem(ServerDescription* description) {
  QEL::IPlugInManager* plugIns = QELGetPlugInManager();
  return description != nullptr && plugIns != nullptr &&
         plugIns->getClassDescription(description->getClassId()) != nullptr;
}

ControlPanelItem* ControlPanelManager::createItem(ServerDescription* description, bool incompatible) {
  return new ControlPanelItem(description, incompatible);
}

NetworkItem* ControlPanelManager::itemAdded(ServerDescription* description) {
  if (!canCreateItem(description)) {
    return nullptr;
  }
  // A class without an icon in the theme is listed all the same: the list
  // shows its default image rather than hiding a device.
  QEL::IImage* icon = getServerIcon(description->asServerDescription());
  // Neither pointer is tested, because canCreateItem() above has just required both the plug-in
  // manager and the class description.
  const QEL::IPlugInClassDescription* classDescription =
      QELGetPlugInManager()->getClassDescription(description->getClassId());
  // A mismatch does not keep the device out of the list; the item is made all the same, but
  // refuses to open.
  const bool incompatible = !isRevisionCompatible(*classDescription, description->getVersion());
  ControlPanelItem* item = createItem(description, incompatible);
  if (item != nullptr && icon != nullptr) {
    item->setIcon(icon);
  }
  // Gives back the reference getServerIcon() took, whether or not an item was made.
  if (icon != nullptr) {
    icon->release();
  }
  return item;
}

// Counts the listed items that the new one does not precede, which is its index provided the list
// is already sorted. With panels of context ranks 0, 1, 1, 2 and a new one of rank 1, compare()
// gives 1, 0, 0, -1, so the index is 3, behind its equals. A null item gives -1.
int ControlPanelManager::getInsertIndex(NetworkItem* item) {
  if (item == nullptr) {
    return -1;
  }
  NetworkItemCollection& list = getItems();
  int index = 0;
  for (int i = 0; i < list.countItems(); ++i) {
    NetworkItem* listed = list.getItem(i);
    if (listed != nullptr && item->compare(*listed) >= 0) {
      ++index;
    }
  }
  return index;
}

// A change may concern the master too, so the device's server is asked again.
void ControlPanelManager::onItemChanged(NetworkItem* item) {
  if (item != nullptr && item->canCast(ControlPanelItem::metaClass)) {
    cascadingHandler->querySlave(static_cast<ControlPanelItem*>(item));
  }
}

void ControlPanelManager::onEditorCreated(ControlPanelItem* item) {
  // A limit of 0 or less means that no editor is closed to make room.
  if (maxOpenEditors > 0) {
    NetworkItemCollection& list = getItems();
    int withEditor = 0;
    ControlPanelItem* oldest = nullptr;
    for (int i = 0; i < list.countItems(); ++i) {
      NetworkItem* listed = list.getItem(i);
      if (listed == nullptr || !listed->canCast(ControlPanelItem::metaClass)) {
        continue;
      }
      auto* panel = static_cast<ControlPanelItem*>(listed);
      if (panel->getEditor() == nullptr) {
        continue;
      }
      ++withEditor;
      // An order of 0 marks an item that open() has not stamped; its editor counts towards the
      // limit but is not chosen for closing.
      if (panel->getOpenOrder() > 0 && (oldest == nullptr || panel->getOpenOrder() < oldest->getOpenOrder())) {
        oldest = panel;
      }
    }
    // With a limit of 2 and open orders 10, 20 and 30, the third editor makes the count 3 and the
    // panel with 10 is closed. At most one editor goes per call, and not the one just created.
    if (withEditor > maxOpenEditors && oldest != nullptr && oldest != item) {
      oldest->closeEditor(true);
    }
  }
  auto* changed = new QEL::Message(QEL::MutableCString("propertyChanged"));
  signal(changed->asMessage());
  changed->release();
  // The master was found before this editor existed, so the editors still have to be linked.
  // Posting delays that until after the current call.
  if (item != nullptr && item->getMaster() != nullptr) {
    cascadingHandler->acquireSlave(item, true);
  }
}

ControlPanelItem* ControlPanelManager::findRecentItem() const {
  NetworkItemCollection& list = getItems();
  ControlPanelItem* recent = nullptr;
  for (int i = 0; i < list.countItems(); ++i) {
    NetworkItem* listed = list.getItem(i);
    if (listed == nullptr || !listed->canCast(ControlPanelItem::metaClass)) {
      continue;
    }
    auto* panel = static_cast<ControlPanelItem*>(listed);
    // The strict comparison keeps the item listed first when two have the same ticks.
    if (panel->getOpenOrder() > 0 && (recent == nullptr || panel->getOpenOrder() > recent->getOpenOrder())) {
      recent = panel;
    }
  }
  return recent;
}

bool ControlPanelManager::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  if (name == "hasRecentItem") {
    value.setBool(findRecentItem() != nullptr);
    return true;
  }
  return NetworkPresentationManager::getProperty(value, name);
}

bool ControlPanelManager::interpretCommand(const QEL::CommandMsg& msg) {
  if (std::strcmp(msg.categoryText(), kNetworkCategory) == 0 && std::strcmp(msg.nameText(), kOpenRecent) == 0) {
    ControlPanelItem* recent = findRecentItem();
    if (recent == nullptr) {
      return false;
    }
    // A check-only message gets the same answer without opening anything, so a caller can learn
    // whether there is a recent item.
    if (!msg.isCheckOnly()) {
      recent->open();
    }
    return true;
  }
  return NetworkPresentationManager::interpretCommand(msg);
}

QEL::IImage* ControlPanelManager::getServerIcon(IServerDescription* description) {
  if (description == nullptr) {
    return nullptr;
  }
  QEL::IImage* icon = findServerIcon(description->getClassId(), description->getName(), description->getCategory());
  if (icon != nullptr) {
    // findServerIcon() lends its image, so a reference is added for the caller to release.
    icon->retain();
  }
  return icon;
}

const QEL::String& ControlPanelManager::getEmptyText() {
  // Static, so the returned reference stays valid after the call.
  static const QEL::String empty;
  return empty;
}

}  // namespace Gearbay
