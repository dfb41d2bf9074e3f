/*
 * Turns a view into a presenter request, taking its name and title from the view itself. The
 * blocking form returns the presenter's result directly. The other returns an operation at once
 * and hands the presenter a reply object tied to it. That operation is also kept in the runner,
 * which is how close can finish the dialog early with a result.
 */
#include "dialogrunner.h"

#include <string>

#include "guitext.h"
#include "presenterreply.h"
#include "qel/sharedptr.h"
#include "qel/theme.h"

namespace QEL {

namespace {

std::string titleOf(IView& view) {
  VariantRecord title;
  // A view without a title, or with one that is not a string, gets an empty title.
  if (!view.getAttribute(title, IView::kTitle) || title.valueType() != VariantRecord::kString) {
    return {};
  }
  // The attribute's string is the caller's reference.
  return toUtf8(SharedPtr<IStringObject>::adopt(title.string).get());
}

}  // namespace

DialogRunner::~DialogRunner() = default;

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
    // Callers get an operation that has already failed, not null, and pending_ keeps its earlier
    // value.
    operation->finish(AsyncState::kFailed);
    return operation;
  }
  // Set before begin, so that a close arriving while the presenter starts already finds the
  // operation.
  pending_ = operation;
  const std::string title = titleOf(*view);
  PresenterRequest request;
  request.kind = PresenterRequest::kDialog;
  request.style = style;
  request.name = view->getName();
  request.title = title.c_str();
  request.view = view;
  request.modal = false;
  const auto reply = SharedPtr<OperationReply>::adopt(new OperationReply(operation));
  QELGetPresenter()->begin(request, reply.get());
  return operation;
}

}  // namespace QEL
