// What the user of the in-process application sees and does: the texts a
// list item shows, what the headless presenter showed (alerts, the progress
// dialog), and actions made on the main loop's passes while a modal run
// (the progress dialog) keeps the loop.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/parameters/parameterinterface.h"
#include "foundation/text/mutablecstring.h"
#include "network/networkitem.h"
#include "qel/gui.h"
#include "qel/presenter.h"

namespace EndToEnd {

inline std::string utf8(const QEL::String& text) {
  return QEL::MutableCString::fromString(text, QEL::kEncodingUtf8).str();
}

inline std::string parameterText(const Gearbay::NetworkItem& item, int tag) {
  QEL::IParameter* parameter = item.findParameterByTag(tag);
  if (parameter == nullptr) return "<no parameter>";
  QEL::String text;
  parameter->getValue().toString(text);
  return utf8(text);
}

inline std::vector<QEL::PresenterRecord> presented(int kind) {
  std::vector<QEL::PresenterRecord> found;
  QEL::PresenterRecord record;
  for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
    if (record.kind == kind) found.push_back(record);
  }
  return found;
}

// The alerts shown, in order: what each said.
inline std::vector<std::string> alertTexts() {
  std::vector<std::string> texts;
  for (const QEL::PresenterRecord& record : presented(QEL::PresenterRequest::kAlert)) texts.push_back(record.text);
  return texts;
}

inline bool alertShown(const std::string& text) {
  const std::vector<std::string> texts = alertTexts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The progress dialog's texts in the order shown, each once in a row.
inline std::vector<std::string> progressTexts() {
  std::vector<std::string> texts;
  for (const QEL::PresenterRecord& record : presented(QEL::PresenterRequest::kProgress)) {
    if (texts.empty() || texts.back() != record.text) texts.push_back(record.text);
  }
  return texts;
}

// Called on the passes of the main loop, modal runs included, while it lives:
// every millisecond by default, so that a loop bound by a count of passes
// still gives the worker time. A loop on a virtual clock that moves by the
// waits' time-outs takes a longer period, so that its clock moves faster.
class OnEveryPass final : public QEL::ITimerTask {
 public:
  explicit OnEveryPass(std::function<void()> action, int periodMs = 1) : action_(std::move(action)) {
    id_ = QELGetGUI()->addTimer(this, periodMs, true);
  }
  ~OnEveryPass() { QELGetGUI()->removeTimer(id_); }
  OnEveryPass(const OnEveryPass&) = delete;
  OnEveryPass& operator=(const OnEveryPass&) = delete;
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void onTimer(int64_t) override { action_(); }

 private:
  std::function<void()> action_;
  int64_t id_ = 0;
};

}  // namespace EndToEnd
