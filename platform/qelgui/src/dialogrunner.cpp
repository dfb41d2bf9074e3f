#include "dialogrunner.h"

#include <string>

#include "guitext.h"
#include "presenterreply.h"
#include "qel/theme.h"

namespace QEL {

namespace {

std::string titleOf(IView& view) {
  VariantRecord title;
  if (!view.getAttribute(title, IView::kTitle) || title.valueType() != VariantRecord::kString) {
    return {};
  }
  std::string text = toUtf8(title.string);
  if (title.string != nullptr) {
    title.string->release();
  }
  return text;
}

}  // namespace

DialogRunner::~DialogRunner() {
  if (pending_ != nullptr) {
    pending_->release();
  }
}

bool DialogRunner::close(int result) {
  if (pending_ == nullptr || pending_->isFinished()) {
    return false;
  }
  pending_->finishWith(result);
  return true;
}

int DialogRunner::runDialog(IView* view, int style, int, int) {
  if (view == nullptr) {
    return DialogResult::kCancel;
  }
  const std::string title = titleOf(*view);
  PresenterRequest request;
  request.kind = PresenterRequest::kDialog;
  request.style = style;
  request.name = view->getName();
  request.title = title.c_str();
  request.view = view;
  request.modal = true;
  return QELGetPresenter()->run(request);
}

IAsyncOperationBase* DialogRunner::runDialogAsync(IView* view, int style, int, int) {
  GuiAsyncOperation* operation = GuiAsyncOperation::create();
  if (view == nullptr) {
    operation->finish(AsyncState::kFailed);
    return operation;
  }
  if (pending_ != nullptr) {
    pending_->release();
  }
  pending_ = operation;
  pending_->retain();
  const std::string title = titleOf(*view);
  PresenterRequest request;
  request.kind = PresenterRequest::kDialog;
  request.style = style;
  request.name = view->getName();
  request.title = title.c_str();
  request.view = view;
  request.modal = false;
  auto* reply = new OperationReply(operation);
  QELGetPresenter()->begin(request, reply);
  reply->release();
  return operation;
}

}  // namespace QEL
