/*
 * Keeps the network list in step with the library's reports and gives the library its running
 * time. The handlers that NetworkListener::notify calls look up items by server identifier, change
 * the list through addItem and deleteItem, and tell observers with signals such as "itemAdded" and
 * "itemRemoved". startListening and stopListening enclose the active phase; between them onIdle
 * serves the library and the items, called by the idle task, the descriptor pump or both.
 * Observers and items may change the list during a walk, hence the removed flag and the repeated
 * containsItem tests.
 */
#include "network/networkpresentationmanager.h"

#include <poll.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/components/rootcomponent.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/messaging/message.h"
#include "foundation/text/localizedstring.h"
#include "foundation/text/variant.h"
#include "foundation/urls/url.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "network/serverdescription.h"
#include "network/serverrecords.h"

namespace Gearbay {

QEL_DEFINE_ABSTRACT_CLASS(NetworkPresentationManager, NetworkListener, nullptr);

namespace {

constexpr const char* kCategory = "Network";
constexpr const char* kRescanAll = "Rescan All";
constexpr const char* kSimulateErrors = "Simulate Errors";
constexpr const char* kListName = "NetworkList";
constexpr const char* kDeleteItemPrefix = "deleteItem";
constexpr int32_t kRescanMode = 1;

const QEL::LocalizedString kNoConnectivity("NetworkPresentation", "Limited or no connectivity to \"%(1)\".");

void signalWithObject(QEL::Object& subject, const char* id, QEL::IUnknown* object) {
  QEL::Variant argument;
  argument.setObject(object);
  auto* message = new QEL::Message(id, argument);
  subject.signal(message->asMessage());
  message->release();
}

void signalPlain(QEL::Object& subject, const char* id) {
  auto* message = new QEL::Message(id);
  subject.signal(message->asMessage());
  message->release();
}

// Signals and retry messages carry items in this form; notify turns the pointer back into an item
// with castObject.
QEL::IUnknown* scriptObjectOf(QEL::Object& object) { return static_cast<QEL::IScriptObject*>(&object); }

QEL::String formatText(const QEL::String& format, const QEL::String& argument) {
  QEL::Variant value;
  value.setString(argument);
  QEL::String out;
  out.appendVariant(format, value);
  return out;
}

}  // namespace

NetworkPresentationManager::NetworkPresentationManager(const QEL::String& name, Deziv::NetworkManagerInterface* manager)
    : NetworkListener(name, manager),
      networkIdle(asUnknown(), *this),
      networkPump(asUnknown(), *this),
      networkList(new NetworkItemCollection(QEL::String(kListName))) {
  ZUSetReportFunction(reportNetworkMessage);
  addChild(networkList);
  addNamedValue(kListName, networkList->asUnknown());
  QEL::ParamContainer& list = getParameters();
  list.addCommand(kCategory, kRescanAll, "rescanAll", kRescanAllTag);
  list.addString("errorMessage", kErrorMessageTag);
  list.addParam("errorState", kErrorStateTag);
}

// The idle task and the pump are members registered with outside loops. They are withdrawn before
// they are destroyed, or a loop could call into a dead object.
NetworkPresentationManager::~NetworkPresentationManager() { stopPump(); }

QEL::tresult NetworkPresentationManager::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IServerList::iid) {
    retain();
    *obj = static_cast<IServerList*>(this);
    return QEL::kResultOk;
  }
  // The idle task is a member without a life of its own, so the reference is taken on the manager
  // that contains it.
  if (obj != nullptr && interfaceId == QEL::IIdleTask::iid) {
    retain();
    *obj = static_cast<QEL::IIdleTask*>(&networkIdle);
    return QEL::kResultOk;
  }
  return NetworkListener::queryInterface(interfaceId, obj);
}

QEL::Iterator* NetworkPresentationManager::newIterator() const { return networkList->newIterator(); }

QEL::Iterator* NetworkPresentationManager::newServerIterator() {
  QEL::Iterator* inner = networkList->newIterator();
  if (inner == nullptr) {
    return nullptr;
  }
  return new ServerDescriptionIterator(inner);
}

