// The process-wide alert service: the title of alert boxes and the objects
// a platform integration hands over for alerts.
#pragma once

#include <string>
#include <vector>

#include "qel/dialogs.h"

namespace QEL {

class AlertService final : public IAlertService {
 public:
  static AlertService& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  int showMessage(const IStringObject* text, int kind) override;
  int askQuestion(const IStringObject* text, int kind) override;
  void setTitle(const IStringObject* title) override;
  void setAlertHandler(IUnknown* handler) override;
  void setAlertObserver(IUnknown* observer, int flags) override;
  IStringObject* createTitle() const override;
  IUnknown* getAlertHandler() const override { return handler_; }

  const std::string& title() const { return title_; }

 private:
  AlertService() = default;
  ~AlertService() = default;

  std::string title_;
  IUnknown* handler_ = nullptr;
  std::vector<IUnknown*> observers_;
};

}  // namespace QEL
