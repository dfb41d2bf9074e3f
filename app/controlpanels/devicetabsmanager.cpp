/*
 * Sorts control panel items into families of tabs and lets a selector inside one editor window
 * switch to another window of the same family. Item signals arrive in the manager's notify, which
 * updates an unretained item list and posts a rebuild; the rebuild empties each family concerned
 * and adds its tabs again. A family then signals "propertyChanged", on which its selector refills
 * its list. A choice in that list is posted as well, and then opens the chosen editor and swaps
 * the windows. Family, control and selector hold plain pointers to each other, so each destructor
 * must tell the others before it finishes.
 */
#include "controlpanels/devicetabsmanager.h"

#include <algorithm>

#include "app/components/rootcomponent.h"
#include "app/parameters/listparameter.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "controlpanels/controlpanelitem.h"
#include "controlpanels/controlpanelmanager.h"
#include "controlpanels/devicetab.h"
#include "foundation/formatters/formatterint.h"
#include "foundation/messaging/message.h"
#include "foundation/text/mutablecstring.h"
#include "network/itemmodel.h"
#include "network/networkitemcollection.h"
#include "qel/menus.h"
#include "qel/theme.h"
#include "qel/usercontrol.h"

namespace Gearbay {

using Family = DeviceTabsManager::Family;
using TabSelector = DeviceTabsManager::TabSelector;
using TabSelectorControl = DeviceTabsManager::TabSelectorControl;

QEL_DEFINE_ABSTRACT_CLASS(DeviceTabsManager, QEL::Component, nullptr);
QEL_DEFINE_CLASS(DeviceTabsManager::Family, QEL::Component, nullptr);
QEL_DEFINE_ABSTRACT_CLASS(DeviceTabsManager::TabSelector, QEL::Component, nullptr);
QEL_DEFINE_ABSTRACT_CLASS(DeviceTabsManager::TabSelectorControl, QEL::UserControl, nullptr);

namespace {

// Not an extra reference: the destructor clears it, after which existing() gives null and
// instance() makes a new manager.
DeviceTabsManager* theManager = nullptr;

// Null when the message has no argument or its first one is not an object, so callers must check
// or tolerate null.
ControlPanelItem* itemOf(QEL::IMessage& message) {
  if (message.getArgCount() < 1 || message.getArg(0).valueType() != QEL::VariantRecord::kObject) {
    return nullptr;
  }
  return QEL::castObject<ControlPanelItem>(message.getArg(0).object);
}

void signalNamed(QEL::Object& object, const char* id) {
  auto* message = new QEL::Message(QEL::MutableCString(id));
  object.signal(message->asMessage());
  message->release();
}

}  // namespace

// DeviceTabsManager

DeviceTabsManager* DeviceTabsManager::instance() {
  if (theManager == nullptr) {
    theManager = new DeviceTabsManager;
    QEL::RootComponent::instance().addChild(theManager);
  }
  return theManager;
}

DeviceTabsManager* DeviceTabsManager::existing() { return theManager; }

DeviceTabsManager::DeviceTabsManager() : Component(QEL::String(kName)) {}

DeviceTabsManager::~DeviceTabsManager() {
  forgetSignals();
  setFilter(nullptr);
  if (theManager == this) {
    theManager = nullptr;
  }
}

// Retain comes before release so that setting the current filter again cannot destroy it in
// between.
void DeviceTabsManager::setFilter(QEL::IUnknown* itemFilter) {
  if (itemFilter != nullptr) {
    itemFilter->retain();
  }
  if (filter != nullptr) {
    filter->release();
  }
  filter = itemFilter;
}

bool DeviceTabsManager::accepts(ControlPanelItem* item) const {
  if (filter == nullptr) {
    return true;
  }
  // A filter object that does not offer IItemFilter counts as no filter, and every item passes.
  // The interface obtained here carries its own reference, released after the question.
  IItemFilter* accepting = nullptr;
  if (filter->queryInterface(IItemFilter::iid, reinterpret_cast<void**>(&accepting)) != QEL::kResultOk ||
      accepting == nullptr) {
    return true;
  }
  const bool accepted = accepting->accepts(static_cast<QEL::IScriptObject*>(item));
  accepting->release();
  return accepted;
}

Family* DeviceTabsManager::findFamily(const QEL::String& tabId, bool create) {
  // An empty ID never makes a family, even with create set, so an item without a family tab ID
  // gets no tab.
  if (tabId.isEmpty()) {
    return nullptr;
  }
  for (int i = 0; i < countChildren(); ++i) {
    QEL::ObjectNode* child = getChildNode(i);
    if (child != nullptr && child->canCast(Family::metaClass) && child->getName() == tabId) {
      return static_cast<Family*>(child);
    }
  }
  if (!create) {
    return nullptr;
  }
  auto* family = new Family(tabId);
  addChild(family);
  return family;
}

QEL::IObjectNode* DeviceTabsManager::findChild(const QEL::String& name) const {
  // Looking up a name can add a child, hence the const_cast. A caller can thus reach a family
  // before its first tab exists; only an empty name goes on to Component.
  if (Family* family = const_cast<DeviceTabsManager*>(this)->findFamily(name, true)) {
    return family;
  }
  return Component::findChild(name);
}

QEL::Iterator* DeviceTabsManager::itemsOfFamily(const QEL::String& tabId) {
  Family* family = findFamily(tabId, false);
  if (family == nullptr || family->countChildren() == 0) {
    return nullptr;
  }
  QEL::Iterator* tabs = family->newIterator();
  return tabs != nullptr ? new TabItemIterator(tabs) : nullptr;
}

void DeviceTabsManager::addTab(ControlPanelItem* item) {
  if (item == nullptr || item->isRemoved()) {
    return;
  }
  // An item the filter rejects gets no tab and also loses its open editor. This applies on every
  // rebuild, since rebuild adds its items through here.
  if (!accepts(item)) {
    if (item->getEditor() != nullptr) {
      item->closeEditor(true);
    }
    return;
  }
  Family* family = findFamily(item->getFamilyTabID(), true);
  // An item that already has a tab is left alone, so adding it twice is harmless.
  if (family == nullptr || family->findTabFor(item) != nullptr) {
    return;
  }
  auto* tab = new DeviceTab;
  const ServerDescription& description = item->getDescription();
  // The host name is preferred and the description's name stands in when it is empty. The title is
  // set before the item, so a title change reported at this point finds no editor to rename.
  tab->setTabTitle(description.getHostName().isEmpty() ? description.getName() : description.getHostName());
  tab->setItem(item);
  family->addChild(tab);
  family->signalPropertyChanged();
}

void DeviceTabsManager::removeTab(ControlPanelItem* item) {
  Family* family = item != nullptr ? findFamily(item->getFamilyTabID(), false) : nullptr;
  DeviceTab* tab = family != nullptr ? family->findTabFor(item) : nullptr;
  if (tab == nullptr) {
    return;
  }
  // The family holds the reference that new gave the tab in addTab. Taking the child out hands it
  // back, so it must be released here.
  family->removeChild(tab);
  tab->release();
  family->signalPropertyChanged();
}

void DeviceTabsManager::rebuild() {
  std::vector<Family*> emptied;
  // Works on a copy, because adding a tab can close an editor and whatever follows from that may
  // change the list during the loop.
  for (ControlPanelItem* item : std::vector<ControlPanelItem*>(items)) {
    Family* family = findFamily(item->getFamilyTabID(), true);
    // Each family is emptied just once, when its first item turns up. With items A1, B1, A2,
    // family A is emptied at A1 and B at B1; A2 then joins A1 instead of wiping it out.
    if (family != nullptr && std::find(emptied.begin(), emptied.end(), family) == emptied.end()) {
      emptied.push_back(family);
      family->removeAllTabs();
      family->signalPropertyChanged();
    }
    addTab(item);
  }
}

void DeviceTabsManager::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (QEL::isMessageName(*message, "itemAdded")) {
    if (ControlPanelItem* item = itemOf(*message)) {
      items.push_back(item);
    }
    // Posted rather than rebuilt at once, so the tabs change only after the sender's signal has
    // been dealt with.
    QEL::post(asObserver(), 0, QEL::MutableCString(kUpdateTabs));
  } else if (QEL::isMessageName(*message, "itemRemoved")) {
    ControlPanelItem* item = itemOf(*message);
    // The list does not retain its items, so the pointer has to go now and not with the posted
    // rebuild. All entries for the item are erased, and a null item matches none.
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    QEL::post(asObserver(), 0, QEL::MutableCString(kUpdateTabs));
  } else if (QEL::isMessageName(*message, kUpdateTabs) || QEL::isMessageName(*message, "itemChanged")) {
    rebuild();
  } else if (QEL::isMessageName(*message, "filterChanged")) {
    if (message->getArgCount() < 1 || message->getArg(0).valueType() != QEL::VariantRecord::kObject) {
      return;
    }
    auto* manager = QEL::castObject<ControlPanelManager>(message->getArg(0).object);
    if (manager == nullptr) {
      return;
    }
    // Goes through the sending manager's own list, not the items kept here, and touches only tabs
    // whose presence disagrees with the filter. Tabs that stay keep their identity, unlike in a
    // rebuild.
    NetworkItemCollection& list = manager->getItems();
    for (int i = 0; i < list.countItems(); ++i) {
      NetworkItem* listed = list.getItem(i);
      if (listed == nullptr || !listed->canCast(ControlPanelItem::metaClass)) {
        continue;
      }
      auto* item = static_cast<ControlPanelItem*>(listed);
      const bool visible = accepts(item);
      Family* family = findFamily(item->getFamilyTabID(), true);
      const bool has = family != nullptr && family->findTabFor(item) != nullptr;
      if (visible && !has) {
        addTab(item);
      } else if (has && !visible) {
        removeTab(item);
      }
    }
  } else {
    Component::notify(subject, message);
  }
}

