#include "app/application/dialogcontinuation.h"

#include "qel/asyncoperation.h"

namespace QEL {

// The platform's operations and completion handlers carry the framework's
// identifiers and slots, so each is driven as the other.
DialogContinuation* DialogContinuation::chain(IAsyncOperationBase* awaitedBase, IAsyncCompletionHandler* handler) {
  IAsyncOperation* awaitedOperation = nullptr;
  if (awaitedBase != nullptr) {
    awaitedOperation = reinterpret_cast<IAsyncOperation*>(awaitedBase);
    awaitedOperation->retain();
  } else {
    auto* standIn = new AsyncOperation;
    standIn->setState(AsyncOperation::kFinished);
    awaitedOperation = standIn->asOperation();
  }
  auto* continuation = new DialogContinuation(awaitedOperation, handler);
  awaitedOperation->release();
  continuation->setState(AsyncState::kStarted);
  // Called at once when the dialog has ended already.
  continuation->awaited->setCompletionHandler(continuation);
  return continuation;
}

DialogContinuation::DialogContinuation(IAsyncOperation* awaitedOperation, IAsyncCompletionHandler* completion)
    : awaited(awaitedOperation), handler(completion) {
  awaited->retain();
  if (handler != nullptr) {
    handler->retain();
  }
}

DialogContinuation::~DialogContinuation() {
  if (awaited != nullptr) {
    awaited->release();
  }
  if (handler != nullptr) {
    handler->release();
  }
}

tresult DialogContinuation::queryInterface(const UID& interfaceId, void** obj) {
  // The operation's own interface wins: the completion interface is asked
  // for by whoever registers this object as a handler.
  if (obj != nullptr && interfaceId == IAsyncCompletionHandler::iid) {
    retain();
    *obj = static_cast<IAsyncCompletionHandler*>(this);
    return kResultOk;
  }
  return AsyncOperation::queryInterface(interfaceId, obj);
}

void DialogContinuation::onCompletion(IAsyncOperation* operation) {
  if (operation == nullptr || operation != awaited) {
    return;
  }
  retain();  // the awaited operation may drop its reference to us
  setState(AsyncState::kStarted);
  if (handler != nullptr) {
    handler->onCompletion(operation);
  }
  Variant finished;
  operation->getResult(finished);
  setResult(finished);
  const int finalState = operation->getState();
  IAsyncOperation* done = awaited;
  awaited = nullptr;
  setState(finalState);
  done->release();
  release();
}

}  // namespace QEL
