// The alert box: a message or question shown through the presenter.
#pragma once

#include <string>

#include "qel/dialogs.h"
#include "qel/refcountedobject.h"

namespace QEL {

// An alert box holding one text, shown as a message or a question, whichever setter ran last.
// getResult() gives the answer of the last run(), kCancel before it; runAsync() reports through
// its operation and leaves that result unchanged.
class AlertBox final : public RefCountedObject<IAlertBox> {
 public:
  static AlertBox* create() { return new AlertBox(); }

  void setMessage(const IStringObject* text, int kind) override;
  void setQuestion(const IStringObject* text, int kind) override;
  void setTitle(const IStringObject* title) override;
  int getResult() const override { return result_; }
  int run() override;
  IAsyncOperationBase* runAsync() override;

 private:
  AlertBox() = default;
  ~AlertBox() override = default;

  PresenterRequest request(bool modal) const;

  std::string text_;
  std::string title_;
  bool titleSet_ = false;
  int kind_ = AlertKind::kInformation;
  bool question_ = false;
  int result_ = AlertResult::kCancel;
};

}  // namespace QEL