// Family

Family::Family(const QEL::String& tabId) : Component(tabId) {}

// Runs while the Component part is still whole, because the selector's familyGone removes its
// observer from this family. Afterwards neither the control nor the selector points here.
Family::~Family() {
  if (selectorControl != nullptr) {
    selectorControl->familyGone();
    selectorControl->getSelector().familyGone();
  }
}

DeviceTab* Family::tabAt(int index) const {
  if (index < 0 || index >= countChildren()) {
    return nullptr;
  }
  QEL::ObjectNode* child = getChildNode(index);
  return child != nullptr && child->canCast(DeviceTab::metaClass) ? static_cast<DeviceTab*>(child) : nullptr;
}

DeviceTab* Family::findTabFor(const ControlPanelItem* item) const {
  for (int i = 0; i < countChildren(); ++i) {
    DeviceTab* tab = tabAt(i);
    if (tab != nullptr && tab->getItem() == item) {
      return tab;
    }
  }
  return nullptr;
}

// Compares addresses only and does not look into the tab, so a pointer to a tab already released
// can be passed and gives -1.
int Family::indexOf(const DeviceTab* tab) const {
  for (int i = 0; i < countChildren(); ++i) {
    if (getChildNode(i) == tab) {
      return i;
    }
  }
  return -1;
}

