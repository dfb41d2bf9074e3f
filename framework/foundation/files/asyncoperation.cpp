/*
 * Keeps the state, result, completion handler and progress object of work that finishes later. A
 * direct setState and a "setState" message arriving in notify take the same path, and a change to
 * kFinished or above calls the handler. setCompletionHandler makes that call too when the state is
 * already there, so a handler may be installed before or after the finish. The result has to be
 * set before the finishing state, because the handler runs inside setState and may read it at
 * once.
 */
#include "foundation/files/asyncoperation.h"

#include <climits>
#include <cmath>

#include "foundation/messaging/message.h"
#include "foundation/base/ownedpointers.h"
#include "qel/system.h"

namespace QEL {

QEL_DEFINE_CLASS(AsyncOperation, Object, nullptr);

namespace {

// The state a "setState" message carries: doubles are truncated (clamped to
// what an int holds, so a wild value cannot be undefined), anything but a
// number is 0.
int stateArgument(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kInt:
      return static_cast<int>(value.intValue);
    case VariantRecord::kFloat: {
      const double truncated = std::trunc(value.floatValue);
      // NaN fails both range comparisons below and would reach the cast, so it is answered first.
      // Otherwise 2.9 gives 2, -2.9 gives -2 and 1e12 gives INT_MAX.
      if (std::isnan(truncated)) {
        return 0;
      }
      if (truncated <= double(INT_MIN)) {
        return INT_MIN;
      }
      return truncated >= double(INT_MAX) ? INT_MAX : static_cast<int>(truncated);
    }
    default:
      return 0;
  }
}

// Operations whose handlers lead back to one another would otherwise ask
// each other for progress until the stack runs out.
constexpr int kMaxProgressChain = 64;
constexpr int32_t kNextIdlePass = -1;
// Counted per thread, so a chain followed on one thread does not shorten the limit for another.
thread_local int progressChainDepth = 0;

}  // namespace

AsyncOperation::AsyncOperation(const AsyncOperation& other)
    : Object(other), IAsyncOperation(), state(other.state), result(other.result) {
  result.share();
  assignRetained(completionHandler, other.completionHandler);
  assignRetained(progress, other.progress);
}

AsyncOperation::~AsyncOperation() {
  forgetSignals();
  releaseAndClear(progress);
  releaseAndClear(completionHandler);
  result.clear();
}

tresult AsyncOperation::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IAsyncOperation::iid || interfaceId == IAsyncOperation::kAlternateUID) {
    *obj = static_cast<IAsyncOperation*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void AsyncOperation::getResult(Variant& out) const {
  out = result;
  out.share();
}

void AsyncOperation::setResult(const Variant& value) {
  result = value;
  result.share();
}

tresult AsyncOperation::clearResult() {
  result.clear();
  return kResultOk;
}

void AsyncOperation::setCompletionHandler(IAsyncCompletionHandler* handler) {
  assignRetained(completionHandler, handler);
  if (state >= kFinished && completionHandler != nullptr) {
    callCompletionHandler();
  }
}

void AsyncOperation::setProgress(IUnknown* newProgress) { assignRetained(progress, newProgress); }

IUnknown* AsyncOperation::getProgress() const {
  if (progress != nullptr) {
    return progress;
  }
  IAsyncOperation* inner = nullptr;
  // The depth is tested before the query, so at 64 nested calls the answer is null and no
  // reference has been taken that would need a release.
  if (completionHandler == nullptr || progressChainDepth >= kMaxProgressChain ||
      queryInterfaceOf(completionHandler, &inner) != kResultOk || inner == nullptr) {
    return nullptr;
  }
  ++progressChainDepth;
  IUnknown* innerProgress = inner->getProgress();
  --progressChainDepth;
  // Gives back the reference from the query. The progress pointer returned is borrowed and must
  // not be released by the caller.
  inner->release();
  return innerProgress;
}

void AsyncOperation::setState(int newState) {
  if (newState == state) {
    return;
  }
  // Stored before the handler runs, so getState already answers the new state inside onCompletion.
  // Setting the same state twice calls the handler once, but a step from 2 to 4 is a change and
  // calls it again.
  state = newState;
  if (state >= kFinished && completionHandler != nullptr) {
    callCompletionHandler();
  }
}

void AsyncOperation::callCompletionHandler() {
  // The handler often drops the last other reference to this operation (or
  // replaces itself); both stay alive until the call returns.
  IAsyncCompletionHandler* handler = completionHandler;
  handler->retain();
  retain();
  handler->onCompletion(this);
  // Goes through the local pointer, since the member may name another handler by now. The
  // operation's own release comes last because it may delete this object.
  handler->release();
  release();
}

void AsyncOperation::postState(int newState) {
  Variant stateValue;
  stateValue.setInt(newState);
  Variant target;
  target.setObject(asUnknown(), false);
  post(asObserver(), kNextIdlePass, MutableCString("setState"), stateValue, target);
}

void AsyncOperation::notify(ISubject* subject, IMessage* message) {
  // Only the first argument is read; the operation sent as the second is not compared with this
  // one.
  if (message != nullptr && isMessageName(*message, "setState")) {
    setState(stateArgument(message->getArg(0)));
    return;
  }
  Object::notify(subject, message);
}

}  // namespace QEL
