// DialogContinuation: waits for a dialog that runs without blocking, lets a
// handler act on the finished dialog, then finishes itself with the
// dialog's result and state, so that a caller may chain on it in turn.
#pragma once

#include "foundation/files/asyncoperation.h"
#include "qel/refcountedobject.h"

namespace QEL {

class IAsyncOperationBase;

class DialogContinuation : public AsyncOperation, public IAsyncCompletionHandler {
 public:
  // Waits for awaited (retained until it finishes; null: a finished
  // operation stands in, so the handler acts at once). handler (retained,
  // may be null) is told before this operation finishes. One reference for
  // the caller.
  static DialogContinuation* chain(IAsyncOperationBase* awaited, IAsyncCompletionHandler* handler);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return AsyncOperation::retain(); }
  uint32_t release() override { return AsyncOperation::release(); }

  void onCompletion(IAsyncOperation* operation) override;

 protected:
  DialogContinuation(IAsyncOperation* awaited, IAsyncCompletionHandler* handler);
  ~DialogContinuation() override;

 private:
  IAsyncOperation* awaited;
  IAsyncCompletionHandler* handler;
};

// A completion handler that calls a function with the finished operation.
class CompletionFunction final : public RefCountedObject<IAsyncCompletionHandler> {
 public:
  using Function = void (*)(IAsyncOperation& operation);

  explicit CompletionFunction(Function bound) : function(bound) {}

  void onCompletion(IAsyncOperation* operation) override {
    if (operation != nullptr && function != nullptr) {
      function(*operation);
    }
  }

 private:
  Function function;
};

}  // namespace QEL
