/*
 * Lets the windows read and change the application by names and row numbers. Single values go
 * through the script interface of whichever component is passed in, while rows belong to the
 * device list page alone. countRows takes a retained snapshot of the page's items, and the cells,
 * button states and presses that follow are resolved against it, so it has to be called first.
 * Changes of the page's items or of the updater come in through notify, which gathers them into
 * one posted refresh. stop() must run before the page goes, because the page is held by a bare
 * pointer.
 */
#include "application/windowbinding.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/parameters/parameterinterface.h"
#include "devicelist/gbxdevicelist.h"
#include "devicelist/gbxdevicelistitem.h"
#include "foundation/messaging/message.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "updater/simplefirmwareupdater.h"

namespace Gearbay {

namespace {

constexpr const char* kRefreshMessage = "refreshWindows";

// Answers like the binding's texts: the whole length, the text cut to size.
int answerText(const std::string& value, char* text, int size) {
  // Without a buffer only the length is returned, so a caller can measure first. With size 4,
  // "offered" is written as "off" and a zero byte, and the answer is still 7.
  if (text != nullptr && size > 0) {
    std::snprintf(text, static_cast<size_t>(size), "%s", value.c_str());
  }
  return static_cast<int>(value.size());
}

std::string utf8Of(const QEL::Variant& value) {
  // Numbers as their digits: the windows show pages and parts by them.
  QEL::String text;
  value.toText(text);
  return QEL::MutableCString::fromString(text, QEL::kEncodingUtf8).str();
}

}  // namespace

// The updater may not exist yet at this point; runAction looks for it again.
WindowBinding::WindowBinding(GBXDeviceList& owner, QEL::IWindowPresenter& windows)
    : page(&owner), presenter(windows) {
  page->getItems().addObserver(asObserver());
  watchUpdater();
}

WindowBinding::~WindowBinding() {
  stop();
  forgetSignals();
}

// Can be called again, as the destructor does: each pointer is cleared once its observer is
// removed. Afterwards the row methods answer 0, -1 or false, while getText and setValue go on
// working, since they use only the component passed in.
void WindowBinding::stop() {
  if (watchedUpdater != nullptr) {
    watchedUpdater->removeObserver(asObserver());
    watchedUpdater = nullptr;
  }
  if (page != nullptr) {
    page->getItems().removeObserver(asObserver());
    page = nullptr;
  }
  forgetShownRows();
}

// Gives back the one reference countRows took for each row.
void WindowBinding::forgetShownRows() {
  for (NetworkItem* item : shownRows) {
    item->release();
  }
  shownRows.clear();
}

// Adds the observer at most once, since watchedUpdater is set from then on. It asks for an
// existing updater only, so that watching is no reason to create one.
void WindowBinding::watchUpdater() {
  if (watchedUpdater != nullptr) {
    return;
  }
  if (SimpleFirmwareUpdater* updater = SimpleFirmwareUpdater::existing()) {
    watchedUpdater = updater->asSubject();
    watchedUpdater->addObserver(asObserver());
  }
}

QEL::tresult WindowBinding::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == QEL::IViewBinding::iid) {
    *obj = static_cast<QEL::IViewBinding*>(this);
    // The caller gets a reference of its own and has to release it.
    retain();
    return QEL::kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

// Answers the full length of the value's text, or -1 when the component has no script interface or
// does not know the name.
int WindowBinding::getText(QEL::IUnknown* controller, const char* param, char* text, int size) {
  QEL::IScriptObject* script = nullptr;
  if (controller == nullptr || param == nullptr ||
      controller->queryInterface(QEL::IScriptObject::iid, reinterpret_cast<void**>(&script)) != QEL::kResultOk ||
      script == nullptr) {
    return -1;
  }
  // A parameter of the component, else one of its properties.
  QEL::Variant value;
  const std::string name = param;
  QEL::Variant hasParam;
  bool found = false;
  // For "itemFound" this asks for "hasParam[itemFound]". If that is true the value is read from
  // "paramValue[itemFound]", otherwise from the property "itemFound" itself.
  if (script->getProperty(hasParam, QEL::MutableCString(("hasParam[" + name + "]").c_str())) && hasParam.asBool()) {
    found = script->getProperty(value, QEL::MutableCString(("paramValue[" + name + "]").c_str()));
  } else {
    found = script->getProperty(value, QEL::MutableCString(name.c_str()));
  }
  // Pays back the reference that queryInterface handed out, whether or not a value was found.
  script->release();
  return found ? answerText(utf8Of(value), text, size) : -1;
}

// The single gate for cells, button states and presses: it answers null for another list, another
// component, a stopped binding or a row outside the last count. Before the first countRows there
// are no rows, so any index is refused.
QEL::IParameter* WindowBinding::rowParameter(QEL::IUnknown* controller, const char* list, int row,
                                             const char* name) const {
  if (page == nullptr || list == nullptr || name == nullptr || std::strcmp(list, kDeviceList) != 0 ||
      !QEL::isSameObject(controller, page->asUnknown())) {
    return nullptr;
  }
  if (row < 0 || static_cast<size_t>(row) >= shownRows.size()) {
    return nullptr;
  }
  // A row whose item has left the list since it was counted answers nothing.
  NetworkItem* shown = shownRows[static_cast<size_t>(row)];
  const NetworkItemCollection& items = page->getItems();
  for (int i = 0; i < items.countItems(); ++i) {
    // Comparing addresses is enough because the snapshot retains its items: while a row is
    // remembered, no new item can be created at the same address.
    if (items.getItem(i) == shown) {
      return shown->findParameter(QEL::MutableCString(name));
    }
  }
  return nullptr;
}

// Counting is also what fixes the meaning of the row numbers until the next count. A call for
// another list or component answers 0 and leaves the remembered rows as they were.
int WindowBinding::countRows(QEL::IUnknown* controller, const char* list) {
  if (page == nullptr || list == nullptr || std::strcmp(list, kDeviceList) != 0 ||
      !QEL::isSameObject(controller, page->asUnknown())) {
    return 0;
  }
  forgetShownRows();
  const NetworkItemCollection& items = page->getItems();
  for (int i = 0; i < items.countItems(); ++i) {
    // Empty places are skipped, so the answer is the size of the snapshot and may be less than the
    // page's own count.
    if (NetworkItem* item = items.getItem(i)) {
      item->retain();
      shownRows.push_back(item);
    }
  }
  return static_cast<int>(shownRows.size());
}

int WindowBinding::getCell(QEL::IUnknown* controller, const char* list, int row, const char* column, char* text,
                           int size) {
  if (column != nullptr && std::strcmp(column, kUpdateHint) == 0) {
    // Read through the button: only a row still on the list answers.
    if (rowParameter(controller, list, row, "updateFirmware") == nullptr) {
      return -1;
    }
    // The index was checked by rowParameter just above; without that check this access could run
    // past the remembered rows.
    auto* item = QEL::castObject<GBXDeviceListItem>(shownRows[static_cast<size_t>(row)]->asUnknown());
    return item != nullptr ? answerText(item->updateUnavailableReason(), text, size) : -1;
  }
  QEL::IParameter* parameter = rowParameter(controller, list, row, column);
  return parameter != nullptr ? answerText(utf8Of(parameter->getValue()), text, size) : -1;
}

bool WindowBinding::isActionEnabled(QEL::IUnknown* controller, const char* list, int row, const char* action) {
  QEL::IParameter* parameter = rowParameter(controller, list, row, action);
  return parameter != nullptr && parameter->isEnabled();
}

void WindowBinding::runAction(QEL::IUnknown* controller, const char* list, int row, const char* action) {
  QEL::IParameter* parameter = rowParameter(controller, list, row, action);
  // The state is asked again at the press, because the window may still show a button that has
  // been disabled since it was drawn.
  if (parameter == nullptr || !parameter->isEnabled()) {
    return;
  }
  // The updater may only now exist: its changes move the row's button.
  watchUpdater();
  QEL::Variant pressed;
  pressed.setInt(1);
  parameter->setValue(pressed, true);
}

// Looks the parameter up through the component's own "findParameter" script method, so it is not
// tied to the page. An unknown name or a missing component changes nothing.
void WindowBinding::setValue(QEL::IUnknown* controller, const char* param, int64_t value) {
  QEL::IScriptObject* script = nullptr;
  if (controller == nullptr || param == nullptr ||
      controller->queryInterface(QEL::IScriptObject::iid, reinterpret_cast<void**>(&script)) != QEL::kResultOk ||
      script == nullptr) {
    return;
  }
  QEL::Variant name;
  name.setString(QEL::String(param));
  auto* call = new QEL::Message("findParameter", name);
  QEL::Variant found;
  // The object is used as an IParameter without asking for that interface, so a component's
  // "findParameter" must return nothing else.
  if (script->invokeMethod(found, *call->asMessage()) && found.valueType() == QEL::VariantRecord::kObject &&
      found.object != nullptr) {
    QEL::Variant chosen;
    // Passed on at its full 64 bits; keeping it within the range is left to the parameter.
    chosen.setInt(value);
    static_cast<QEL::IParameter*>(found.object)->setValue(chosen, true);
  }
  call->release();
  script->release();
}

// The first change posts a refresh and sets refreshPosted; later changes see the flag and post
// nothing. Three items added in one pass thus lead to one refresh.
void WindowBinding::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (QEL::isMessageName(*message, kRefreshMessage)) {
    // Cleared before the windows read, so that a change made during the refresh can post another
    // one.
    refreshPosted = false;
    // A refresh posted before stop() may still arrive after it, when there is no page left to
    // show.
    if (page != nullptr) {
      presenter.refreshViews(page->asUnknown());
    }
    return;
  }
  // Read on the next pass, once the page has taken the change in too.
  if (!refreshPosted && (QEL::isMessageName(*message, "changed") ||
                         QEL::isMessageName(*message, SimpleFirmwareUpdater::kUpdatesChanged))) {
    refreshPosted = true;
    QEL::post(asObserver(), 0, kRefreshMessage);
    return;
  }
  Object::notify(subject, message);
}

}  // namespace Gearbay