void NetworkPresentationManager::onServerAvailable(ServerDescription* description) {
  if (description == nullptr) {
    return;
  }
  // itemAdded may answer null, and then the server gets no entry. Otherwise the item's first
  // reference passes to addItem, which either stores it in the list or releases it.
  if (NetworkItem* item = itemAdded(description)) {
    addItem(item);
  }
}

void NetworkPresentationManager::onServerUnavailable(int32_t serverId) {
  if (NetworkItem* item = networkList->findById(serverId)) {
    deleteItem(item);
  }
}

void NetworkPresentationManager::onServerChanged(int32_t serverId) {
  NetworkItem* item = networkList->findById(serverId);
  Deziv::NetworkManagerInterface* network = getNetworkManager();
  if (item == nullptr || network == nullptr) {
    return;
  }
  Deziv::ServerInfoRecord info = ServerRecords::emptyInfoRecord();
  // A server the library no longer knows keeps what it showed: an empty
  // answer is not a new host name.
  if (network->getServerInfo(&info, serverId) == Deziv::kOk && ServerRecords::isValid(info)) {
    ServerDescription& description = item->getDescription();
    const QEL::String hostName = ServerRecords::utf8Text(info.hostName);
    // The comparison keeps the "hostname" parameter untouched when the name is the same.
    if (!(hostName == description.getHostName())) {
      description.setHostName(hostName);
      item->updateHostName();
    }
    if (info.flags != description.getFlags()) {
      description.setFlags(info.flags);
    }
  }
  // The hook and the signal run even when the query failed or nothing differed, so "itemChanged"
  // means that the library reported a change, not that a shown value is new.
  onItemChanged(item);
  signalWithObject(*this, "itemChanged", scriptObjectOf(*item));
}

void NetworkPresentationManager::onErrorReported(int32_t code, const QEL::String& text, uint16_t port, bool flag) {
  if (code != kErrorNoConnectivity && code != kErrorConnectivityLost) {
    return;
  }
  // The error names an address and port; with the flag it concerns every
  // server of this computer on that port.
  auto concerns = [&](const ServerDescription& description) {
    const bool sameAddress = description.getHostAddress().object()->compare(text.object(), 1) == 0;
    // The port has to match in every case. For an error on port 7000 with the flag set, a local
    // server on 7000 is concerned whatever its address, a remote one on 7000 only if its address
    // equals the text, and a server on 7001 not at all.
    return port == description.getPort() && (sameAddress || (!description.isRemote() && flag));
  };
  for (int i = 0; i < networkList->countItems(); ++i) {
    NetworkItem* item = networkList->getItem(i);
    if (item == nullptr || !concerns(item->getDescription())) {
      continue;
    }
    const ServerDescription& description = item->getDescription();
    // With the flag set, a local server raises neither message nor error state here, yet its item
    // still gets onError in the second loop. When several items qualify, each replaces the
    // message, so the last one's text remains.
    if (description.isRemote() || !flag) {
      // The name is followed by the host text as the list shows it: "Synth" on "Studio (host7)"
      // gives "Synth Studio (host7)".
      QEL::String shown(description.getName());
      const QEL::String host = item->getHostNameText();
      if (!host.isEmpty()) {
        shown.append(QEL::String(" ")).append(host);
      }
      QEL::Variant value;
      if (QEL::IParameter* message = getParameters().findParameterByTag(kErrorMessageTag)) {
        message->setValue(value.setString(formatText(kNoConnectivity.getText(), shown)), true);
      }
      // Set after the message, so whoever reacts to the error state already finds the matching
      // text.
      setErrorState(1);
      signalPlain(*this, "propertyChanged");
    }
  }
  // Marked first, then told: an item's onError may read the manager's state.
  for (int i = 0; i < networkList->countItems(); ++i) {
    NetworkItem* item = networkList->getItem(i);
    if (item != nullptr && concerns(item->getDescription())) {
      item->onError(code);
    }
  }
}

void NetworkPresentationManager::setErrorState(int state) {
  // The state is 1 after a connectivity error and 0 after "Rescan All"; the property "hasErrors"
  // reads it as a boolean.
  if (QEL::IParameter* errorState = getParameters().findParameterByTag(kErrorStateTag)) {
    QEL::Variant value;
    errorState->setValue(value.setInt(state), true);
  }
}

