/*
 * Keeps the one alert service, whose title serves boxes without their own. Each message or
 * question runs modally in a new box that is dropped once answered. Handler and observers are held
 * by reference until replaced or removed.
 */
#include "alertservice.h"

#include <algorithm>

#include "alertbox.h"
#include "guitext.h"
#include "qel/sharedptr.h"

namespace QEL {

AlertService& AlertService::instance() {
  // Never deleted, so it stays usable while other static objects are destroyed.
  static AlertService* const service = new AlertService();
  return *service;
}

tresult AlertService::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID) {
    *obj = static_cast<IUnknown*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

int AlertService::showMessage(const IStringObject* text, int kind) {
  const auto box = SharedPtr<AlertBox>::adopt(AlertBox::create());
  box->setMessage(text, kind);
  return box->run();
}

int AlertService::askQuestion(const IStringObject* text, int kind) {
  const auto box = SharedPtr<AlertBox>::adopt(AlertBox::create());
  box->setQuestion(text, kind);
  return box->run();
}

void AlertService::setTitle(const IStringObject* title) { title_ = toUtf8(title); }

void AlertService::setAlertHandler(IUnknown* handler) {
  // Retained before the old one is released, so setting the same handler again cannot destroy it
  // in between.
  if (handler != nullptr) {
    handler->retain();
  }
  if (handler_ != nullptr) {
    handler_->release();
  }
  handler_ = handler;
}

void AlertService::setAlertObserver(IUnknown* observer, int flags) {
  if (observer == nullptr) {
    return;
  }
  const auto found = std::find(observers_.begin(), observers_.end(), observer);
  // Flags count only as zero or not: adding an observer twice keeps one entry and one reference,
  // so a single call with 0 removes it.
  if (flags != 0 && found == observers_.end()) {
    observer->retain();
    observers_.push_back(observer);
  } else if (flags == 0 && found != observers_.end()) {
    observers_.erase(found);
    observer->release();
  }
}

IStringObject* AlertService::createTitle() const { return makeString(title_); }

}  // namespace QEL

QEL_EXPORT QEL::IAlertService* QELGetAlertService() { return &QEL::AlertService::instance(); }
