// Operations that finish later, as the platform layers hand them out (a
// dialog or alert box run without blocking). The framework's IAsyncOperation
// and IAsyncCompletionHandler carry the same identifiers and slots (its
// Variant derives from VariantRecord), so an operation made here is queried
// and driven by the framework as its own, and a framework completion handler
// is called here as an IAsyncCompletionHandlerBase.
#pragma once

#include "qel/base.h"
#include "qel/variantrecord.h"

namespace QEL {

class IAsyncOperationBase;

class IAsyncCompletionHandlerBase : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2F561B7F, 0x36D0, 0x4C10, 0x8B01, 0xB0F39D519EE4);

  virtual void onCompletion(IAsyncOperationBase* operation) = 0;  // 3

 protected:
  ~IAsyncCompletionHandlerBase() = default;
};

// States of an operation; from kFinished on it has ended.
namespace AsyncState {
constexpr int kNone = 0;
constexpr int kStarted = 1;
constexpr int kFinished = 2;
constexpr int kFailed = 3;
constexpr int kCanceled = 4;
}  // namespace AsyncState

class IAsyncOperationBase : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x5395A579, 0xE320, 0x48DB, 0x8B40, 0x0FAE65B72DFD);

  virtual int getState() const = 0;  // 3
  // 4: out is overwritten (not released first); a string or object in it
  // holds a reference of its own, which the caller releases.
  virtual void getResult(VariantRecord& out) const = 0;
  virtual void setResult(const VariantRecord& value) = 0;  // 5: copied, with a reference of its own
  virtual void cancel() = 0;                               // 6
  virtual tresult clearResult() = 0;                       // 7
  // 8: retained until the operation ends; called at once when it has already
  // ended. Null removes the handler.
  virtual void setCompletionHandler(IAsyncCompletionHandlerBase* handler) = 0;
  virtual void setProgress(IUnknown* progress) = 0;  // 9
  virtual IUnknown* getProgress() const = 0;         // 10: no reference added

 protected:
  ~IAsyncOperationBase() = default;
};

}  // namespace QEL