void NetworkPresentationManager::startListening() {
  Deziv::NetworkManagerInterface* network = getNetworkManager();
  // A second call while listening does nothing. After a failed start the flag stays false, so the
  // call can be repeated.
  if (listenerStarted || network == nullptr) {
    return;
  }
  listenerStarted = network->startListening(0) == Deziv::kOk;
  if (!listenerStarted) {
    return;
  }
  network->addListener(asListenerInterface());
  network->addErrorListener(asErrorListenerInterface());
  const int descriptor = network->pendingDescriptor();
  // When the library offers no descriptor or the GUI refuses it, the pump keeps none, and
  // itemIdleChanged falls back to polling.
  if (descriptor >= 0 && QELGetGUI()->addDescriptor(descriptor, POLLIN, &networkPump) == QEL::kResultOk) {
    networkPump.descriptor = descriptor;
  }
  // Has to come last, because it reads both listenerStarted and the pump's descriptor.
  itemIdleChanged();
}

bool NetworkPresentationManager::anyItemWantsIdle() const {
  for (int i = 0; i < networkList->countItems(); ++i) {
    if (NetworkItem* item = networkList->getItem(i); item != nullptr && item->wantsIdle()) {
      return true;
    }
  }
  return false;
}

void NetworkPresentationManager::itemIdleChanged() {
  // Without a descriptor the library is polled on every pass; with one, the
  // passes run only for the items' editors, so a program without an open
  // editor sleeps until the library has work.
  const bool wanted = listenerStarted && (networkPump.descriptor < 0 || anyItemWantsIdle());
  // Start and stop happen only on a change of state, so this may be called after any event. With a
  // descriptor and no item that wants idle time the task is stopped; the first item that wants it
  // starts the task, and the last one to go stops it.
  if (wanted && !networkIdle.isRegistered()) {
    networkIdle.start(0, true);
  } else if (!wanted && networkIdle.isRegistered()) {
    networkIdle.stop();
  }
}

void NetworkPresentationManager::stopPump() {
  // Also runs from the destructor, perhaps after stopListening or without any start. The
  // descriptor is reset to -1 so that it is withdrawn only once.
  networkIdle.stop();
  if (networkPump.descriptor >= 0) {
    QELGetGUI()->removeDescriptor(networkPump.descriptor);
    networkPump.descriptor = -1;
  }
}

void NetworkPresentationManager::stopListening() {
  if (!listenerStarted) {
    return;
  }
  // Whoever hears "itemRemoved" may drop items on its own: the count is
  // read on every step, and an item already going is not told twice.
  for (int i = 0; i < networkList->countItems(); ++i) {
    NetworkItem* item = networkList->getItem(i);
    if (item == nullptr || item->isRemoved()) {
      continue;
    }
    // Set before anyone is told, so a removeItem call from an observer or from close returns at
    // once. canRemove is not asked here: a stop does not wait for an item.
    item->setRemoved(true);
    signalWithObject(*this, "itemRemoved", scriptObjectOf(*item));
    item->close(true);
  }
  // The items stay in the list until each has been closed, which keeps the index of the walk above
  // right; only then are they released together.
  networkList->removeAll();
  Deziv::NetworkManagerInterface* network = getNetworkManager();
  // No null test is needed: listenerStarted becomes true only when there is a network manager.
  network->removeListener(asListenerInterface());
  network->removeErrorListener(asErrorListenerInterface());
  stopPump();
  // The library gets one last pass after both listeners are taken off, so what it does here is no
  // longer reported to this object.
  network->idle();
  network->stopListening();
  listenerStarted = false;
}

bool NetworkPresentationManager::canPerformItemRequest(NetworkItem*, QEL::IUnknown*) { return false; }

bool NetworkPresentationManager::performItemRequest(NetworkItem*, QEL::IUnknown*) { return false; }

// A negative index makes addItem append. A derived manager that keeps an order can return the
// result of insertIndexAfterEqual instead.
int NetworkPresentationManager::getInsertIndex(NetworkItem*) { return -1; }