void Family::removeAllTabs() {
  // Takes the last child each time, so the remaining indexes do not shift, and releases the
  // reference the family held.
  while (countChildren() > 0) {
    QEL::ObjectNode* child = getChildNode(countChildren() - 1);
    removeChild(child);
    child->release();
  }
}

void Family::signalPropertyChanged() { signalNamed(*this, "propertyChanged"); }

int Family::parseTabIndex(const QEL::String& name) {
  static const QEL::String prefix("tab[");
  QEL::String head;
  name.substring(head, 0, prefix.length());
  if (!(head == prefix)) {
    return -1;
  }
  // For "tab[2]" the formatter gets "2]" and the result is 2. A negative number, one above
  // INT32_MAX or text that does not scan gives -1.
  QEL::String rest;
  name.substring(rest, prefix.length(), -1);
  const QEL::IntFormatter formatter("System.Int");
  QEL::Variant value;
  if (!formatter.scan(value, rest) || value.valueType() != QEL::VariantRecord::kInt || value.intValue < 0 ||
      value.intValue > INT32_MAX) {
    return -1;
  }
  return static_cast<int>(value.intValue);
}

QEL::IObjectNode* Family::findChild(const QEL::String& name) const {
  QEL::String head;
  name.substring(head, 0, 4);
  // A name that starts with "tab[" is settled here: a bad or too large index gives null and is not
  // passed on to Component.
  if (head == QEL::String("tab[")) {
    return tabAt(parseTabIndex(name));
  }
  if (name == QEL::String(kTabSelector)) {
    return selectorControl != nullptr ? &selectorControl->getSelector() : nullptr;
  }
  return Component::findChild(name);
}

bool Family::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  if (name == "numTabs") {
    value.setInt(countChildren());
    return true;
  }
  if (name == "hasTabs") {
    value.setBool(countChildren() > 0);
    return true;
  }
  return Component::getProperty(value, name);
}

QEL::IUnknown* Family::createView(const QEL::String& name, QEL::IUnknown*, const void* bounds) {
  if (!(name == QEL::String(kTabSelector))) {
    return nullptr;
  }
  // Null bounds give an empty rectangle.
  const QEL::Rect size = bounds != nullptr ? *static_cast<const QEL::Rect*>(bounds) : QEL::Rect{};
  auto* control = new TabSelectorControl(this, size);
  // The newest control takes the place of an earlier one as the one that findChild and the
  // destructor know.
  selectorControl = control;
  QEL::IUnknown* view = control->getView();
  if (view == nullptr) {
    // Without a view nobody holds the control.
    selectorControl = nullptr;
    control->release();
  }
  return view;
}

