#include "gtk/alertbuttons.h"

#include "qel/presenter.h"

namespace QEL {

std::vector<AlertButton> alertButtonsOf(const PresenterRequest& request) {
  if (!request.question) {
    return {{"ok", "OK", AlertResult::kOk}};
  }
  switch (request.style) {
    case AlertKind::kYesNoCancel:
      return {{"cancel", "Cancel", AlertResult::kCancel}, {"no", "No", AlertResult::kNo}, {"yes", "Yes", AlertResult::kYes}};
    case AlertKind::kOkCancel:
      return {{"cancel", "Cancel", AlertResult::kCancel}, {"ok", "OK", AlertResult::kOk}};
    default:
      return {{"no", "No", AlertResult::kNo}, {"yes", "Yes", AlertResult::kYes}};
  }
}

int alertClosedResult(const PresenterRequest& request) {
  if (!request.question) {
    return AlertResult::kOk;
  }
  // A plain yes-or-no question has no cancel: closing it says no.
  return request.style == AlertKind::kYesNo ? AlertResult::kNo : AlertResult::kCancel;
}

const char* alertIconName(const PresenterRequest& request) {
  if (request.question) {
    return "dialog-question";
  }
  // The application's error kind is 2 (its notices 1, its successes 0);
  // the library's own error kind is 3.
  return request.style >= AlertKind::kWarning ? "dialog-error" : "dialog-information";
}

}  // namespace QEL