void NetworkPresentationManager::onItemChanged(NetworkItem*) {}

void NetworkPresentationManager::addItem(NetworkItem* item) {
  if (item == nullptr) {
    return;
  }
  const int index = getInsertIndex(item);
  // With three items in the list, 0 to 2 insert before that item, while -1 or 3 appends.
  const bool added = index < 0 || index >= networkList->countItems() ? networkList->addChild(item)
                                                                      : networkList->insertChild(index, item);
  if (!added) {
    // On success the list takes over the caller's reference, so only a refused item is released
    // here. The caller must not use the item afterwards unless it holds another reference.
    item->release();
    return;
  }
  networkList->signalChanged();
  // Set before "itemAdded" goes out, so its observers can already reach the manager through the
  // item.
  item->setManager(this);
  signalWithObject(*this, "itemAdded", scriptObjectOf(*item));
  signalPlain(*this, "propertyChanged");
}

int NetworkPresentationManager::insertIndexAfterEqual(NetworkItem* item, const ItemOrder& order) const {
  // After the last item that does not sort behind the new one: items that
  // compare equal stay in the order they came.
  int index = networkList->countItems();
  // Walks back from the end and expects a list already sorted by the same order. For keys 1, 3, 3,
  // 5 and a new 3 the index starts at 4, passes the 5 and stops at the equal 3, giving 3: behind
  // both equals and before the 5. A child that is no item ends the walk as well.
  while (index > 0) {
    NetworkItem* before = networkList->getItem(index - 1);
    if (before == nullptr || order(*before, *item) <= 0) {
      break;
    }
    --index;
  }
  return index;
}

void NetworkPresentationManager::removeItem(NetworkItem* item) {
  // An item already going stays in the list until its removal ends; a
  // second removal asked meanwhile (from "itemRemoved" or from the item's
  // own close) would release it under the first.
  if (item == nullptr || item->isRemoved() || !networkList->containsItem(item)) {
    return;
  }
  item->setRemoved(true);
  signalWithObject(*this, "itemRemoved", scriptObjectOf(*item));
  // The item closes while it is still in the list and still has its manager, so its cleanup can
  // use both.
  item->close(false);
  // The list's reference passes to this method here. It keeps the item alive for setManager and is
  // given back by the release that follows.
  networkList->remove(item);
  item->setManager(nullptr);
  item->release();
  // The item that went may have been the last one wanting idle time.
  itemIdleChanged();
}

void NetworkPresentationManager::deleteItem(NetworkItem* item) {
  if (item == nullptr) {
    return;
  }
  if (item->canRemove()) {
    removeItem(item);
    // "hasItems" may have changed with the removal.
    signalPlain(*this, "propertyChanged");
    return;
  }
  // One pending retry per item: the identifier names the item.
  char id[64];
  std::snprintf(id, sizeof(id), "%s%p", kDeleteItemPrefix, static_cast<void*>(item));
  QEL::Variant argument;
  argument.setObject(scriptObjectOf(*item));
  // An item that cannot go yet stays in the list untouched, without the removed flag, until the
  // delayed message brings it back to this method.
  QEL::post(asObserver(), new QEL::Message(id, argument), kRemovalRetryMilliseconds);
}

void NetworkPresentationManager::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  // Only the prefix is compared, because the rest of the identifier is the item's address and
  // differs from item to item.
  if (message != nullptr && std::strncmp(message->getID(), kDeleteItemPrefix, std::strlen(kDeleteItemPrefix)) == 0) {
    const QEL::VariantRecord& argument = message->getArg(0);
    NetworkItem* item = argument.valueType() == QEL::VariantRecord::kObject
                            ? QEL::castObject<NetworkItem>(argument.object)
                            : nullptr;
    // The item may have been removed by another path while the retry waited; then the retry ends
    // here. Otherwise deleteItem asks canRemove again and posts a further retry if needed.
    if (item != nullptr && networkList->containsItem(item)) {
      deleteItem(item);
    }
    return;
  }
  NetworkListener::notify(subject, message);
}