void Family::selectorGone(TabSelectorControl* control) {
  // A control that was already replaced by a newer one must not clear the newer one's pointer when
  // it goes.
  if (selectorControl == control) {
    selectorControl = nullptr;
  }
}

// TabSelector

TabSelector::TabSelector(Family* owner) : Component(QEL::String("TabSelector")), family(owner) {
  // The list parameter has to exist before rebuildTabs runs, which looks it up by its tag.
  getParameters().addList("tabs", kTabsTag);
  if (family != nullptr) {
    family->addObserver(asObserver());
  }
  rebuildTabs();
}

TabSelector::~TabSelector() {
  if (family != nullptr) {
    family->removeObserver(asObserver());
  }
  forgetSignals();
}

void TabSelector::familyGone() {
  // Clearing the pointer makes a second call harmless and keeps the destructor from removing the
  // observer again.
  if (family != nullptr) {
    family->removeObserver(asObserver());
    family = nullptr;
  }
  activeTab = nullptr;
}

void TabSelector::rebuildTabs() {
  QEL::IParameter* tabs = findParameterByTag(kTabsTag);
  if (tabs == nullptr) {
    return;
  }
  QEL::IListParameter* list = nullptr;
  if (tabs->queryInterface(QEL::IListParameter::iid, reinterpret_cast<void**>(&list)) != QEL::kResultOk ||
      list == nullptr) {
    return;
  }
  list->removeAll();
  const int count = family != nullptr ? family->countChildren() : 0;
  // Checked before the tab is used, since the family may have released it. An emptied family gives
  // -1 here, and the stale pointer is dropped without being followed.
  if (activeTab != nullptr && (family == nullptr || family->indexOf(activeTab) < 0)) {
    activeTab = nullptr;  // its tab went with a rebuild
  }
  for (int i = 0; i < count; ++i) {
    DeviceTab* tab = family->tabAt(i);
    // A child that is not a DeviceTab still gets an empty entry, which keeps list positions equal
    // to child indexes.
    list->appendString(tab != nullptr ? tab->getTabTitle() : QEL::String(), -1);
  }
  QEL::Variant maximum;
  // The range is set before the value: three tabs give a maximum of 2, no tabs give -1.
  tabs->setMax(maximum.setInt(count - 1));
  if (activeTab != nullptr) {
    QEL::Variant index;
    tabs->setValue(index.setInt(family->indexOf(activeTab)), false);
  }
  list->release();
}

int TabSelector::getChosenIndex() const {
  QEL::IParameter* tabs = findParameterByTag(kTabsTag);
  if (tabs == nullptr) {
    return -1;
  }
  const QEL::Variant value = tabs->getValue();
  // Without a whole-number value the result is -1, for which tabAt gives null, so
  // activateChosenTab does nothing.
  return value.valueType() == QEL::VariantRecord::kInt ? static_cast<int>(value.intValue) : -1;
}

void TabSelector::setActiveTab(DeviceTab* tab) {
  activeTab = tab;
  QEL::IParameter* tabs = findParameterByTag(kTabsTag);
  // With a null tab the active tab is forgotten but the list keeps its selection.
  if (tabs != nullptr && family != nullptr && tab != nullptr) {
    QEL::Variant index;
    tabs->setValue(index.setInt(family->indexOf(tab)), false);
  }
}

void TabSelector::activateChosenTab() {
  if (family == nullptr) {
    return;
  }
  DeviceTab* tab = family->tabAt(getChosenIndex());
  if (tab == nullptr || tab == activeTab || tab->getItem() == nullptr) {
    return;
  }
  ControlPanelItem* chosen = tab->getItem();
  // The chosen editor opens first; if that fails, the active window and activeTab stay as they
  // were.
  if (!chosen->openEditor()) {
    return;
  }
  ControlPanelManager* manager = chosen->getControlPanelManager();
  IEditorWindows& windows = manager != nullptr ? manager->getWindows() : guiEditorWindows();
  ControlPanelItem* active = activeTab != nullptr ? activeTab->getItem() : nullptr;
  // Replacing needs a window of the active tab. Without an active tab, or when its editor is
  // closed, the chosen window is simply shown.
  if (active != nullptr && active->getWindow() != nullptr) {
    windows.replace(active->getWindow(), chosen->getWindow());
  } else if (chosen->getWindow() != nullptr) {
    windows.show(chosen->getWindow(), false);
  }
  activeTab = tab;
}

