/*
 * Holds the state, result, completion handler and progress object of one asynchronous operation
 * and tells the handler when the operation ends. finishWith() stores its result and then goes
 * through finish(), which lets the state reach an end only once. A handler set before the end
 * waits for it; one set afterwards is called from within setCompletionHandler(). Text and object
 * results are reference-counted, so storing, reading and clearing them go through the helpers
 * below.
 */
#include "asyncoperation.h"

#include "qel/text.h"

namespace QEL {

namespace {

// The framework's second identifier of its operations, answered with the same table.
constexpr UID kAlternateOperationUID = makeUID(0x26E783FE, 0x62BF, 0x427A, 0xA544, 0x6BD271E8DCF0);

IUnknown* referenceOf(const VariantRecord& value) {
  switch (value.valueType()) {
    case VariantRecord::kString:
      return value.string;
    case VariantRecord::kObject:
      return value.object;
    default:
      return nullptr;
  }
}

// Leaves the record empty, so releasing the same record again does nothing.
void releaseHeld(VariantRecord& value) {
  if (IUnknown* held = referenceOf(value)) {
    held->release();
  }
  value = VariantRecord();
}

}  // namespace

GuiAsyncOperation::~GuiAsyncOperation() {
  releaseHeld(result_);
  if (handler_ != nullptr) {
    handler_->release();
  }
  if (progress_ != nullptr) {
    progress_->release();
  }
}

void* GuiAsyncOperation::otherInterface(const UID& requested) {
  return requested == kAlternateOperationUID ? static_cast<IAsyncOperationBase*>(this) : nullptr;
}

void GuiAsyncOperation::getResult(VariantRecord& out) const {
  out = result_;
  if (IUnknown* held = referenceOf(out)) {
    held->retain();
    out.type = static_cast<uint16_t>(out.type | VariantRecord::kShared);
  }
}

void GuiAsyncOperation::setResult(const VariantRecord& value) {
  VariantRecord copy = value;
  // The new reference is taken before the old result is released, so storing the object that is
  // already held does not destroy it in between.
  if (IUnknown* held = referenceOf(copy)) {
    held->retain();
    copy.type = static_cast<uint16_t>(copy.type | VariantRecord::kShared);
  }
  releaseHeld(result_);
  result_ = copy;
}

tresult GuiAsyncOperation::clearResult() {
  releaseHeld(result_);
  return kResultOk;
}

void GuiAsyncOperation::setCompletionHandler(IAsyncCompletionHandlerBase* handler) {
  if (handler != nullptr) {
    handler->retain();
  }
  if (handler_ != nullptr) {
    handler_->release();
  }
  handler_ = handler;
  if (isFinished()) {
    callCompletionHandler();
  }
}

void GuiAsyncOperation::setProgress(IUnknown* progress) {
  if (progress != nullptr) {
    progress->retain();
  }
  if (progress_ != nullptr) {
    progress_->release();
  }
  progress_ = progress;
}

void GuiAsyncOperation::finishWith(int result) {
  if (isFinished()) {
    return;
  }
  VariantRecord value;
  value.type = VariantRecord::kInt;
  value.intValue = result;
  // Stored before finish(), because the completion handler runs inside finish() and may read the
  // result there.
  setResult(value);
  finish(AsyncState::kFinished);
}

void GuiAsyncOperation::finish(int state) {
  // A state below kFinished is ignored, and so is a second ending: a cancel() after finishWith()
  // changes nothing.
  if (isFinished() || state < AsyncState::kFinished) {
    return;
  }
  state_ = state;
  callCompletionHandler();
}

void GuiAsyncOperation::callCompletionHandler() {
  // Called once: the handler is let go first, so a handler that releases the
  // last other reference to this operation finds it still alive.
  IAsyncCompletionHandlerBase* handler = handler_;
  handler_ = nullptr;
  if (handler == nullptr) {
    return;
  }
  retain();
  handler->onCompletion(this);
  handler->release();
  release();
}

}  // namespace QEL
