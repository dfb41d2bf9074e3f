#include "optionsdialog.h"

#include <string>

namespace QEL {

int OptionsDialog::run(IUnknown* const* lists, int count, int index) {
  if (lists == nullptr || count <= 0) {
    return DialogResult::kCancel;
  }
  const std::string listCount = std::to_string(count);
  PresenterRequest request;
  request.kind = PresenterRequest::kDialog;
  request.name = "Options";
  request.style = index >= 0 && index < count ? index : 0;
  request.text = listCount.c_str();
  request.modal = true;
  return QELGetPresenter()->run(request);
}

}  // namespace QEL
