/*
 * Keeps the network list's items as child nodes and serves them to a list view as rows. rebuild
 * passes the children through the optional filter and records the accepted ones in visibleItems;
 * the row methods then look up their row in that vector, so they answer for the last rebuild and
 * not for the present children. A changed filter or a removed item is announced with
 * signalChanged, which leaves the new rows to a later rebuild.
 */
#include "network/networkitemcollection.h"

#include <algorithm>

#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/messaging/message.h"
#include "foundation/text/mutablecstring.h"
#include "network/networkitem.h"
#include "network/networkpresentationmanager.h"
#include "qel/theme.h"

namespace Gearbay {

QEL_DEFINE_CLASS(NetworkItemCollection, QEL::Component, nullptr);

namespace {
// Plain rows of the list view.
constexpr int32_t kPlainRow = 1;
}  // namespace

NetworkItemCollection::NetworkItemCollection(const QEL::String& name) : Component(name) {}

NetworkItemCollection::NetworkItemCollection(const NetworkItemCollection& other)
    : Component(other), IItemModel(), itemFilter(other.itemFilter), visibleItems(other.visibleItems) {
  // The initializers copy only the filter's pointer. The copy needs its own reference and its own
  // observer entry, because its destructor gives back one of each.
  if (itemFilter != nullptr) {
    itemFilter->retain();
    observeFilter(true);
  }
}

NetworkItemCollection::~NetworkItemCollection() {
  // Ends the observation and releases the filter in one step; without a filter it returns at once.
  setFilter(nullptr);
  forgetSignals();
}

QEL::tresult NetworkItemCollection::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IItemModel::iid) {
    // The caller receives a reference of its own, and the cast selects the IItemModel part, whose
    // address can differ from that of the component.
    retain();
    *obj = static_cast<IItemModel*>(this);
    return QEL::kResultOk;
  }
  return Component::queryInterface(interfaceId, obj);
}

NetworkItem* NetworkItemCollection::getItem(int index) const {
  // A child that is not a NetworkItem gives null although countItems counts it, which is why loops
  // over the list test each result.
  return QEL::castObject<NetworkItem>(getChildNode(index) != nullptr ? getChildNode(index)->asUnknown() : nullptr);
}

NetworkItem* NetworkItemCollection::findById(int32_t serverId) const {
  for (int i = 0; i < countChildren(); ++i) {
    NetworkItem* item = getItem(i);
    if (item != nullptr && item->getDescription().getServerId() == serverId) {
      return item;
    }
  }
  return nullptr;
}

bool NetworkItemCollection::containsItem(const NetworkItem* item) const {
  return item != nullptr && item->getParent() == this;
}

void NetworkItemCollection::remove(NetworkItem* item) {
  if (!containsItem(item)) {
    return;
  }
  // The view's rows point at items without a reference: none may outlive its item.
  visibleItems.erase(std::remove(visibleItems.begin(), visibleItems.end(), item), visibleItems.end());
  removeChild(item);
  signalChanged();
}

void NetworkItemCollection::removeAll() {
  // The row pointers go first, before the items they point at are released. Unlike remove, this
  // signals nothing.
  visibleItems.clear();
  while (countChildren() > 0) {
    QEL::ObjectNode* child = getChildNode(0);
    // Taking a child out does not drop the list's reference, so it is released separately. Index 0
    // is used each time because the remaining children move up.
    removeChild(child);
    child->release();
  }
}

void NetworkItemCollection::observeFilter(bool on) {
  QEL::ISubject* subject = nullptr;
  // Works on whatever itemFilter holds at the moment, so setFilter calls it once before the swap
  // and once after. A filter without ISubject still filters but cannot announce its changes.
  if (itemFilter == nullptr ||
      itemFilter->queryInterface(QEL::ISubject::iid, reinterpret_cast<void**>(&subject)) != QEL::kResultOk ||
      subject == nullptr) {
    return;
  }
  if (on) {
    subject->addObserver(asObserver());
  } else {
    subject->removeObserver(asObserver());
  }
  subject->release();
}

void NetworkItemCollection::setFilter(QEL::IUnknown* newFilter) {
  if (newFilter == itemFilter) {
    return;
  }
  observeFilter(false);
  // The new filter is retained before the old one is released, so a filter that only the old one
  // kept alive survives the swap.
  if (newFilter != nullptr) {
    newFilter->retain();
  }
  QEL::IUnknown* old = itemFilter;
  itemFilter = newFilter;
  if (old != nullptr) {
    old->release();
  }
  observeFilter(true);
  signalChanged();
}

