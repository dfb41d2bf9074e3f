// Runs a form as a dialog through the presenter.
#pragma once

#include "asyncoperation.h"
#include "qel/dialogs.h"
#include "qel/refcountedobject.h"
#include "qel/sharedptr.h"

namespace QEL {

// Reference counted with a private constructor and destructor: it is made through create and ends
// by release.
class DialogRunner final : public RefCountedObject<IDialogRunner> {
 public:
  static DialogRunner* create() { return new DialogRunner(); }

  bool close(int result) override;
  int runDialog(IView* view, int style, int reserved1, int reserved2) override;
  IAsyncOperationBase* runDialogAsync(IView* view, int style, int reserved1, int reserved2) override;

 private:
  DialogRunner() = default;
  ~DialogRunner() override;

  // The operation most recently started by runDialogAsync, and the one close acts on; runDialog
  // does not set it.
  SharedPtr<GuiAsyncOperation> pending_;
};

}  // namespace QEL
