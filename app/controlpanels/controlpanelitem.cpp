/*
 * Runs the life of one device's plug-in editor and its window. open() shows a ready editor, or
 * else notes a pending open and calls openEditor(), which creates the plug-in, observes and
 * initializes it, gives it the server description and requests a window. The editor's
 * "propertyChanged" comes back through notify() to onSyncState(), which calls open() again once
 * the state is ready. closeEditor() takes the window away before it ends the editor. The class
 * attributes read here decide the list order, the tab family and whether the device can be
 * cascaded.
 */
#include "controlpanels/controlpanelitem.h"

#include "app/components/rootcomponent.h"
#include "app/parameters/aliasparameterinterface.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "app/plugins/pluginclass.h"
#include "controlpanels/controlpanelmanager.h"
#include "controlpanels/devicetabsmanager.h"
#include "foundation/messaging/message.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/urls/url.h"
#include "qel/system.h"

namespace Gearbay {

QEL_DEFINE_ABSTRACT_CLASS(ControlPanelItem, NetworkItem, nullptr);

namespace {

// Servers of this process first, then of this computer, then of others.
int contextRank(int32_t context) {
  switch (context) {
    case Deziv::ServerInfoRecord::kThisProcess:
      return 0;
    case Deziv::ServerInfoRecord::kThisComputer:
      return 1;
    case Deziv::ServerInfoRecord::kRemote:
      return 2;
    default:
      return 3;
  }
}

const QEL::IPlugInClassDescription* classDescriptionOf(const ServerDescription& description) {
  QEL::IPlugInManager* plugIns = QELGetPlugInManager();
  return plugIns != nullptr ? plugIns->getClassDescription(description.getClassId()) : nullptr;
}

// False both when the plug-in manager does not know the class and when the class lacks the
// attribute, so callers treat the two cases alike.
bool classAttribute(QEL::Variant& value, const ServerDescription& description, const char* name) {
  const QEL::IPlugInClassDescription* found = classDescriptionOf(description);
  return found != nullptr && QEL::getClassAttribute(value, *found, QEL::MutableCString(name));
}

// The answer carries the reference queryInterface took, so the caller has to release it. A null
// object or a refused interface gives null.
template <class Interface>
Interface* queryOf(QEL::IUnknown* object) {
  void* answer = nullptr;
  if (object == nullptr || object->queryInterface(Interface::iid, &answer) != QEL::kResultOk) {
    return nullptr;
  }
  return static_cast<Interface*>(answer);
}

}  // namespace

// The server must not be null: its name is read here to fill the title parameter.
ControlPanelItem::ControlPanelItem(ServerDescription* server, bool isIncompatible)
    : NetworkItem(server), incompatible(isIncompatible) {
  QEL::ParamContainer& params = getParameters();
  if (QEL::IParameter* title = params.addString("frameTitle", kFrameTitleTag)) {
    title->fromString(server->getName(), false);
  }
  if (QEL::IAliasParameter* openWindow = params.addAlias("openWindow", kOpenWindowTag)) {
    if (auto* parameter = queryOf<QEL::IParameter>(openWindow)) {
      parameter->setState(kOpenWindowState, true);
      parameter->release();
    }
  }
}

ControlPanelItem::~ControlPanelItem() {
  // The manager closes every item before it lets go of it; an item that
  // still holds its editor here gives it up without the window road.
  if (window != nullptr) {
    windowHost->destroyWindow(window);
    window = nullptr;
  }
  if (editor != nullptr) {
    // Others may still hold the editor after the release below, so it must stop pointing at this
    // item as its observer first.
    if (auto* subject = queryOf<QEL::ISubject>(editor)) {
      subject->removeObserver(asObserver());
      subject->release();
    }
    editor->release();
    editor = nullptr;
  }
}

QEL::tresult ControlPanelItem::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IEditorReadiness::iid) {
    retain();
    *obj = static_cast<IEditorReadiness*>(this);
    return QEL::kResultOk;
  }
  // These two interfaces belong to the manager: the object handed out, and the reference taken on
  // it, are the manager's and not this item's.
  if (obj != nullptr && (interfaceId == IServerIconProvider::iid || interfaceId == IServerList::iid)) {
    if (ControlPanelManager* owner = getControlPanelManager()) {
      return owner->queryInterface(interfaceId, obj);
    }
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  return NetworkItem::queryInterface(interfaceId, obj);
}

// Null when the item has no manager or one of another kind, so callers check before they use it.
ControlPanelManager* ControlPanelItem::getControlPanelManager() const {
  NetworkPresentationManager* owner = getManager();
  return owner != nullptr && owner->canCast(ControlPanelManager::metaClass) ? static_cast<ControlPanelManager*>(owner)
                                                                              : nullptr;
}

