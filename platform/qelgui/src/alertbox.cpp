/*
 * Collects a text, a kind and a title, packs them into one presenter request and shows it either
 * modally, with the answer returned, or without blocking through an operation object.
 */
#include "alertbox.h"

#include "alertservice.h"
#include "guitext.h"
#include "presenterreply.h"

namespace QEL {

void AlertBox::setMessage(const IStringObject* text, int kind) {
  text_ = toUtf8(text);
  kind_ = kind;
  question_ = false;
}

void AlertBox::setQuestion(const IStringObject* text, int kind) {
  text_ = toUtf8(text);
  kind_ = kind;
  question_ = true;
}

void AlertBox::setTitle(const IStringObject* title) {
  title_ = toUtf8(title);
  titleSet_ = true;
}

PresenterRequest AlertBox::request(bool modal) const {
  PresenterRequest request;
  request.kind = PresenterRequest::kAlert;
  request.style = kind_;
  // titleSet_ decides, not the text, so an empty title given to setTitle() still takes the place
  // of the service's.
  request.title = titleSet_ ? title_.c_str() : AlertService::instance().title().c_str();
  request.text = text_.c_str();
  request.question = question_;
  request.modal = modal;
  return request;
}

int AlertBox::run() {
  if (text_.empty()) {
    result_ = AlertResult::kCancel;
    return result_;
  }
  result_ = QELGetPresenter()->run(request(true));
  return result_;
}

IAsyncOperationBase* AlertBox::runAsync() {
  GuiAsyncOperation* operation = GuiAsyncOperation::create();
  if (text_.empty()) {
    operation->finishWith(AlertResult::kCancel);
    return operation;
  }
  auto* reply = new OperationReply(operation);
  QELGetPresenter()->begin(request(false), reply);
  // Gives up the reference from creation; from here the reply lives only through references taken
  // during begin().
  reply->release();
  return operation;
}

}  // namespace QEL