bool TabSelector::paramChanged(QEL::IParameter* parameter) {
  if (parameter == nullptr || parameter->getTag() != kTabsTag) {
    return Component::paramChanged(parameter);
  }
  // Posted so that the swap, which can take away the window this selector sits in, does not happen
  // while the choice is still being handled.
  QEL::post(asObserver(), 0, QEL::MutableCString(kActivateTab));
  return true;
}

void TabSelector::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (QEL::isMessageName(*message, kActivateTab)) {
    activateChosenTab();
  } else if (QEL::isMessageName(*message, "propertyChanged") && family != nullptr &&
             QEL::isSameObject(subject, family->asSubject())) {
    rebuildTabs();
  } else {
    Component::notify(subject, message);
  }
}

// TabSelectorControl

TabSelectorControl::TabSelectorControl(Family* owner, const QEL::Rect& size)
    : UserControl(size, 0, 0, QEL::String()), family(owner), selector(new TabSelector(owner)) {}

TabSelectorControl::~TabSelectorControl() {
  forgetSignals();
  // The family pointer is already null if the family went first. The selector is cut off before
  // its release, so one that others still hold no longer follows the family.
  if (family != nullptr) {
    family->selectorGone(this);
  }
  selector->familyGone();
  selector->release();
}

// Handed out without an added reference; the control keeps its own until its destructor.
QEL::IUnknown* TabSelectorControl::getController() { return static_cast<QEL::IScriptObject*>(selector); }

void TabSelectorControl::onAttached(QEL::GUIEvent&) { initTab(); }

void TabSelectorControl::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (message != nullptr && QEL::isMessageName(*message, kInitTab)) {
    initTab();
    return;
  }
  UserControl::notify(subject, message);
}

void TabSelectorControl::initTab() {
  // Once the family is gone this returns before posting, which also ends the repeated look for a
  // panel.
  if (family == nullptr) {
    return;
  }
  ControlPanelItem* item = findPanelItem();
  if (item == nullptr) {
    // Not inside a panel yet: look again a little later. The look stops
    // when the control goes (its posts go with it), and a control that is
    // never placed does not keep the main loop busy.
    QEL::post(asObserver(), kRetryMilliseconds, QEL::MutableCString(kInitTab));
    return;
  }
  selector->setActiveTab(family->findTabFor(item));
}

namespace {

QEL::IUnknown* parentOf(QEL::IUnknown* view) {
  QEL::IViewTree* tree = nullptr;
  if (view == nullptr || view->queryInterface(QEL::IViewTree::iid, reinterpret_cast<void**>(&tree)) != QEL::kResultOk ||
      tree == nullptr) {
    return nullptr;
  }
  // The parent is returned without a reference of its own, so callers must not release it.
  QEL::IUnknown* parent = tree->getParentView();
  tree->release();
  return parent;
}

ControlPanelItem* panelOf(QEL::IUnknown* view) {
  QEL::IView* asView = nullptr;
  if (view == nullptr || view->queryInterface(QEL::IView::iid, reinterpret_cast<void**>(&asView)) != QEL::kResultOk ||
      asView == nullptr) {
    return nullptr;
  }
  ControlPanelItem* item = QEL::castObject<ControlPanelItem>(asView->getController());
  asView->release();
  return item;
}

// Each view before the views inside it.
ControlPanelItem* findBelow(QEL::IUnknown* view) {
  if (ControlPanelItem* item = panelOf(view)) {
    return item;
  }
  QEL::IView* asView = nullptr;
  if (view == nullptr || view->queryInterface(QEL::IView::iid, reinterpret_cast<void**>(&asView)) != QEL::kResultOk ||
      asView == nullptr) {
    return nullptr;
  }
  ControlPanelItem* found = nullptr;
  // Stops at the first panel found, so with several panels below a view the earliest in child
  // order wins.
  for (int i = 0; found == nullptr && i < asView->countChildren(); ++i) {
    found = findBelow(asView->getChild(i));
  }
  asView->release();
  return found;
}

}  // namespace

ControlPanelItem* TabSelectorControl::findPanelItem() const {
  // The panel nearest above the control is the one it belongs to; a selector
  // beside the panel's views (in a frame the panel does not own) finds it
  // in the window it sits in.
  QEL::IUnknown* top = getView();
  if (top == nullptr) {
    return nullptr;
  }
  // While climbing, top trails one step behind and ends as the outermost view. For a control in a
  // frame in a window, all three are asked in turn; if none is a panel, the search goes down from
  // the window.
  for (QEL::IUnknown* above = top; above != nullptr; above = parentOf(above)) {
    if (ControlPanelItem* item = panelOf(above)) {
      return item;
    }
    top = above;
  }
  return findBelow(top);
}

}  // namespace Gearbay