void ControlPanelItem::onIdle() {
  if (editor != nullptr) {
    // Its idle work may close it, or end this item: it lasts until it has
    // returned, and nothing of this item is touched after.
    IControlPanelEditor* running = editor;
    running->retain();
    running->onIdle();
    running->release();
  }
}

void ControlPanelItem::activate(int32_t event) {
  if (event != kNoOpenEvent) {
    open();
  }
}

void ControlPanelItem::onError(int32_t code) {
  if (editor != nullptr) {
    editor->onError(code);
  }
}

bool ControlPanelItem::canRemove() {
  if (editor == nullptr) {
    return true;
  }
  // An editor that does not answer the life-cycle interface has no say, and the item counts as
  // removable.
  auto* lifecycle = queryOf<QEL::IComponentLifecycle>(editor);
  const bool can = lifecycle == nullptr || lifecycle->canTerminate();
  if (lifecycle != nullptr) {
    lifecycle->release();
  }
  return can;
}

// The class category outweighs the location: a remote server with a control-panel class returns -1
// against a server of this process whose class has another category, although their context ranks
// are 2 and 0.
int ControlPanelItem::compare(const QEL::Object& other) const {
  if (&other == this) {
    return 0;
  }
  if (!other.canCast(metaClass)) {
    return NetworkItem::compare(other);
  }
  const auto& panel = static_cast<const ControlPanelItem&>(other);
  const bool mine = isControlPanelClass();
  if (mine != panel.isControlPanelClass()) {
    return mine ? -1 : 1;
  }
  const int rank = contextRank(getDescription().getServerContext());
  const int otherRank = contextRank(panel.getDescription().getServerContext());
  if (rank != otherRank) {
    return rank > otherRank ? 1 : -1;
  }
  // Equal keys: the sorted insertion puts a newcomer behind the items it
  // equals, so items keep the order in which they came.
  return 0;
}

QEL::String ControlPanelItem::getFamilyTabID() const {
  QEL::Variant value;
  QEL::String tabId;
  if (classAttribute(value, getDescription(), kFamilyTabIdKey) && value.valueType() == QEL::VariantRecord::kString) {
    value.toString(tabId);
  }
  return tabId;
}

bool ControlPanelItem::isCascadable() const {
  QEL::Variant value;
  if (!classAttribute(value, getDescription(), kCascadableKey)) {
    return false;
  }
  if (value.valueType() == QEL::VariantRecord::kInt) {
    return value.intValue != 0;
  }
  if (value.valueType() == QEL::VariantRecord::kFloat) {
    // Truncation comes before the test, so 0.5 reads as 0 and is not cascadable, while 1.5 reads
    // as 1 and is.
    return static_cast<int64_t>(value.floatValue) != 0;
  }
  return false;
}

bool ControlPanelItem::isControlPanelClass() const {
  const QEL::IPlugInClassDescription* found = classDescriptionOf(getDescription());
  return found != nullptr && QEL::String(found->getCategory()) == QEL::String(kControlPanelCategory);
}

int32_t ControlPanelItem::getSyncState() const {
  if (editor != nullptr) {
    return editor->getSyncState();
  }
  return incompatible ? IControlPanelEditor::kFailed : 0;
}

bool ControlPanelItem::isEditorReady() { return editor != nullptr && editor->getSyncState() == IControlPanelEditor::kReady; }

ControlPanelItem* ControlPanelItem::findFamilyWindow(bool shown) const {
  const QEL::String tabId = getFamilyTabID();
  ControlPanelManager* owner = getControlPanelManager();
  // An empty id means no family. Without this test, items lacking the attribute would be looked up
  // as if they belonged together.
  if (tabId.isEmpty() || owner == nullptr) {
    return nullptr;
  }
  QEL::Iterator* items = DeviceTabsManager::instance()->itemsOfFamily(tabId);
  if (items == nullptr) {
    return nullptr;
  }
  ControlPanelItem* found = nullptr;
  // next() both returns the item and moves on, so the loop header has no step. A match leaves
  // through break, which still reaches the release of the iterator below.
  for (items->first(); !items->done();) {
    auto* item = static_cast<ControlPanelItem*>(items->next());
    if (item != this && item->window != nullptr && owner->getWindows().isShown(item->window) == shown) {
      found = item;
      break;
    }
  }
  items->release();
  return found;
}

