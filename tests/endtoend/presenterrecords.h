// What the headless presenter showed during an end-to-end run, read back in
// the user's terms (the alerts' texts, the progress dialog's steps), and a
// timer that acts on the main loop's passes while a modal dialog runs.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qel/gui.h"
#include "qel/presenter.h"

namespace EndToEnd {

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
// every millisecond, so that a loop bound by a count of passes still gives
// the worker time.
class OnEveryPass final : public QEL::ITimerTask {
 public:
  explicit OnEveryPass(std::function<void()> action) : action_(std::move(action)) {
    id_ = QELGetGUI()->addTimer(this, 1, true);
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
