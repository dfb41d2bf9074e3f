/*
 * Keeps one counted reference to the alert handler through copying, replacement and shutdown.
 * Copies share the handler, and terminate withdraws it from the alert service before dropping it.
 */
#include "app/components/applicationspecifics.h"

#include "qel/dialogs.h"

namespace QEL {

QEL_DEFINE_CLASS(ApplicationSpecifics, Component, nullptr);
QEL_DEFINE_CLASS(LinuxApplicationSpecifics, ApplicationSpecifics, nullptr);

ApplicationSpecifics::ApplicationSpecifics() : Component(String("ApplicationSpecifics")) {}

ApplicationSpecifics::ApplicationSpecifics(const ApplicationSpecifics& other)
    : Component(other), alertHandler(other.alertHandler) {
  if (alertHandler != nullptr) {
    alertHandler->retain();
  }
}

ApplicationSpecifics::~ApplicationSpecifics() {
  if (alertHandler != nullptr) {
    alertHandler->release();
  }
}

void ApplicationSpecifics::setAlertHandler(IUnknown* handler) {
  // Retaining the new handler before releasing the old one keeps the object alive when the same
  // handler is set twice and this holds its last reference.
  if (handler != nullptr) {
    handler->retain();
  }
  if (alertHandler != nullptr) {
    alertHandler->release();
  }
  alertHandler = handler;
}

tresult ApplicationSpecifics::terminate() {
  if (alertHandler != nullptr) {
    if (IAlertService* service = QELGetAlertService()) {
      service->setAlertHandler(nullptr);
    }
    alertHandler->release();
    alertHandler = nullptr;
  }
  return Component::terminate();
}

}  // namespace QEL