void ControlPanelItem::open() {
  ControlPanelManager* owner = getControlPanelManager();
  // The manager is told before the incompatible test, so it also hears of an attempt to open an
  // item that cannot open.
  if (owner != nullptr) {
    owner->onItemOpened(this);
  }
  if (incompatible) {
    return;
  }
  // The manager compares these ticks to find the most recent item and the oldest open editor. They
  // are set before openEditor(), because onEditorCreated() reads them during that call.
  openOrder = QELGetSystemTicks();
  if (editor != nullptr && editor->getSyncState() == IControlPanelEditor::kReady) {
    if (window == nullptr || owner == nullptr) {
      return;
    }
    IEditorWindows& windows = owner->getWindows();
    if (!windows.isShown(window)) {
      // Windows of one family share a place: if a relative is on screen, this window takes over
      // its place instead of appearing beside it.
      if (ControlPanelItem* shownOne = findFamilyWindow(true)) {
        windows.replace(shownOne->window, window);
        return;
      }
    }
    windows.show(window, true);
    return;
  }
  // Remembers the wish to show the window until the editor reports a final state. If an editor
  // exists but is not ready yet, openEditor() returns at once and this flag is all that the call
  // leaves behind.
  openPending = true;
  openEditor();
}

bool ControlPanelItem::openEditor() {
  if (editor != nullptr || incompatible) {
    return editor != nullptr;
  }
  QEL::IPlugInManager* plugIns = QELGetPlugInManager();
  if (plugIns == nullptr) {
    return false;
  }
  QEL::UID classId = getDescription().getClassId();
  if (classId == QEL::UID{}) {
    classId = IControlPanelEditor::iid;
  }
  void* made = nullptr;
  if (plugIns->createInstance(classId, IControlPanelEditor::iid, &made) != QEL::kResultOk || made == nullptr) {
    return false;
  }
  editor = static_cast<IControlPanelEditor*>(made);
  // The member is assigned and the observer added before initialize, so a "propertyChanged" sent
  // during initialization reaches notify(), which needs the member to recognize the sender.
  if (auto* subject = queryOf<QEL::ISubject>(editor)) {
    subject->addObserver(asObserver());
    subject->release();
  }
  if (auto* lifecycle = queryOf<QEL::IComponentLifecycle>(editor)) {
    lifecycle->initialize(static_cast<QEL::IScriptObject*>(this));
    lifecycle->release();
  }
  editor->setDescription(getDescription().asServerDescription());
  createWindow();
  if (ControlPanelManager* owner = getControlPanelManager()) {
    owner->onEditorCreated(this);
  }
  // wantsIdle() answers whether an editor exists, so the manager has to be told here and in
  // closeEditor(), the two places where that answer changes.
  if (NetworkPresentationManager* owner = getManager()) {
    owner->itemIdleChanged();
  }
  // Read again instead of returning true, because onEditorCreated() signals observers, and their
  // reaction may have closed this editor.
  return editor != nullptr;
}

void ControlPanelItem::createWindow() {
  ControlPanelManager* owner = getControlPanelManager();
  if (owner == nullptr || window != nullptr) {
    return;
  }
  QEL::Url url;
  owner->makeItemUrl(url, this);
  QEL::String urlText;
  url.getUrl(urlText, true);
  // The request below holds plain pointers into these strings, so they must stay in scope until
  // createWindow() of the host has returned.
  const QEL::MutableCString title = QEL::MutableCString::fromString(getDescription().getName(), QEL::kEncodingAscii);
  const QEL::MutableCString urlBytes = QEL::MutableCString::fromString(urlText, QEL::kEncodingAscii);
  const QEL::MutableCString style = QEL::MutableCString::fromString(owner->getWindowStyle(), QEL::kEncodingAscii);
  const QEL::MutableCString& application = QEL::RootComponent::instance().getShortId();
  const QEL::MutableCString tabId = QEL::MutableCString::fromString(getFamilyTabID(), QEL::kEncodingAscii);

  IEditorWindows::WindowRequest request;
  request.title = title.str();
  request.form = kEditorForm;
  request.url = urlBytes.str();
  request.style = style.str();
  request.application = application.str();
  request.familyTabId = tabId.str();
  request.controller = static_cast<IEditorReadiness*>(this);
  // Kept so that closeEditor() and the destructor return the window to the host that made it,
  // without having to reach the manager again.
  windowHost = &owner->getWindows();
  window = windowHost->createWindow(request);
}

