#include "progressdialog.h"

#include <cmath>

#include "guitext.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/text.h"

namespace QEL {

namespace {

IStringObject* newString(const std::string& text) {
  return QELCreateString(kEncodingUtf8, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

void* ProgressDialog::otherInterface(const UID& requested) {
  if (requested == IProgressDetail::iid) {
    return static_cast<IProgressDetail*>(this);
  }
  if (requested == IModalDialog::iid) {
    return static_cast<IModalDialog*>(this);
  }
  return nullptr;
}

void ProgressDialog::setTitle(const IStringObject* title) { title_ = toUtf8(title); }

IStringObject* ProgressDialog::createText() const { return newString(text_); }

IStringObject* ProgressDialog::createDetail() const { return newString(detail_); }

void ProgressDialog::setDetail(const IStringObject* text) { detail_ = toUtf8(text); }

void ProgressDialog::setText(const IStringObject* text) {
  text_ = toUtf8(text);
  if (running_) {
    present(PresenterRequest::kProgress);
  }
}

void ProgressDialog::setProgress(const ProgressValue& value) {
  progress_ = value;
  if (running_) {
    present(PresenterRequest::kProgress);
  }
}

void ProgressDialog::present(int32_t kind) const {
  PresenterRequest request;
  request.kind = kind;
  request.name = kName;
  request.title = title_.c_str();
  // The window carries the warning that stays; each report its step.
  request.text = kind == PresenterRequest::kWindow ? detail_.c_str() : text_.c_str();
  if (kind == PresenterRequest::kProgress) {
    const double clamped = std::fmin(std::fmax(progress_.value, 0.0), 1.0);
    request.style = progress_.indeterminate != 0 ? -1 : static_cast<int32_t>(std::lround(clamped * 100.0));
  }
  QELGetPresenter()->perform(request);
}

int32_t ProgressDialog::runModal() {
  if (closed_ || running_) {
    // Closed before it ran (the work ended first), or asked to run twice.
    closed_ = false;
    return 0;
  }
  // A reference of its own: whoever holds the dialog may let go of it from a
  // post delivered by the modal run.
  retain();
  running_ = true;
  present(PresenterRequest::kWindow);
  present(PresenterRequest::kProgress);
  const int result = QELGetGUI()->runModal(modalToken_);
  running_ = false;
  closed_ = false;
  present(PresenterRequest::kCloseWindow);
  release();
  return result == IGUI::kModalCanceled ? IGUI::kModalCanceled : 0;
}

void ProgressDialog::close() {
  if (running_) {
    QELGetGUI()->endModal(modalToken_, 0);
  } else {
    closed_ = true;
  }
}

}  // namespace QEL