NetworkItem* NetworkItemCollection::getVisibleItem(int index) const {
  return index >= 0 && index < countVisibleItems() ? visibleItems[size_t(index)] : nullptr;
}

void NetworkItemCollection::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  // Only the present filter's "changed" is passed on; the same message from another subject goes
  // to the base class.
  if (message != nullptr && itemFilter != nullptr && QEL::isSameObject(subject, itemFilter) &&
      QEL::isMessageName(*message, "changed")) {
    signalChanged();
    return;
  }
  Component::notify(subject, message);
}

QEL::IUnknown* NetworkItemCollection::createView(const QEL::String& name, QEL::IUnknown* data, const void*) {
  QEL::ITheme* theme = getTheme();
  if (theme == nullptr) {
    return nullptr;
  }
  return theme->createView(QEL::MutableCString::fromString(name).str(), asUnknown(), data);
}

bool NetworkItemCollection::rebuild(IItemView* view) {
  visibleItems.clear();
  IItemFilter* accepting = nullptr;
  // A filter that does not implement IItemFilter leaves accepting null, and then every item gets
  // through.
  if (itemFilter != nullptr) {
    itemFilter->queryInterface(IItemFilter::iid, reinterpret_cast<void**>(&accepting));
  }
  for (int i = 0; i < countChildren(); ++i) {
    NetworkItem* item = getItem(i);
    if (item == nullptr) {
      continue;
    }
    QEL::IUnknown* object = static_cast<QEL::IScriptObject*>(item);
    if (accepting != nullptr && !accepting->accepts(object)) {
      continue;
    }
    // The vector and the view grow in the same step, so a row number is also an index into
    // visibleItems. With children A, B, C and a filter that refuses B, row 1 is C although C is
    // child 2. A null view refreshes the vector alone.
    visibleItems.push_back(item);
    if (view != nullptr) {
      view->addRow(object, kPlainRow);
    }
  }
  if (accepting != nullptr) {
    accepting->release();
  }
  return true;
}

NetworkItem* NetworkItemCollection::itemAt(const ItemIndexRecord& index) const {
  return getVisibleItem(index.resolved());
}

QEL::IUnknown* NetworkItemCollection::getRowImage(const ItemIndexRecord& index) {
  NetworkItem* item = itemAt(index);
  if (item == nullptr) {
    return nullptr;
  }
  QEL::IParameter* icon = item->getParameters().findParameterByTag(NetworkItem::kIconTag);
  QEL::IUnknown* provider = nullptr;
  if (icon == nullptr ||
      icon->queryInterface(QEL::ParamContainer::kImageInterfaceUID, reinterpret_cast<void**>(&provider)) !=
          QEL::kResultOk) {
    return nullptr;
  }
  // The item keeps its parameter: the view gets no reference of its own.
  provider->release();
  return provider;
}

bool NetworkItemCollection::openRow(const ItemIndexRecord& index) {
  NetworkItem* item = itemAt(index);
  if (item == nullptr) {
    return false;
  }
  item->open();
  return true;
}

bool NetworkItemCollection::canPerformRowRequest(const ItemIndexRecord& index, QEL::IUnknown* argument) {
  NetworkItem* item = itemAt(index);
  // The decision about a request lies with the item's manager; an item that has none can perform
  // nothing.
  if (item == nullptr || item->getManager() == nullptr) {
    return false;
  }
  return item->getManager()->canPerformItemRequest(item, argument);
}

bool NetworkItemCollection::performRowRequest(const ItemIndexRecord& index, QEL::IUnknown* argument) {
  NetworkItem* item = itemAt(index);
  if (item != nullptr && item->getManager() != nullptr) {
    item->getManager()->performItemRequest(item, argument);
  }
  return false;
}

bool NetworkItemCollection::activateRow(const ItemIndexRecord& index, const ItemEventRecord& event) {
  NetworkItem* item = itemAt(index);
  if (item == nullptr) {
    return false;
  }
  item->activate(event.event);
  return true;
}

const ItemIndexRecord& NetworkItemCollection::getNeutralValue() {
  static const ItemIndexRecord neutral{0, 0, 0, 0};
  return neutral;
}

QEL::IUnknown* NetworkItemCollection::getRowObject(const ItemIndexRecord& index) {
  NetworkItem* item = itemAt(index);
  // An item that is not presentable keeps its row but yields no object. Unlike getRowImage, a
  // successful answer carries a reference that the caller must release.
  if (item == nullptr || !item->isPresentable()) {
    return nullptr;
  }
  item->retain();
  return static_cast<QEL::IScriptObject*>(item);
}

}  // namespace Gearbay