void ControlPanelItem::closeEditor(bool closing) {
  if (window != nullptr) {
    IEditorWindows& windows = *windowHost;
    if (windows.isShown(window)) {
      // If panels A and B share a family and A is on screen, closing A puts B's hidden window in
      // its place. With no hidden relative, the window is simply hidden. The swap needs this
      // window to exist still, so it comes before the destruction.
      if (ControlPanelItem* hiddenOne = findFamilyWindow(false)) {
        windows.replace(window, hiddenOne->window);
      } else {
        windows.hide(window);
      }
    }
    // The member is cleared before the host is called, so code that runs during the destruction
    // finds no window here and cannot destroy it a second time.
    QEL::IUnknown* closed = window;
    window = nullptr;
    windows.destroyWindow(closed);
  }
  if (editor != nullptr) {
    // Works on a local pointer with the member already null: signals the editor sends while it
    // shuts down are no longer taken for a state change by notify(), and a nested closeEditor()
    // finds nothing to do. The reference is released last, after the calls that still need the
    // object.
    IControlPanelEditor* closed = editor;
    editor = nullptr;
    closed->closeEditor(closing);
    if (auto* lifecycle = queryOf<QEL::IComponentLifecycle>(closed)) {
      lifecycle->terminate();
      lifecycle->release();
    }
    if (auto* subject = queryOf<QEL::ISubject>(closed)) {
      subject->removeObserver(asObserver());
      subject->release();
    }
    closed->release();
    // Matches what getSyncState() answers now that the editor is gone, so observers that read the
    // state on this signal see the closed item.
    onSyncState(0);
    if (NetworkPresentationManager* owner = getManager()) {
      owner->itemIdleChanged();
    }
  }
}

void ControlPanelItem::onSyncState(int32_t state) {
  if (openPending && (state == IControlPanelEditor::kReady || state == IControlPanelEditor::kFailed)) {
    // Cleared before open(), so a further "propertyChanged" raised while the window is being shown
    // does not open it again. State 2 opens, state 3 drops the request, and a value such as 1
    // keeps it waiting.
    openPending = false;
    if (state == IControlPanelEditor::kReady) {
      open();
    }
  }
  // Sent for intermediate states too, so that observers of the item can follow the editor's
  // progress without observing the editor itself.
  auto* changed = new QEL::Message(QEL::MutableCString("propertyChanged"));
  signal(changed->asMessage());
  changed->release();
}

void ControlPanelItem::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  // The subject and the editor are pointers to different interfaces, so their addresses may differ
  // even for one object; isSameObject() compares identity instead.
  if (message != nullptr && editor != nullptr && QEL::isMessageName(*message, "propertyChanged") &&
      QEL::isSameObject(subject, editor)) {
    onSyncState(editor->getSyncState());
    return;
  }
  NetworkItem::notify(subject, message);
}

bool ControlPanelItem::paramChanged(QEL::IParameter* parameter) {
  if (parameter == nullptr || parameter->getTag() != kOpenWindowTag) {
    return NetworkItem::paramChanged(parameter);
  }
  // Both branches just report to the manager; neither opens nor closes the editor here. The change
  // counts as handled even when there is no manager.
  if (ControlPanelManager* owner = getControlPanelManager()) {
    QEL::Variant value = parameter->getValue();
    if (value.asBool()) {
      owner->onItemOpened(this);
    } else {
      owner->onItemClosed(this);
    }
  }
  return true;
}

bool ControlPanelItem::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  if (name == "syncState") {
    value.setInt(getSyncState());
    return true;
  }
  if (name == "incompatible") {
    value.setBool(incompatible);
    return true;
  }
  return NetworkItem::getProperty(value, name);
}

QEL::IObjectNode* ControlPanelItem::findChild(const QEL::String& name) const {
  // While an editor exists the name "panel" is settled here, with null if the editor is no object
  // node. Without an editor the name goes to the base class like any other.
  if (editor != nullptr && name == QEL::String("panel")) {
    if (auto* node = queryOf<QEL::IObjectNode>(editor)) {
      node->release();  // the editor keeps it alive while it exists
      return node;
    }
    return nullptr;
  }
  return NetworkItem::findChild(name);
}

QEL::IUnknown* ControlPanelItem::createView(const QEL::String& name, QEL::IUnknown* data, const void* bounds) {
  // The view comes from the editor's plug-in, so a request made before the editor exists or after
  // it has closed gets null.
  if (editor == nullptr || !(name == QEL::String("Editor"))) {
    return nullptr;
  }
  auto* factory = queryOf<QEL::IViewFactory>(editor);
  if (factory == nullptr) {
    return nullptr;
  }
  QEL::IUnknown* view = factory->createView(name, data, bounds);
  factory->release();
  return view;
}

}  // namespace Gearbay
