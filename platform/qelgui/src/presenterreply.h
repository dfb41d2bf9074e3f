// A presenter reply that ends an operation with the answer.
#pragma once

#include "asyncoperation.h"
#include "qel/presenter.h"
#include "qel/refcountedobject.h"

namespace QEL {

class OperationReply final : public RefCountedObject<IPresenterReply> {
 public:
  explicit OperationReply(GuiAsyncOperation* operation) : operation_(operation) { operation_->retain(); }
  void onReply(int result) override { operation_->finishWith(result); }

 private:
  ~OperationReply() override { operation_->release(); }
  GuiAsyncOperation* operation_;
};

}  // namespace QEL
