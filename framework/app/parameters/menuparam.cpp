/*
 * Sends the given menu, wrapped in a message, to the controller when that can be queried as an
 * observer; with no controller or no observer nothing happens.
 */
#include "app/parameters/menuparam.h"

#include "app/identifiers/applicationidentifiers.h"
#include "app/parameters/paramobserver.h"
#include "foundation/messaging/message.h"

namespace QEL {

QEL_DEFINE_CLASS(MenuParam, ListParam, nullptr);

namespace {
[[maybe_unused]] const bool menuParamRecordSet = [] {
  MenuParam::metaClass.setNamespace("QEL");
  MenuParam::metaClass.setClassUID(MenuParam::classUID);
  return true;
}();
}  // namespace

tresult MenuParam::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IMenuParameter::iid) {
    // Counted before it is handed out: the caller owns this reference.
    retain();
    *obj = static_cast<IMenuParameter*>(this);
    return kResultOk;
  }
  return ListParam::queryInterface(interfaceId, obj);
}

void MenuParam::extendMenu(IUnknown* menu) {
  IObserver* observer = nullptr;
  if (controller == nullptr || queryInterfaceOf(controller, &observer) != kResultOk || observer == nullptr) {
    return;
  }
  Variant menuValue;
  menuValue.setObject(menu);
  if (auto* message = new Message(AppIds::extendMenu, menuValue)) {
    observer->notify(asSubject(), message->asMessage());
    // Gives up the creator's reference; the one on the observer, taken by queryInterfaceOf, is
    // released separately.
    message->release();
  }
  observer->release();
}

}  // namespace QEL