void NetworkPresentationManager::onIdle() {
  Deziv::NetworkManagerInterface* network = getNetworkManager();
  if (!listenerStarted || network == nullptr) {
    return;
  }
  // The library goes first, so the items' work in the same pass comes after whatever it had
  // pending.
  network->idle();
  // An item's idle work may end it or others: the items of the pass are held
  // until it is over, and one taken out meanwhile is not called.
  std::vector<NetworkItem*> items;
  items.reserve(static_cast<size_t>(networkList->countItems()));
  for (int i = 0; i < networkList->countItems(); ++i) {
    if (NetworkItem* item = networkList->getItem(i)) {
      item->retain();
      items.push_back(item);
    }
  }
  for (NetworkItem* item : items) {
    if (networkList->containsItem(item)) {
      item->onIdle();
    }
  }
  // Released only after the whole loop, so no pointer in the vector can go stale while later items
  // are still being called.
  for (NetworkItem* item : items) {
    item->release();
  }
}

void NetworkPresentationManager::onFilterChanged() {
  // "hasVisibleItems" counts what the last rebuild stored, so the list's own change is announced
  // first and a view that rebuilds on it has updated the count before the property is announced.
  networkList->signalChanged();
  QEL::signalPropertyChanged(*this, "hasVisibleItems");
  signalWithObject(*this, "filterChanged", scriptObjectOf(*this));
}

void NetworkPresentationManager::makeItemUrl(QEL::Url& url, NetworkItem* item) const {
  url.setProtocol(QEL::String("object"));
  url.setHostName(QEL::String(QEL::RootComponent::instance().getShortId().str()));
  url.setPath(getName(), QEL::IUrlBase::kFolder);
  url.descend(networkList->getName(), QEL::IUrlBase::kFolder);
  // The item ends the text form: ".../NetworkList/<uid>", no slash after it.
  if (item != nullptr) {
    url.descend(item->getName(), QEL::IUrlBase::kFile);
  }
}

bool NetworkPresentationManager::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  if (name == "hasItems") {
    value.setBool(networkList->countItems() > 0);
  } else if (name == "hasVisibleItems") {
    value.setBool(networkList->countVisibleItems() > 0);
  } else if (name == "hasErrors") {
    QEL::IParameter* errorState = getParameters().findParameterByTag(kErrorStateTag);
    value.setBool(errorState != nullptr && errorState->getValue().asBool());
  } else {
    return NetworkListener::getProperty(value, name);
  }
  return true;
}

bool NetworkPresentationManager::checkCommandCategory(const QEL::CommandMsg& msg) {
  return std::strcmp(msg.categoryText(), kCategory) == 0 || NetworkListener::checkCommandCategory(msg);
}

bool NetworkPresentationManager::interpretCommand(const QEL::CommandMsg& msg) {
  if (std::strcmp(msg.categoryText(), kCategory) == 0) {
    Deziv::NetworkManagerInterface* network = getNetworkManager();
    if (std::strcmp(msg.nameText(), kRescanAll) == 0) {
      // A check-only call is answered with true and changes nothing; it merely says that the
      // command is known here.
      if (!msg.isCheckOnly()) {
        if (network != nullptr) {
          network->rescan(kRescanMode);
        }
        // The old error is cleared even without a network manager, so "hasErrors" is false until a
        // new error is reported.
        setErrorState(0);
      }
      return true;
    }
    if (std::strcmp(msg.nameText(), kSimulateErrors) == 0) {
      if (!msg.isCheckOnly() && network != nullptr) {
        network->simulateErrors();
      }
      return true;
    }
  }
  return NetworkListener::interpretCommand(msg);
}

QEL::tresult NetworkPresentationManager::NetworkPump::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == QEL::IDescriptorWatcher::iid) {
    retain();
    *obj = static_cast<QEL::IDescriptorWatcher*>(this);
    return QEL::kResultOk;
  }
  // Whatever else is asked goes to the owner, so the pump appears as a part of the manager and not
  // as an object of its own.
  return owner->queryInterface(interfaceId, obj);
}

// Library input runs the same pass as the idle task. This way the library is served while the idle
// task is stopped, and the items get their onIdle in that pass too.
void NetworkPresentationManager::NetworkPump::onDescriptorReady(int, int) { target.onIdle(); }

}  // namespace Gearbay
