// The library's asynchronous operation: what a dialog or alert run without
// blocking hands out. It answers the framework's operation identifiers, so
// the framework chains its continuations to it as to its own.
#pragma once

#include "qel/asyncoperation.h"
#include "qel/refcountedobject.h"

namespace QEL {

class GuiAsyncOperation final : public RefCountedObject<IAsyncOperationBase> {
 public:
  // One reference, the caller's; state kStarted.
  static GuiAsyncOperation* create() { return new GuiAsyncOperation(); }

  int getState() const override { return state_; }
  void getResult(VariantRecord& out) const override;
  void setResult(const VariantRecord& value) override;
  void cancel() override { finish(AsyncState::kCanceled); }
  tresult clearResult() override;
  void setCompletionHandler(IAsyncCompletionHandlerBase* handler) override;
  void setProgress(IUnknown* progress) override;
  IUnknown* getProgress() const override { return progress_; }

  bool isFinished() const { return state_ >= AsyncState::kFinished; }
  // Ends the operation with an integer result; nothing when it has ended.
  void finishWith(int result);
  // Ends it in the state (kFinished or later); nothing when it has ended.
  void finish(int state);

 private:
  GuiAsyncOperation() = default;
  ~GuiAsyncOperation() override;

  void* otherInterface(const UID& requested) override;
  void callCompletionHandler();

  int state_ = AsyncState::kStarted;
  VariantRecord result_;
  IAsyncCompletionHandlerBase* handler_ = nullptr;
  IUnknown* progress_ = nullptr;
};

}  // namespace QEL
