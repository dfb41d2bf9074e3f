// The progress dialog: a title, a text, a detail line and a bar, shown as a
// window through the presenter while it runs modally. Each change of what it
// shows while it is on screen is handed to the presenter as a progress
// request.
#pragma once

#include <string>

#include "qel/progressdialog.h"
#include "qel/refcountedobject.h"

namespace QEL {

class ProgressDialog final : public RefCountedObject<IProgressDialog>, public IProgressDetail, public IModalDialog {
 public:
  static constexpr const char* kName = "ProgressDialog";

  static ProgressDialog* create() { return new ProgressDialog(); }

  tresult queryInterface(const UID& requested, void** obj) override {
    return RefCountedObject<IProgressDialog>::queryInterface(requested, obj);
  }
  uint32_t retain() override { return RefCountedObject<IProgressDialog>::retain(); }
  uint32_t release() override { return RefCountedObject<IProgressDialog>::release(); }

  // IProgressDialog
  void setTitle(const IStringObject* title) override;
  void setMode(int32_t mode) override { mode_ = mode; }
  int32_t getMode() const override { return mode_; }
  IStringObject* createText() const override;
  ProgressValue getProgress() const override { return progress_; }
  void setText(const IStringObject* text) override;
  void setProgress(const ProgressValue& value) override;

  // IProgressDetail
  IStringObject* createDetail() const override;
  void setDetail(const IStringObject* text) override;

  // IModalDialog
  int32_t runModal() override;
  void close() override;

 private:
  ProgressDialog() = default;
  ~ProgressDialog() override = default;

  void* otherInterface(const UID& requested) override;
  void present(int32_t kind) const;

  std::string title_;
  std::string text_;
  std::string detail_;
  int32_t mode_ = 0;
  ProgressValue progress_;
  bool running_ = false;
  bool closed_ = false;
  int64_t modalToken_ = 0;
};

}  // namespace QEL
